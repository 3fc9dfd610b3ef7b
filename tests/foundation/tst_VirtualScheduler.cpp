#include "support/VirtualTime.h"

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
