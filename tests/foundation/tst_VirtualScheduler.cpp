#include "support/VirtualTime.h"

#include <QRandomGenerator>
#include <QTest>

using namespace quenmira;
using namespace std::chrono_literals;

class TestVirtualScheduler : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void runsDueCallsInTimeOrderAndMovesTheClocks()
    {
        const QDateTime start(QDate(2024, 6, 21), QTime(20, 0), QTimeZone::utc());
        VirtualScheduler s(start);
        QStringList order;
        auto b = s.after(2000ms, [&] { order << QStringLiteral("b@") + QString::number(s.monotonicNow().count()); });
        auto a = s.after(1000ms, [&] { order << QStringLiteral("a@") + QString::number(s.monotonicNow().count()); });
        auto tie = s.after(1000ms, [&] { order << QStringLiteral("tie"); });
        QCOMPARE(s.advance(1500ms), 2);
        QCOMPARE(order, (QStringList{QStringLiteral("a@1000"), QStringLiteral("tie")}));
        QCOMPARE(s.wallNow(), start.addMSecs(1500));
        QCOMPARE(s.advance(500ms), 1);
        QCOMPARE(order.last(), QStringLiteral("b@2000"));
        QVERIFY(!a.isPending());
    }

    void cancelledAndDroppedHandlesNeverRun()
    {
        VirtualScheduler s;
        int runs = 0;
        auto kept = s.after(10ms, [&] { ++runs; });
        kept.cancel();
        { auto dropped = s.after(10ms, [&] { ++runs; }); }
        auto replaced = s.after(10ms, [&] { ++runs; });
        replaced = s.after(20ms, [&] { runs += 10; });
        s.advance(1s);
        QCOMPARE(runs, 10);
        QCOMPARE(s.pendingCount(), 0);
    }

    void callsScheduledWhileAdvancingRunWithinTheSameAdvance()
    {
        VirtualScheduler s;
        int ticks = 0;
        ScheduledCall loop;
        std::function<void()> tick = [&] {
            ++ticks;
            loop = s.after(5s, tick);
        };
        loop = s.after(5s, tick);
        s.advance(60s);
        QCOMPARE(ticks, 12);
        QCOMPARE(s.nextDueIn(), Duration(5s));
    }

    // A repeating call is due at the deadlines of its period, whatever the calls take: 30 a second
    // come at 33, 66, 100, 133 ms... even when each takes 20 ms. One call held up: the next is made
    // as soon as it returns; when that is within a period of its deadline, the calls go on at the
    // old deadlines, otherwise the deadlines start afresh from the late call, without a burst of
    // the calls missed.
    void repeatingCallsKeepTheirDeadlines_data()
    {
        QTest::addColumn<int>("perSecond");
        QTest::addColumn<int>("work");      // what each call takes, ms
        QTest::addColumn<int>("heldUp");    // the call (from 1) that takes heldUpFor instead; 0: none
        QTest::addColumn<int>("heldUpFor");
        QTest::addColumn<bool>("afresh");   // the deadlines start afresh from the late call
        QTest::newRow("30 a second, instant") << 30 << 0 << 0 << 0 << false;
        QTest::newRow("30 a second, 20 ms each") << 30 << 20 << 0 << 0 << false;
        QTest::newRow("30 a second, 33 ms each") << 30 << 33 << 0 << 0 << false;
        QTest::newRow("10 a second, 60 ms each") << 10 << 60 << 0 << 0 << false;
        QTest::newRow("7 a second, 100 ms each") << 7 << 100 << 0 << 0 << false;
        QTest::newRow("30 a second, one call takes 40 ms") << 30 << 5 << 7 << 40 << false;
        QTest::newRow("30 a second, one call takes 250 ms") << 30 << 5 << 7 << 250 << true;
        QTest::newRow("10 a second, one call takes 1 s") << 10 << 20 << 3 << 1000 << true;
    }
    void repeatingCallsKeepTheirDeadlines()
    {
        QFETCH(int, perSecond);
        QFETCH(int, work);
        QFETCH(int, heldUp);
        QFETCH(int, heldUpFor);
        QFETCH(bool, afresh);
        VirtualScheduler s;
        s.advance(Duration(1234)); // any origin
        const Duration origin = s.monotonicNow();
        const Period period = Period::perSecond(perSecond);
        std::vector<Duration> calls;
        RepeatingCall repeating = s.every(period, [&] {
            calls.push_back(s.monotonicNow() - origin);
            s.spend(Duration(int(calls.size()) == heldUp ? heldUpFor : work));
        });
        s.advance(Duration(3000));

        std::vector<Duration> expected;
        for (long long k = 1; period.deadline(k) <= Duration(3000); ++k)
            expected.push_back(period.deadline(k));
        if (heldUp) {
            const Duration late = expected[size_t(heldUp) - 1] + Duration(heldUpFor);
            expected[size_t(heldUp)] = late;
            if (afresh) {
                expected.resize(size_t(heldUp) + 1);
                for (long long k = 1; late + period.deadline(k) <= Duration(3000); ++k)
                    expected.push_back(late + period.deadline(k));
            }
        }
        QCOMPARE(calls, expected);
    }

    // Calls that take longer than their period follow each other while each is less than a period
    // late; the first one more than a period late starts the deadlines afresh.
    void repeatingCallsSlowerThanTheirPeriodFollowEachOther()
    {
        VirtualScheduler s;
        std::vector<Duration> calls;
        RepeatingCall repeating = s.every(Duration(100), [&] {
            calls.push_back(s.monotonicNow());
            s.spend(Duration(calls.size() <= 3 ? 150 : 10));
        });
        s.advance(Duration(1000));
        // Due at 100, 200, 300, 400 (made at 100, 250, 400, 550); 550 is 150 past 400: afresh.
        QCOMPARE(calls, (std::vector<Duration>{Duration(100), Duration(250), Duration(400), Duration(550),
                                               Duration(650), Duration(750), Duration(850), Duration(950)}));
    }

    // Generated runs, from a printed seed, of calls that take anything from nothing to one and a
    // half periods: each call is made when the one before has returned and its deadline has come,
    // and the deadlines are the period's from the start, or from the last call made more than a
    // period after the one before was due.
    void repeatingCallsOverGeneratedWork()
    {
        const quint32 seed = 20250611;
        qInfo("seed %u", seed);
        QRandomGenerator random(seed);
        for (int run = 0; run < 200; ++run) {
            const int perSecond = 1 + int(random.bounded(40));
            const Period period = Period::perSecond(perSecond);
            const int longest = int(period.deadline(1).count() * 3 / 2);
            VirtualScheduler s;
            std::vector<Duration> calls, returns;
            RepeatingCall repeating = s.every(period, [&] {
                calls.push_back(s.monotonicNow());
                s.spend(Duration(random.bounded(longest + 1)));
                returns.push_back(s.monotonicNow());
            });
            s.advance(Duration(5000));

            Duration origin(0);
            long long k = 0;
            for (size_t i = 0; i < calls.size(); ++i) {
                const Duration due = origin + period.deadline(k + 1);
                const Duration made = i == 0 ? due : std::max(due, returns[i - 1]);
                QVERIFY2(calls[i] == made, qPrintable(QStringLiteral("run %1, call %2: made at %3, not %4")
                                                          .arg(run).arg(i).arg(calls[i].count()).arg(made.count())));
                ++k;
                if (origin + period.deadline(k + 1) < made) {
                    origin = made;
                    k = 0;
                }
            }
            QVERIFY(!calls.empty() && calls.back() + period.deadline(1) * 2 > Duration(5000));
        }
    }

    // Dropping the handle ends the calls, also from within a call; the scheduler has nothing left.
    void droppingARepeatingCallEndsIt()
    {
        VirtualScheduler s;
        int calls = 0;
        RepeatingCall repeating;
        repeating = s.every(Period::perSecond(30), [&] {
            if (++calls == 3)
                repeating = RepeatingCall();
        });
        s.advance(Duration(1000));
        QCOMPARE(calls, 3);
        QVERIFY(!repeating.isActive());
        QCOMPARE(s.pendingCount(), 0);

        repeating = s.every(Duration(5000), [&] { ++calls; });
        s.advance(Duration(5000));
        QCOMPARE(calls, 4);
        repeating.cancel();
        QCOMPARE(s.pendingCount(), 0);
    }

    void wallClockCanBeSetIndependently()
    {
        VirtualScheduler s;
        const QDateTime later(QDate(2025, 3, 30), QTime(0, 59), QTimeZone::utc());
        s.setWallNow(later);
        s.advance(60s);
        QCOMPARE(s.clock()(), later.addSecs(60));
        QCOMPARE(s.monotonicNow(), Duration(60s));
    }
};

QTEST_GUILESS_MAIN(TestVirtualScheduler)
#include "tst_VirtualScheduler.moc"
