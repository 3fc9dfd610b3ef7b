#include "core/QuenmiraState.h"
#include "dailycycle/SolarLocationController.h"
#include "foundation/UserDefaults.h"
#include "support/VirtualTime.h"
#include "platform/linux/GeoClueLocationManager.h"
#include "settingswindows/advancedsettings/OtherSettingsModel.h"
#include "support/DBusStandIns.h"

#include <QTest>

using namespace quenmira;
using namespace quenmira::testing;
using namespace std::chrono_literals;

namespace {

// Collects the lines logged while it lives, as "category: text", and passes them on.
class LogCapture
{
public:
    LogCapture() : m_previous(qInstallMessageHandler(&LogCapture::handle)) { s_current = this; }
    ~LogCapture()
    {
        qInstallMessageHandler(m_previous);
        s_current = nullptr;
    }
    QStringList lines;

private:
    static void handle(QtMsgType type, const QMessageLogContext &context, const QString &text)
    {
        s_current->lines << QString::fromLatin1(context.category) + QStringLiteral(": ") + text;
        s_current->m_previous(type, context, text);
    }
    static inline LogCapture *s_current = nullptr;
    QtMessageHandler m_previous;
};

// A manager on its own connection to the private bus, and what it delivered.
struct Rig
{
    VirtualScheduler scheduler;
    GeoClueLocationManager manager;
    QList<LocationFix> fixes;
    QList<LocationError> errors;

    explicit Rig(QDBusConnection connection) : manager(QStringLiteral("quenmira"), std::move(connection), scheduler)
    {
        QObject::connect(&manager, &LocationManaging::locationsUpdated, &manager,
                         [this](const QList<LocationFix> &l) { fixes.append(l); });
        QObject::connect(&manager, &LocationManaging::locationFailed, &manager,
                         [this](LocationError e) { errors.append(e); });
    }
    int results() const { return int(fixes.size() + errors.size()); }
};

bool endsWithStopAndDelete(const QStringList &calls)
{
    return calls.mid(calls.size() - 2) == QStringList{QStringLiteral("Stop"), QStringLiteral("DeleteClient")};
}

} // namespace

// The manager against a stand-in GeoClue2 on a private system bus.
class TestGeoClueLocationManager : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<PrivateDBus> m_bus;
    int m_connections = 0;

    QDBusConnection connection() { return m_bus->connect(QStringLiteral("c%1").arg(++m_connections)); }

