/*
 * Tests the mirror that stands between the controllers and an open menu. New values reach it
 * through queued deliveries; it publishes them at once while no menu is open, and otherwise holds
 * them until the last open menu closes, then publishes only the newest. The tests move fake time
 * with the scheduler, run the queue with deliver(), and count signals to tell a held value from a
 * published one.
 */
#include "MenuRig.h"

#include <QSignalSpy>
#include <QTest>

using namespace quenmira;
using namespace std::chrono_literals;

using test::Rig;

class TestQuenmiraMenuStatus : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void startsWithTheCurrentValuesAndPublishesEveryNewSnapshotWhileNoMenuIsOpen()
    {
        Rig rig;
        // The mirror is filled from its sources at the start, before any signal has arrived; lux
        // stays absent until there is a reading.
        QCOMPARE(rig.status->snapshot(), rig.cycle->snapshot());
        QVERIFY(rig.status->snapshot().isEnabled);
        QCOMPARE(rig.status->effectSuppression(), rig.suppression->snapshot());
        QVERIFY(!rig.status->ambientLux());

        QSignalSpy snapshots(rig.status.get(), &QuenmiraMenuStatus::snapshotChanged);
        QSignalSpy suppressions(rig.status.get(), &QuenmiraMenuStatus::effectSuppressionChanged);
        // Each tick carries a new update time, so it is published.
        rig.tick();
        rig.tick();
        QCOMPARE(snapshots.count(), 2);
        QCOMPARE(rig.status->snapshot(), rig.cycle->snapshot());
        // Nothing arrives inside the publisher's own call.
        rig.scheduler.advance(5000ms);
        // Moving the scheduler alone only queues the new snapshot, so the count stays at 2 until
        // deliver() runs.
        QCOMPARE(snapshots.count(), 2);
        Rig::deliver();
        QCOMPARE(snapshots.count(), 3);
        QCOMPARE(suppressions.count(), 0);
    }

    void holdsWhileAMenuIsOpenAndPublishesOnlyTheNewestAtTheClose()
    {
        Rig rig;
        QSignalSpy snapshots(rig.status.get(), &QuenmiraMenuStatus::snapshotChanged);
        QSignalSpy suppressions(rig.status.get(), &QuenmiraMenuStatus::effectSuppressionChanged);
        // A copy of what the menu shows at opening, to compare with after the sources have moved
        // on.
        const DailyCycleSnapshot shown = rig.status->snapshot();
        rig.open();
        QCOMPARE(rig.status->trackingDepth(), 1);
        rig.tick();
        rig.tick();
        rig.tick();
        // 600 seconds, which is the "10 min left" expected after the close.
        rig.suppression->pause(600);
        // The queue is run while the menu is open, so the unchanged values below are due to the
        // hold and not to a delivery still waiting.
        Rig::deliver();
        QCOMPARE(rig.status->snapshot(), shown);
        QVERIFY(!rig.status->effectSuppression().pause);
        QCOMPARE(snapshots.count(), 0);
        QCOMPARE(suppressions.count(), 0);

        rig.close();
        // Three ticks and a pause come out as one signal of each kind.
        QCOMPARE(snapshots.count(), 1);
        QCOMPARE(suppressions.count(), 1);
        QCOMPARE(rig.status->snapshot(), rig.cycle->snapshot());
        QVERIFY(rig.status->effectSuppression().pause);
        QCOMPARE(rig.status->effectSuppression().statusLabel(), std::optional<QString>(QStringLiteral("Paused \u00b7 10 min left")));
    }

    void aMenuOpenedAndClosedWithNoChangePublishesNothing()
    {
        Rig rig;
        QSignalSpy snapshots(rig.status.get(), &QuenmiraMenuStatus::snapshotChanged);
        rig.open();
        // Closing must not publish by itself; with nothing held there is nothing to send.
        rig.close();
        QCOMPARE(snapshots.count(), 0);
    }

    void nestedMenusFlushOnlyAfterTheLastEnd()
    {
        Rig rig;
        QSignalSpy snapshots(rig.status.get(), &QuenmiraMenuStatus::snapshotChanged);
        rig.open();
        rig.open();  // the Pause submenu inside the tray menu
        rig.tick();
        // Takes the depth from 2 to 1, so the tick stays held until the outer menu closes too.
        rig.close();
        QCOMPARE(rig.status->trackingDepth(), 1);
        QCOMPARE(snapshots.count(), 0);
        rig.close();
        QCOMPARE(snapshots.count(), 1);
        QCOMPARE(rig.status->trackingDepth(), 0);
    }

    void anEndWithoutABeginStaysAtZero()
    {
        Rig rig;
        QSignalSpy snapshots(rig.status.get(), &QuenmiraMenuStatus::snapshotChanged);
        // Two ends with no begin. If the depth went down to -2, the next begin would only reach -1
        // and the hold would not start.
        rig.close();
        rig.close();
        QCOMPARE(rig.status->trackingDepth(), 0);
        QCOMPARE(snapshots.count(), 0);
        // Still live afterwards: a begin now holds again.
        rig.open();
        QCOMPARE(rig.status->trackingDepth(), 1);
        rig.tick();
        QCOMPARE(snapshots.count(), 0);
        rig.close();
        QCOMPARE(snapshots.count(), 1);
    }

    void luxGoingAbsentDuringAMenuIsPublishedAsAbsentAtTheClose()
    {
        Rig rig;
        AmbientLightSettings ambient = rig.cycle->ambientLightSettings();
        ambient.isEnabled = true;
        DailyCycleSettings settings = rig.state.comfortSettings();
        settings.mode = ComfortMode::automatic;
        rig.cycle->updateSettings(settings, DailyCycleUpdatePolicy::immediate);
        rig.cycle->updateAmbientLightSettings(ambient, DailyCycleUpdatePolicy::animated);
        // answer() returns false when no read is waiting, so this also proves that the new
        // settings made the cycle ask the sensor.
        QVERIFY(rig.provider->answer(AmbientLightProviderResult::sensors({{QStringLiteral("als"), QStringLiteral("ALS"), 9.54}})));
        Rig::deliver();
        QVERIFY(rig.status->ambientLux());
        // Created after the first reading, so it counts only the change to absent.
        QSignalSpy lux(rig.status.get(), &QuenmiraMenuStatus::ambientLuxChanged);

        rig.open();
        // The sensor stops answering: after 600 s without a usable read the reading is dropped.
        for (int i = 0; i < 130; ++i) {
            // Answers every read that is waiting before time moves on. 130 rounds of 5 s make 650
            // s, which is past the 600 s limit.
            while (rig.provider->answer(AmbientLightProviderResult::unavailable())) {
            }
            rig.scheduler.advance(5000ms);
        }
        Rig::deliver();
        QVERIFY(!rig.cycle->ambientLightSnapshot().smoothedLux);
        // The cycle has dropped its reading, but the open menu keeps showing the old one.
        QVERIFY(rig.status->ambientLux());
        rig.close();
        // An absent value must be held as a change of its own; if it were taken for "nothing
        // held", the menu would keep the old lux after the close.
        QCOMPARE(lux.count(), 1);
        QVERIFY(!rig.status->ambientLux());
    }

    void deliveriesAfterTheMirrorIsGoneDoNothing()
    {
        Rig rig;
        rig.tick();  // a delivery is queued for the mirror
        rig.scheduler.advance(5000ms);
        Q_EMIT rig.tracking.didBeginTracking();
        // Destroys the mirror in the middle of tracking, with deliveries possibly still queued. No
        // value is compared: the test passes if running the queue does not touch the destroyed
        // object.
        rig.status.reset();
        Rig::deliver();
    }
};

// A core application is enough, since menus are imitated by tracking signals and never drawn.
QTEST_GUILESS_MAIN(TestQuenmiraMenuStatus)
#include "tst_QuenmiraMenuStatus.moc"
