/*
 * Drives the location controller through its status changes: a request is started by the user or
 * by a silent refresh, then permission answers, fixes and errors are passed in by calling the
 * locationManager methods directly. Fixture replaces the outside world with closures that count
 * calls and store retries, so each step happens when a test makes it happen. Accepted fixes leave
 * through onCoordinates. The last two tests use a virtual scheduler, one for the built-in retry
 * delay and one for the way a fix reaches the stored settings and the daily cycle.
 */
#include "dailycycle/CycleOnFakeEngine.h"
#include "dailycycle/SolarCoordinatesHandler.h"
#include "dailycycle/SolarLocationController.h"
#include "support/VirtualTime.h"

#include <QSignalSpy>
#include <QTest>

#include <memory>

using namespace quenmira;
using Status = SolarLocationRequestStatus;
using Auth = LocationAuthorizationStatus;

// Lets the data tables hold this enum in a column. The macro has to stand outside any namespace,
// hence the full name.
Q_DECLARE_METATYPE(quenmira::LocationAuthorizationStatus)

namespace QTest {
template <>
char *toString(const Status &s)
{
    // Indexed by the numeric value of kind, so the order must match that enum and a new kind needs
    // its name at the same position.
    static const char *names[] = {"idle", "requestingPermission", "locating", "resolved", "denied", "failed"};
    QByteArray text(names[int(s.kind)]);
    if (!s.message.isEmpty())
        text += " \"" + s.message.toUtf8() + "\"";
    // QTest releases the returned text with delete[], so it must be a copy made by qstrdup; text
    // itself goes away on return.
    return qstrdup(text.constData());
}
} // namespace QTest

// The controller with faked closures: an authorisation answer the test sets, counted requests and
// retries the test runs by hand.
struct Fixture
{
    Auth authorization = Auth::authorizedAlways;
    int authorizationRequests = 0;
    int locationRequests = 0;
    QList<std::function<void()>> retries;
    QList<SolarCoordinates> delivered;
    // Declared last, so it is destroyed first, while the lists and counters its closures write to
    // still exist.
    std::unique_ptr<SolarLocationController> controller;

    Fixture()
    {
        // The closures capture this, so a fixture has to stay where it was built. Their order is
        // permission query, permission request, location request, retry scheduling.
        controller = std::make_unique<SolarLocationController>(
            nullptr, [this] { return authorization; }, [this] { ++authorizationRequests; },
            [this] { ++locationRequests; }, [this](std::function<void()> action) { retries.append(std::move(action)); });
        controller->onCoordinates = [this](const SolarCoordinates &c) { delivered.append(c); };
    }
    SolarLocationController &c() { return *controller; }
};

