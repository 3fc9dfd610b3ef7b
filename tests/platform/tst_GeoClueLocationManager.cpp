/*
 * Checks that the location manager turns a Qt position source into one result per request, either
 * a position or an error. A fake source counts requests and emits positions and errors on command,
 * while a recorder collects what the manager passes on, so a test can send results that are early,
 * late or repeated and see which get through. The last two tests do without the fake: one has no
 * source at all, the other needs the real GeoClue plugin installed.
 */
#include "platform/linux/GeoClueLocationManager.h"

#include <QTest>

using namespace quenmira;

// A position source the test drives: it records requests and emits what the test asks for.
class FakePositionSource : public QGeoPositionInfoSource
{
public:
    FakePositionSource() : QGeoPositionInfoSource(nullptr) {}
    int requests = 0;
    // Starts at -1 because 0 is a timeout a caller could really pass.
    int lastTimeout = -1;

    QGeoPositionInfo lastKnownPosition(bool = false) const override { return {}; }
    // The base class limits the preferred methods to the supported ones. Supporting all of them
    // lets the manager's choice of non-satellite methods show up unchanged.
    PositioningMethods supportedPositioningMethods() const override { return AllPositioningMethods; }
    int minimumUpdateInterval() const override { return 1000; }
    Error error() const override { return NoError; }
    void startUpdates() override {}
    void stopUpdates() override {}
    // Only takes notes; the answer comes when the test calls deliver() or fail().
    void requestUpdate(int timeout = 0) override
    {
        ++requests;
        lastTimeout = timeout;
    }

    // Emits whether or not a request is open, which the tests need for updates nobody asked for.
    void deliver(double latitude, double longitude)
    {
        Q_EMIT positionUpdated(QGeoPositionInfo(QGeoCoordinate(latitude, longitude), QDateTime::currentDateTimeUtc()));
    }
    void fail(Error e) { Q_EMIT errorOccurred(e); }
};

// The connected lambdas hold this, so a recorder must stay where it was built for as long as the
// manager can emit. Each signal adds one element, which lets the tests count results as well as
// compare them.
struct Recorder
{
    QList<QList<LocationFix>> fixes;
    QList<LocationError> errors;
    explicit Recorder(LocationManaging &m)
    {
        QObject::connect(&m, &LocationManaging::locationsUpdated, &m, [this](const QList<LocationFix> &l) { fixes.append(l); });
        QObject::connect(&m, &LocationManaging::locationFailed, &m, [this](LocationError e) { errors.append(e); });
    }
};

class TestGeoClueLocationManager : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void deliversOnePositionPerRequest()
    {
        auto *source = new FakePositionSource;
        GeoClueLocationManager manager(source);
        Recorder r(manager);
        QCOMPARE(manager.authorizationStatus(), LocationAuthorizationStatus::authorizedAlways);
        QCOMPARE(source->preferredPositioningMethods(), QGeoPositionInfoSource::NonSatellitePositioningMethods);

        source->deliver(1, 2); // nobody asked
        QVERIFY(r.fixes.isEmpty());

        manager.requestLocation();
        QCOMPARE(source->requests, 1);
        QCOMPARE(source->lastTimeout, GeoClueLocationManager::requestTimeoutMs);
        source->deliver(52.52, 13.405);
        source->deliver(0, 0); // a second update for the same request is not another result
        QCOMPARE(r.fixes.size(), 1);
        QCOMPARE(r.fixes.first().size(), 1);
        QCOMPARE(r.fixes.first().first().latitude, 52.52);
        QCOMPARE(r.fixes.first().first().longitude, 13.405);

        // A request stopped before its result delivers nothing.
        manager.requestLocation();
        // Stopping closes the request, so both a late position and a late error are dropped and
        // the count stays at 1 from the first request.
        manager.stopUpdatingLocation();
        source->deliver(3, 4);
        source->fail(QGeoPositionInfoSource::AccessError);
        QCOMPARE(r.fixes.size(), 1);
        QVERIFY(r.errors.isEmpty());
    }

    void mapsErrors_data()
    {
        QTest::addColumn<QGeoPositionInfoSource::Error>("sourceError");
        QTest::addColumn<LocationError>("error");
        // Only a refused access becomes denied. A timeout means the position is unknown for now,
        // and the other errors fall under other.
        QTest::newRow("access") << QGeoPositionInfoSource::AccessError << LocationError::denied;
        QTest::newRow("timeout") << QGeoPositionInfoSource::UpdateTimeoutError << LocationError::locationUnknown;
        QTest::newRow("closed") << QGeoPositionInfoSource::ClosedError << LocationError::other;
        QTest::newRow("unknown source") << QGeoPositionInfoSource::UnknownSourceError << LocationError::other;
    }
    void mapsErrors()
    {
        QFETCH(QGeoPositionInfoSource::Error, sourceError);
        QFETCH(LocationError, error);
        auto *source = new FakePositionSource;
        GeoClueLocationManager manager(source);
        Recorder r(manager);
        manager.requestLocation();
        source->fail(sourceError);
        QCOMPARE(r.errors, QList<LocationError>{error});
        // The first error closed the request, so the same error again adds nothing.
        source->fail(sourceError); // only one result per request
        QCOMPARE(r.errors.size(), 1);
    }

    void withoutSourceLocationIsRestricted()
    {
        // A null source stands for a computer where none could be created.
        GeoClueLocationManager manager(static_cast<QGeoPositionInfoSource *>(nullptr));
        Recorder r(manager);
        QCOMPARE(manager.authorizationStatus(), LocationAuthorizationStatus::restricted);
        manager.requestLocation();
        QVERIFY(r.errors.isEmpty()); // asynchronous, like every result
        // The error arrives only once the event loop runs, so a caller is never called back from
        // inside requestLocation().
        QTRY_COMPARE(r.errors, QList<LocationError>{LocationError::denied});
    }

    void productionManagerFindsTheGeoClueSource()
    {
        // QtPositioning hides its non-testable sources (geoclue2 among them) from processes that QtTest
        // marks as tests; this test is about the real source being installed and loadable.
        qunsetenv("QT_QTESTLIB_RUNNING");
        GeoClueLocationManager manager;
        QVERIFY2(manager.authorizationStatus() == LocationAuthorizationStatus::authorizedAlways,
                 "the QtPositioning GeoClue2 source (libqt6positioning6-plugins) could not be created");
    }
};

QTEST_GUILESS_MAIN(TestGeoClueLocationManager)
#include "tst_GeoClueLocationManager.moc"
