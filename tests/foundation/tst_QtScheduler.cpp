#include "foundation/Scheduler.h"
#include "support/TestSupport.h"

#include <QElapsedTimer>
#include <QTest>

#include <vector>

using namespace quenmira;
using quenmira::testing::kStepTimeoutMs;

// The production scheduler on a real event loop. How fast the machine runs the calls is not
// known, so the test asks only what holds however late they come: no call comes before its
// deadline (a rate the timers round to whole milliseconds would bring the thirtieth call of 30
// a second at 990 ms), every call comes in the end, and a handle dropped within a call ends them.
class TestQtScheduler : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void repeatingCallsComeNoSoonerThanTheirDeadlines_data()
    {
        QTest::addColumn<Period>("period");
        QTest::newRow("30 a second (no whole number of milliseconds apart)") << Period::perSecond(30);
        QTest::newRow("10 a second (a repeating timer)") << Period::perSecond(10);
    }
    void repeatingCallsComeNoSoonerThanTheirDeadlines()
    {
        QFETCH(Period, period);
        QtScheduler scheduler;
        const int wanted = 31;
        std::vector<Duration> calls;
        RepeatingCall repeating;
        QElapsedTimer work;
        const Duration origin = scheduler.monotonicNow();
        repeating = scheduler.every(period, [&] {
            calls.push_back(scheduler.monotonicNow() - origin);
            // Each call takes a while, so the next is due before this one has been over for a period.
            work.start();
            while (work.elapsed() < period.deadline(1).count() / 2) {
            }
            if (int(calls.size()) == wanted)
                repeating.cancel();
        });
        QTRY_VERIFY_WITH_TIMEOUT(!repeating.isActive(), kStepTimeoutMs);

        // What a dropped call would still do shows within a tenth of a second of waiting.
        bool waited = false;
        ScheduledCall sentinel = scheduler.after(period.deadline(3), [&] { waited = true; });
        QTRY_VERIFY_WITH_TIMEOUT(waited, kStepTimeoutMs);
        QCOMPARE(int(calls.size()), wanted);
        for (int k = 1; k <= wanted; ++k) {
            // The clock here counts whole milliseconds, and so may the timers.
            const Duration due = period.deadline(k) - Duration(2);
            QVERIFY2(calls[size_t(k - 1)] >= due, qPrintable(QStringLiteral("call %1 at %2 ms, due at %3 ms")
                                                                  .arg(k)
                                                                  .arg(calls[size_t(k - 1)].count())
                                                                  .arg(period.deadline(k).count())));
        }
    }
};

QTEST_GUILESS_MAIN(TestQtScheduler)
#include "tst_QtScheduler.moc"