class TestSolarLocationController : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void settingOffMakesEverythingANoOp()
    {
        Fixture f;
        f.c().setRequestsEnabled(false);
        f.c().refreshLocationIfAuthorized();
        f.c().requestOneTimeLocation();
        f.c().locationManagerDidChangeAuthorization(Auth::authorizedAlways);
        f.c().locationManagerDidUpdateLocations({{52.5, 13.4}});
        f.c().locationManagerDidFail(LocationError::denied);
        // Even the denied error leaves the status idle: while switched off, the controller ignores
        // callbacks as well as requests.
        QCOMPARE(f.c().status(), Status::idle());
        QCOMPARE(f.locationRequests, 0);
        QVERIFY(f.delivered.isEmpty());

        // Switching on again returns to idle and allows requests.
        f.c().setRequestsEnabled(true);
        f.c().requestOneTimeLocation();
        QCOMPARE(f.c().status(), Status::locating());
        QCOMPARE(f.locationRequests, 1);
    }

    void silentRefreshNeedsStandingAuthorization_data()
    {
        QTest::addColumn<Auth>("authorization");
        QTest::newRow("not determined") << Auth::notDetermined;
        QTest::newRow("restricted") << Auth::restricted;
        QTest::newRow("denied") << Auth::denied;
        QTest::newRow("when in use") << Auth::authorizedWhenInUse;
    }
    void silentRefreshNeedsStandingAuthorization()
    {
        QFETCH(Auth, authorization);
        Fixture f;
        f.authorization = authorization;
        f.c().refreshLocationIfAuthorized();
        QCOMPARE(f.c().status(), Status::idle());
        // Permission "when in use" is not enough for a refresh nobody asked for, and the refresh
        // must not open a permission prompt either.
        QCOMPARE(f.locationRequests + f.authorizationRequests, 0);

        f.authorization = Auth::authorizedAlways;
        f.c().refreshLocationIfAuthorized();
        QCOMPARE(f.c().status(), Status::locating());
        QCOMPARE(f.locationRequests, 1);
        QCOMPARE(f.authorizationRequests, 0);
    }

    void userRequestAsksForPermissionOnce()
    {
        Fixture f;
        f.authorization = Auth::notDetermined;
        f.c().requestOneTimeLocation();
        QCOMPARE(f.c().status(), Status::requestingPermission());
        QCOMPARE(f.authorizationRequests, 1);
        f.c().requestOneTimeLocation(); // before the answer: no second prompt
        QCOMPARE(f.authorizationRequests, 1);
        QCOMPARE(f.locationRequests, 0);

        // The answer arrives as an authorisation change and starts the location request.
        f.c().locationManagerDidChangeAuthorization(Auth::authorizedWhenInUse);
        // The fixture's closure still answers notDetermined at this point, so the value passed
        // with the change must decide. Asking again would find no permission.
        QCOMPARE(f.c().status(), Status::locating());
        QCOMPARE(f.locationRequests, 1);

        // A change nobody waits for is ignored.
        f.c().locationManagerDidChangeAuthorization(Auth::denied);
        QCOMPARE(f.c().status(), Status::locating());
        // A second user request while the first is in flight starts nothing.
        f.c().requestOneTimeLocation();
        QCOMPARE(f.locationRequests, 1);
    }

    void userRequestOutcomesOfAuthorization_data()
    {
        // The column holds integers because 7 is not a named enumerator; the cast in the test
        // turns it into a value the controller has to refuse.
        QTest::addColumn<int>("authorization");
        QTest::addColumn<Status>("status");
        QTest::newRow("denied") << 2 << Status::denied();
        QTest::newRow("restricted") << 1 << Status::denied();
        QTest::newRow("unknown value") << 7 << Status::failed(QStringLiteral("Unknown location authorization state"));
        QTest::newRow("always") << 3 << Status::locating();
        QTest::newRow("when in use") << 4 << Status::locating();
    }
    void userRequestOutcomesOfAuthorization()
    {
        QFETCH(int, authorization);
        QFETCH(Status, status);
        Fixture f;
        f.authorization = Auth(authorization);
        f.c().requestOneTimeLocation();
        QCOMPARE(f.c().status(), status);
        QCOMPARE(f.locationRequests, status == Status::locating() ? 1 : 0);
    }

    void validFixIsDeliveredBeforeResolved()
    {
        Fixture f;
        QList<QPair<Status, qsizetype>> seen; // status and number of fixes delivered at that moment
        // The signal is delivered directly, inside the controller's call, so the lambda sees how
        // many fixes had been handed over when the status changed. A count of 1 at resolved proves
        // that onCoordinates ran first, so listeners find the new position in place.
        connect(&f.c(), &SolarLocationController::statusChanged, this,
                [&](const Status &s) { seen.append({s, f.delivered.size()}); });
        f.c().requestOneTimeLocation();
        f.c().locationManagerDidUpdateLocations({{10, 10}, {52.52, 13.405}}); // the last one counts
        QCOMPARE(f.delivered, (QList<SolarCoordinates>{{52.52, 13.405}}));
        QCOMPARE(seen.last(), qMakePair(Status::resolved(), qsizetype(1)));
        QVERIFY(f.retries.isEmpty());
    }

    void invalidFixFailsAndTheNextRequestStartsAfresh_data()
    {
        QTest::addColumn<QList<LocationFix>>("locations");
        QTest::newRow("latitude 95") << QList<LocationFix>{{95, 0}};
        QTest::newRow("NaN") << QList<LocationFix>{{qQNaN(), 0}};
        // With no fixes there is no last element to read, so the list must be checked before its
        // last entry is taken.
        QTest::newRow("empty") << QList<LocationFix>{};
    }
    void invalidFixFailsAndTheNextRequestStartsAfresh()
    {
        QFETCH(QList<LocationFix>, locations);
        Fixture f;
        f.c().refreshLocationIfAuthorized();
        f.c().locationManagerDidUpdateLocations(locations);
        QCOMPARE(f.c().status(), Status::failed(QStringLiteral("Location did not contain valid coordinates")));
        QVERIFY(f.delivered.isEmpty());
        QVERIFY(f.retries.isEmpty());
        f.c().requestOneTimeLocation();
        // One request came from the refresh and one from here. A failure has to clear the request
        // in flight, otherwise this call would be ignored like a second request during locating.
        QCOMPARE(f.locationRequests, 2);
    }

    void failures_data()
    {
        QTest::addColumn<LocationError>("error");
        QTest::addColumn<Status>("status");
        QTest::newRow("denied") << LocationError::denied << Status::denied();
        QTest::newRow("unknown") << LocationError::locationUnknown << Status::failed(QStringLiteral("Could not determine location"));
        QTest::newRow("other") << LocationError::other << Status::failed(QStringLiteral("Could not determine location"));
    }
    void failures()
    {
        QFETCH(LocationError, error);
        QFETCH(Status, status);
        Fixture f;
        f.c().requestOneTimeLocation(); // a user request is never retried
        f.c().locationManagerDidFail(error);
        QCOMPARE(f.c().status(), status);
        QVERIFY(f.retries.isEmpty());
        f.c().requestOneTimeLocation();
        QCOMPARE(f.locationRequests, 2);
    }

    void silentRefreshRetriesLocationUnknownOnce()
    {
        Fixture f;
        f.c().refreshLocationIfAuthorized();
        f.c().locationManagerDidFail(LocationError::other);
        QVERIFY(f.retries.isEmpty()); // only "location unknown" is retried

        f.c().refreshLocationIfAuthorized();
        f.c().locationManagerDidFail(LocationError::locationUnknown);
        QCOMPARE(f.c().status(), Status::failed(QStringLiteral("Could not determine location")));
        QCOMPARE(f.retries.size(), 1);
        // Takes the stored action out of the list and runs it, as the timer would. The two
        // refreshes made requests one and two, so this is the third.
        f.retries.takeFirst()();
        QCOMPARE(f.locationRequests, 3);
        QCOMPARE(f.c().status(), Status::locating());
        f.c().locationManagerDidFail(LocationError::locationUnknown);
        QVERIFY(f.retries.isEmpty()); // the retry itself is not retried
    }

    void lateRetryIsIgnored_data()
    {
        QTest::addColumn<QString>("replacement");
        QTest::newRow("newer user request, resolved") << "request";
        QTest::newRow("setting switched off and on") << "switch";
        QTest::newRow("another failure") << "failure";
        QTest::newRow("authorisation withdrawn") << "withdrawn";
    }
    void lateRetryIsIgnored()
    {
        QFETCH(QString, replacement);
        Fixture f;
        f.c().refreshLocationIfAuthorized();
        f.c().locationManagerDidFail(LocationError::locationUnknown);
        QCOMPARE(f.retries.size(), 1);
        // Keeping the action lets it run after the request it belongs to has been replaced, as a
        // timer firing late would.
        const auto retry = f.retries.takeFirst();

        if (replacement == u"request") {
            f.c().requestOneTimeLocation();
            f.c().locationManagerDidUpdateLocations({{1, 2}});
        } else if (replacement == u"switch") {
            f.c().setRequestsEnabled(false);
            f.c().setRequestsEnabled(true);
        } else if (replacement == u"failure") {
            // This ends in the same failed status and message as the first failure, so the retry
            // cannot recognise its own failure by status; it needs to know which request it
            // belongs to.
            f.c().requestOneTimeLocation();
            f.c().locationManagerDidFail(LocationError::other);
        } else {
            f.authorization = Auth::denied; // identifier still current, but no longer authorised
        }
        const int before = f.locationRequests;
        const Status status = f.c().status();
        retry();
        QCOMPARE(f.locationRequests, before);
        QCOMPARE(f.c().status(), status);
    }

    void retryAfterFifteenSecondsWithTheDefaultScheduler()
    {
        VirtualScheduler scheduler;
        int locationRequests = 0;
        // An empty retry closure selects the built-in delay on the given scheduler, and the
        // permission closure can be empty because permission is already granted. The steps of
        // 14999 and 1 milliseconds pin the delay to 15 seconds.
        SolarLocationController c(nullptr, [] { return Auth::authorizedAlways; }, {}, [&] { ++locationRequests; }, {},
                                  &scheduler);
        c.refreshLocationIfAuthorized();
        c.locationManagerDidFail(LocationError::locationUnknown);
        scheduler.advance(std::chrono::milliseconds(14999));
        QCOMPARE(locationRequests, 1);
        scheduler.advance(std::chrono::milliseconds(1));
        QCOMPARE(locationRequests, 2);
        QCOMPARE(c.status(), Status::locating());

        // A retry pending when the controller goes away does nothing.
        auto gone = std::make_unique<SolarLocationController>(nullptr, [] { return Auth::authorizedAlways; },
                                                              std::function<void()>{}, [&] { ++locationRequests; },
                                                              SolarLocationController::RetryScheduler{}, &scheduler);
        gone->refreshLocationIfAuthorized();
        gone->locationManagerDidFail(LocationError::locationUnknown);
        // The scheduler outlives the controller, so the pending action must not touch it once it
        // is destroyed. The count of 3 is the two requests above plus this controller's first.
        gone.reset();
        scheduler.advance(std::chrono::seconds(30));
        QCOMPARE(locationRequests, 3);
    }

    void fixIsSavedAsSystemAndHandedToTheDailyCycle()
    {
        test::CycleOnFakeEngine rig;
        Fixture f;
        // Replaces the recording closure of the fixture, so delivered stays empty here. The
        // handler is given a pointer into rig, which is declared before f and therefore outlives
        // it.
        f.controller->onCoordinates = makeSolarCoordinatesHandler(&rig.state, rig.scheduler.clock());
        QSignalSpy cycleSnapshots(&rig.cycle, &DailyCycleController::snapshotChanged);
        f.c().requestOneTimeLocation();
        f.c().locationManagerDidUpdateLocations({{48.2, 16.37}});

        const SolarCoordinates vienna{48.2, 16.37};
        QCOMPARE(rig.state.solarLocation(),
                 (SolarLocationSettings{vienna, SolarLocationSource::system, rig.scheduler.wallNow()}));
        QCOMPARE(rig.cycle.solarCoordinates(), std::optional(vienna));
        QCOMPARE(cycleSnapshots.count(), 1); // re-applied, as the cycle is on

        // While the cycle is off the coordinates are stored and nothing is re-applied.
        rig.state.setEnabled(false);
        // Cleared after the cycle is switched off, so that a snapshot from the switch itself is
        // not counted.
        cycleSnapshots.clear();
        f.c().requestOneTimeLocation();
        f.c().locationManagerDidUpdateLocations({{-33.9, 151.2}});
        QCOMPARE(rig.cycle.solarCoordinates(), std::optional(SolarCoordinates{-33.9, 151.2}));
        QCOMPARE(cycleSnapshots.count(), 0);
    }
};

QTEST_GUILESS_MAIN(TestSolarLocationController)
#include "tst_SolarLocationController.moc"