private Q_SLOTS:
    void initTestCase()
    {
        m_bus = std::make_unique<PrivateDBus>(PrivateDBus::Kind::system);
        QVERIFY2(m_bus->isRunning(), qPrintable(m_bus->error()));
    }

    // Sunrise needs the city only: the client is named and asks for city accuracy before it
    // starts; the first fix is the answer, and the client is stopped and deleted afterwards.
    void asksForCityAccuracyAndDeliversTheFirstFix()
    {
        StandInGeoClue geoclue(connection());
        QVERIFY(geoclue.isRegistered());
        geoclue.fixesAtStart = {{52.52, 13.405, 25000}, {48.85, 2.35, 25000}};
        Rig rig(connection());
        QCOMPARE(rig.manager.authorizationStatus(), LocationAuthorizationStatus::authorizedAlways);

        rig.manager.requestLocation();
        QTRY_COMPARE(rig.results(), 1);
        QCOMPARE(rig.fixes.size(), 1);
        QCOMPARE(rig.fixes.first().latitude, 52.52);
        QCOMPARE(rig.fixes.first().longitude, 13.405);
        QCOMPARE(geoclue.desktopId, QStringLiteral("quenmira"));
        QCOMPARE(geoclue.requestedAccuracy, std::optional<quint32>(4));
        QTRY_COMPARE(geoclue.calls, (QStringList{"GetClient", "Set DesktopId", "Set RequestedAccuracyLevel", "Start",
                                                 "GetAll org.freedesktop.GeoClue2.Location", "Stop", "DeleteClient"}));

        // A later move is no answer to anybody, and the timeout of the finished request is gone.
        geoclue.announce({40.71, -74.0, 25000});
        QCOMPARE(rig.scheduler.pendingCount(), 0);

        // The next request gets a client of its own.
        geoclue.calls.clear();
        geoclue.fixesAtStart = {{-33.87, 151.21, 25000}};
        rig.manager.requestLocation();
        QTRY_COMPARE(rig.fixes.size(), 2);
        QCOMPARE(rig.fixes.last().latitude, -33.87);
        QVERIFY(rig.errors.isEmpty());
        QTRY_COMPARE(geoclue.calls.size(), 7);
        QCOMPARE(geoclue.calls.first(), QStringLiteral("GetClient"));
    }

    // Every failure ends the request with one result and one line in the application's log, and
    // leaves no client running.
    void failuresAreLoggedAndEndTheRequest_data()
    {
        QTest::addColumn<bool>("bus");
        QTest::addColumn<bool>("service");
        QTest::addColumn<QString>("startError");
        QTest::addColumn<bool>("timesOut");
        QTest::addColumn<LocationError>("error");
        QTest::addColumn<QString>("logged");
        QTest::newRow("no system bus") << false << false << QString() << false << LocationError::denied
                                       << "Location request denied: no system bus";
        QTest::newRow("no GeoClue service") << true << false << QString() << false << LocationError::denied
                                            << "Location request denied: GeoClue is not available";
        QTest::newRow("refused by GeoClue's agent")
            << true << true << "org.freedesktop.DBus.Error.AccessDenied" << false << LocationError::denied
            << "Location request denied: GeoClue refused it";
        QTest::newRow("GeoClue fails") << true << true << "org.freedesktop.DBus.Error.Failed" << false
                                       << LocationError::other
                                       << "Location request failed: GeoClue answered org.freedesktop.DBus.Error.Failed";
        QTest::newRow("no fix in time") << true << true << QString() << true << LocationError::locationUnknown
                                        << "Location request failed: GeoClue found no location within 30 s";
    }
    void failuresAreLoggedAndEndTheRequest()
    {
        QFETCH(bool, bus);
        QFETCH(bool, service);
        QFETCH(QString, startError);
        QFETCH(bool, timesOut);
        QFETCH(LocationError, error);
        QFETCH(QString, logged);

        std::optional<StandInGeoClue> geoclue;
        if (service) {
            geoclue.emplace(connection());
            QVERIFY(geoclue->isRegistered());
            geoclue->startError = startError;
        }
        LogCapture log;
        Rig rig(bus ? connection() : QDBusConnection::connectToBus(QStringLiteral("unix:path=/nonexistent"),
                                                                   QStringLiteral("nobus")));
        rig.manager.requestLocation();
        QCOMPARE(rig.results(), 0); // never at once
        if (timesOut) {
            QTRY_VERIFY(geoclue->calls.contains(QStringLiteral("Start")));
            QCOMPARE(rig.scheduler.advance(GeoClueLocationManager::requestTimeout - 1ms), 0);
            QCOMPARE(rig.scheduler.advance(1ms), 1);
        }
        QTRY_COMPARE(rig.results(), 1);
        QCOMPARE(rig.errors, QList<LocationError>{error});
        const QStringList ours = log.lines.filter(QRegularExpression(QStringLiteral("^ApplicationLifecycle: ")));
        QCOMPARE(ours.size(), 1);
        QVERIFY2(ours.first().startsWith(QStringLiteral("ApplicationLifecycle: ") + logged), qPrintable(ours.first()));
        QCOMPARE(rig.scheduler.pendingCount(), 0);
        if (geoclue && geoclue->calls.contains(QStringLiteral("GetClient")))
            QTRY_VERIFY(endsWithStopAndDelete(geoclue->calls));

        // A fix that comes after the failure is no second result.
        if (geoclue)
            geoclue->announce({52.52, 13.405, 25000});
        QTest::qWait(50);
        QCOMPARE(rig.results(), 1);
    }

    // A request ended by the controller (location switched off) delivers nothing, even when
    // GeoClue answers afterwards.
    void stoppedRequestDeliversNothing()
    {
        StandInGeoClue geoclue(connection());
        QVERIFY(geoclue.isRegistered());
        Rig rig(connection());
        rig.manager.requestLocation();
        QTRY_VERIFY(geoclue.calls.contains(QStringLiteral("Start")));
        rig.manager.stopUpdatingLocation();
        QTRY_VERIFY(endsWithStopAndDelete(geoclue.calls));
        geoclue.announce({52.52, 13.405, 25000});
        rig.scheduler.advance(GeoClueLocationManager::requestTimeout);
        QTest::qWait(50);
        QCOMPARE(rig.results(), 0);
    }

    // Without GeoClue, turning location on in the Other tab ends in "denied": written to the log
    // once, while the tab goes on saying only that location requests are on.
    void missingServiceIsLoggedNotShown()
    {
        UserDefaults defaults;
        QuenmiraState state(&defaults);
        state.setUsesLocationForLocalSunlight(false);
        Rig rig(connection());
        SolarLocationController controller(&rig.manager, {}, {}, {}, {}, &rig.scheduler);
        controller.setRequestsEnabled(false);
        OtherSettingsModel model(state, &controller, nullptr, {});

        QTest::ignoreMessage(QtInfoMsg, QRegularExpression(QStringLiteral("^Location request denied: GeoClue is not available")));
        model.setUsesLocation(true);
        QTRY_COMPARE(controller.status(), SolarLocationRequestStatus::denied());
        QCOMPARE(model.locationStatusTitle(), QStringLiteral("Location requests are on"));
    }
};

QTEST_GUILESS_MAIN(TestGeoClueLocationManager)
#include "tst_GeoClueLocationManager.moc"
