// Whether there is a tray is asked of the desktop only when it says its trays changed, and followed
// by the answers: no answer (a session bus that hangs) is not "no tray", and an answer to an
// earlier question that comes after a later one was asked is old news. The Advanced Settings
// window is wanted only when no tray is there at the end of a wait: the start's, or the one a tray
// host that quit is given to come back. The desktop is a fake whose answers come now, on a later
// turn or never; time is virtual.

#include "app/TrayAvailability.h"
#include "support/VirtualTime.h"

#include <QAbstractEventDispatcher>
#include <QLoggingCategory>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTest>

#include <deque>
#include <limits>
#include <memory>
#include <optional>
#include <vector>

using namespace quenmira;
using namespace std::chrono_literals;

namespace {

// A desktop whose tray comes and goes; each question is answered at once, or held until the test
// answers it (with the tray as it is then, or with nothing).
struct FakeDesktop {
    bool trayThere = false;
    bool answerAtOnce = true;
    int asked = 0;
    std::deque<std::function<void(TrayAvailability::Answer)>> held;

    TrayAvailability::Question question()
    {
        return [this](std::function<void(TrayAvailability::Answer)> answer) {
            ++asked;
            if (answerAtOnce)
                answer(trayThere);
            else
                held.push_back(std::move(answer));
        };
    }
    // Answers the oldest held question.
    void answerOldest(TrayAvailability::Answer answer)
    {
        auto call = std::move(held.front());
        held.pop_front();
        call(answer);
    }
    // The desktop says its trays changed and answers the question that follows with `answer`.
    void tells(TrayAvailability &tray, TrayAvailability::Answer answer)
    {
        answerAtOnce = false;
        tray.desktopChanged();
        answerOldest(answer);
    }
};

// When (in virtual milliseconds) the tray object wanted the window and settled its start.
struct Record {
    QList<qint64> standIns;
    QList<bool> atStart;
    QList<qint64> settled;

    Record(TrayAvailability &tray, const VirtualScheduler &time)
    {
        QObject::connect(&tray, &TrayAvailability::standInNeeded, &tray, [this, &time](bool start) {
            standIns << time.monotonicNow().count();
            atStart << start;
        });
        QObject::connect(&tray, &TrayAvailability::startSettled, &tray,
                         [this, &time] { settled << time.monotonicNow().count(); });
    }
};

// No timer of the object's own runs: what it waits for goes through the scheduler it was given.
bool runsNoTimerOfItsOwn(QObject &object)
{
    QAbstractEventDispatcher *dispatcher = QAbstractEventDispatcher::instance();
    if (!dispatcher->registeredTimers(&object).isEmpty())
        return false;
    for (QObject *child : object.findChildren<QObject *>())
        if (!dispatcher->registeredTimers(child).isEmpty())
            return false;
    return true;
}

// An answer in a table: 1 yes, 0 no, -1 none.
TrayAvailability::Answer answerOf(int code)
{
    return code < 0 ? TrayAvailability::Answer() : TrayAvailability::Answer(code == 1);
}

using Facts = QList<QPair<int, int>>; // (virtual ms, answer code), in time order

} // namespace

class TestTrayAvailability : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The generated sequences would fill the output with the tray's log lines.
    void initTestCase() { QLoggingCategory::setFilterRules(QStringLiteral("ApplicationLifecycle.info=false")); }

    // Only a change the desktop tells of makes a question: the answer at start stands until then,
    // however long that is, and each notice asks once. Nothing is asked again as time passes.
    void asksOnlyWhenTheDesktopSaysItsTraysChanged_data()
    {
        QTest::addColumn<bool>("atStart");
        QTest::newRow("a tray at start") << true;
        QTest::newRow("none at start") << false;
    }
    void asksOnlyWhenTheDesktopSaysItsTraysChanged()
    {
        QFETCH(bool, atStart);
        VirtualScheduler time;
        FakeDesktop desktop;
        desktop.trayThere = atStart;
        TrayAvailability tray(atStart, desktop.question(), time);
        QSignalSpy changes(&tray, &TrayAvailability::availabilityChanged);
        QCOMPARE(tray.isAvailable(), atStart);
        const auto aDayPasses = [&] {
            for (int minute = 0; minute < 24 * 60; ++minute)
                time.advance(1min);
        };
        aDayPasses();
        QCOMPARE(desktop.asked, 0);
        QVERIFY(runsNoTimerOfItsOwn(tray));

        desktop.trayThere = !atStart;
        tray.desktopChanged();
        QCOMPARE(desktop.asked, 1);
        QCOMPARE(tray.isAvailable(), !atStart);
        QCOMPARE(changes.size(), 1);
        QCOMPARE(changes.last().first().toBool(), !atStart);
        aDayPasses();
        QCOMPARE(desktop.asked, 1);

        // A notice that changes nothing it answers (a second tray host, a new owner of the tray)
        // asks, and tells no one.
        tray.desktopChanged();
        QCOMPARE(desktop.asked, 2);
        QCOMPARE(changes.size(), 1);

        desktop.trayThere = atStart;
        tray.desktopChanged();
        QCOMPARE(tray.isAvailable(), atStart);
        QCOMPARE(changes.size(), 2);
        QCOMPARE(changes.last().first().toBool(), atStart);
        aDayPasses();
        QCOMPARE(desktop.asked, 3);
        QVERIFY(runsNoTimerOfItsOwn(tray));
    }

    void unansweredAndLateAnswersChangeNothing()
    {
        VirtualScheduler time;
        FakeDesktop desktop;
        desktop.answerAtOnce = false;
        auto tray = std::make_unique<TrayAvailability>(true, desktop.question(), time);
        QSignalSpy changes(tray.get(), &TrayAvailability::availabilityChanged);

        // Unanswered, then answered with nothing known: the tray stays.
        tray->desktopChanged();
        tray->desktopChanged();
        QCOMPARE(desktop.held.size(), size_t(2));
        // The first question's answer comes after the second was asked: dropped.
        desktop.answerOldest(false);
        QVERIFY(tray->isAvailable());
        desktop.answerOldest(std::nullopt);
        QVERIFY(tray->isAvailable());
        QCOMPARE(changes.size(), 0);

        // The latest question's answer counts, on whichever turn it comes.
        tray->desktopChanged();
        desktop.answerOldest(false);
        QVERIFY(!tray->isAvailable());
        QCOMPARE(changes.size(), 1);

        // An answer that comes after the object has gone reaches nothing, and neither does its wait.
        tray->desktopChanged();
        tray.reset();
        desktop.answerOldest(true);
        time.advance(1h);
    }

    // A start without a tray waits for one that is coming up (a panel started beside Quenmira); the
    // window is wanted only if none has come when the wait runs out. The update question waits
    // with the start (startSettled).
    void aStartWaitsForATrayComingUp_data()
    {
        QTest::addColumn<int>("atStart");
        QTest::addColumn<Facts>("facts");
        QTest::addColumn<QList<qint64>>("standIns");
        QTest::addColumn<bool>("standInAtStart");
        QTest::addColumn<QList<qint64>>("settled");
        const int wait = int(TrayAvailability::startWait.count());
        using Times = QList<qint64>;
        QTest::newRow("a tray at start") << 1 << Facts{} << Times{} << false << Times{};
        QTest::newRow("none at start, none comes") << 0 << Facts{} << Times{wait} << true << Times{wait};
        QTest::newRow("not known at start, none comes") << -1 << Facts{} << Times{wait} << true << Times{wait};
        QTest::newRow("not known, then no") << -1 << Facts{{1000, 0}} << Times{wait} << true << Times{wait};
        QTest::newRow("not known, no answer") << -1 << Facts{{1000, -1}} << Times{wait} << true << Times{wait};
        QTest::newRow("a panel 0.3 s after") << 0 << Facts{{300, 1}} << Times{} << false << Times{300};
        QTest::newRow("not known, then a tray") << -1 << Facts{{200, 1}} << Times{} << false << Times{200};
        QTest::newRow("a tray at the wait's last moment") << 0 << Facts{{wait - 1, 1}} << Times{} << false << Times{wait - 1};
        QTest::newRow("a tray just too late") << 0 << Facts{{wait + 1, 1}} << Times{wait} << true << Times{wait};
        // A tray that came within the wait and quits again is given the return wait.
        QTest::newRow("a tray that comes and goes at start")
            << 0 << Facts{{1000, 1}, {2000, 0}} << Times{2000 + TrayAvailability::returnWait.count()} << false
            << Times{1000};
    }
    void aStartWaitsForATrayComingUp()
    {
        QFETCH(int, atStart);
        QFETCH(Facts, facts);
        QFETCH(QList<qint64>, standIns);
        QFETCH(bool, standInAtStart);
        QFETCH(QList<qint64>, settled);
        VirtualScheduler time;
        FakeDesktop desktop;
        TrayAvailability tray(answerOf(atStart), desktop.question(), time);
        Record record(tray, time);
        QCOMPARE(tray.isStarting(), atStart != 1);
        for (const auto &[at, answer] : facts) {
            time.advance(Duration(at) - time.monotonicNow());
            desktop.tells(tray, answerOf(answer));
        }
        time.advance(1h);
        QCOMPARE(record.standIns, standIns);
        QCOMPARE(record.atStart, QList<bool>(standIns.size(), standInAtStart));
        QCOMPARE(record.settled, settled);
        QVERIFY(!tray.isStarting());
    }

    // A tray host that quits is given a while to come back (a panel restarting itself); the window
    // is wanted only when it has stayed away for the whole wait, counted from its latest leaving.
    void aTrayHostThatQuitsIsGivenTimeToComeBack_data()
    {
        QTest::addColumn<Facts>("facts");
        QTest::addColumn<QList<qint64>>("standIns");
        const int wait = int(TrayAvailability::returnWait.count());
        using Times = QList<qint64>;
        QTest::newRow("quits and stays away") << Facts{{1000, 0}} << Times{1000 + wait};
        QTest::newRow("back within the wait") << Facts{{1000, 0}, {wait, 1}} << Times{};
        QTest::newRow("back at the wait's last moment") << Facts{{1000, 0}, {1000 + wait - 1, 1}} << Times{};
        QTest::newRow("back, then gone again") << Facts{{1000, 0}, {3000, 1}, {4000, 0}} << Times{4000 + wait};
        QTest::newRow("gone twice for long") << Facts{{1000, 0}, {20000, 1}, {25000, 0}} << Times{1000 + wait, 25000 + wait};
        QTest::newRow("back after the window opened") << Facts{{1000, 0}, {1000 + wait + 1, 1}} << Times{1000 + wait};
        // No answer says nothing: neither a quit nor a return.
        QTest::newRow("no answer is no quit") << Facts{{1000, -1}} << Times{};
        QTest::newRow("no answer while away") << Facts{{1000, 0}, {2000, -1}} << Times{1000 + wait};
        QTest::newRow("a second 'no' restarts nothing") << Facts{{1000, 0}, {5000, 0}} << Times{1000 + wait};
    }
    void aTrayHostThatQuitsIsGivenTimeToComeBack()
    {
        QFETCH(Facts, facts);
        QFETCH(QList<qint64>, standIns);
        VirtualScheduler time;
        FakeDesktop desktop;
        TrayAvailability tray(true, desktop.question(), time);
        Record record(tray, time);
        QVERIFY(!tray.isStarting());
        for (const auto &[at, answer] : facts) {
            time.advance(Duration(at) - time.monotonicNow());
            desktop.tells(tray, answerOf(answer));
        }
        time.advance(1h);
        QCOMPARE(record.standIns, standIns);
        QVERIFY(!record.atStart.contains(true));
        QVERIFY(record.settled.isEmpty());
    }

    // Over many generated sequences of tray hosts coming and going, notices and answers coming now,
    // late, out of turn or never: once every question is answered, the tray is there exactly when
    // the latest answered question said so (else as at start), and each change was told once.
    void followsTheLatestAnswerOverGeneratedSequences()
    {
        const quint32 seed = 20261214;
        qInfo("seed %u", seed);
        QRandomGenerator random(seed);
        for (int run = 0; run < 500; ++run) {
            VirtualScheduler time;
            FakeDesktop desktop;
            const bool atStart = random.bounded(2);
            desktop.trayThere = atStart;
            TrayAvailability tray(atStart, desktop.question(), time);
            QSignalSpy changes(&tray, &TrayAvailability::availabilityChanged);
            bool expected = atStart;
            bool told = atStart;
            int tells = 0;
            connect(&tray, &TrayAvailability::availabilityChanged, &tray, [&](bool available) {
                QVERIFY(available != told);
                told = available;
                ++tells;
            });
            // The held questions, the last of them the latest.
            int latestHeld = -1;
            const int steps = int(random.bounded(1, 30));
            for (int step = 0; step < steps; ++step) {
                switch (random.bounded(4)) {
                case 0:
                    desktop.trayThere = !desktop.trayThere;
                    break;
                case 1: // a notice, answered now
                    desktop.answerAtOnce = true;
                    tray.desktopChanged();
                    expected = desktop.trayThere;
                    latestHeld = -1;
                    break;
                case 2: // a notice whose answer comes later
                    desktop.answerAtOnce = false;
                    tray.desktopChanged();
                    latestHeld = int(desktop.held.size()) - 1;
                    break;
                case 3: // the oldest held question is answered now, or left without an answer
                    if (desktop.held.empty())
                        break;
                    const bool unanswered = random.bounded(3) == 0;
                    const bool isLatest = latestHeld == 0;
                    if (!unanswered && isLatest)
                        expected = desktop.trayThere;
                    desktop.answerOldest(unanswered ? TrayAvailability::Answer() : TrayAvailability::Answer(desktop.trayThere));
                    latestHeld = latestHeld >= 0 ? latestHeld - 1 : -1;
                    break;
                }
                QCOMPARE(tray.isAvailable(), told);
                time.advance(Duration(random.bounded(4000)));
            }
            while (!desktop.held.empty()) {
                if (latestHeld == 0)
                    expected = desktop.trayThere;
                desktop.answerOldest(desktop.trayThere);
                latestHeld = latestHeld >= 0 ? latestHeld - 1 : -1;
            }
            QVERIFY2(tray.isAvailable() == expected, qPrintable(QStringLiteral("run %1").arg(run)));
            QCOMPARE(changes.size(), tells);
        }
    }

    // Over generated sequences of trays coming and going at random moments: the window is wanted
    // exactly when a time without a tray lasts as long as its wait (the start's, from the start;
    // else the return wait, from the tray's leaving), at the end of that wait, once; the start
    // settles once, when a tray comes or its wait runs out; and the desktop is asked once per
    // notice, however much time passes.
    void theWindowFollowsTheWaitsOverGeneratedSequences()
    {
        const quint32 seed = 60011;
        qInfo("seed %u", seed);
        QRandomGenerator random(seed);
        for (int run = 0; run < 400; ++run) {
            VirtualScheduler time;
            FakeDesktop desktop;
            const int start = int(random.bounded(3)) - 1;
            desktop.trayThere = start == 1;
            TrayAvailability tray(answerOf(start), desktop.question(), time);
            Record record(tray, time);
            // The tray's presence over time, as the object took it: (from, there).
            QList<QPair<qint64, bool>> presence{{0, start == 1}};
            connect(&tray, &TrayAvailability::availabilityChanged, &tray,
                    [&](bool there) { presence << qMakePair(time.monotonicNow().count(), there); });
            int notices = 0;
            const int steps = int(random.bounded(1, 25));
            for (int step = 0; step < steps; ++step) {
                time.advance(Duration(random.bounded(14000)));
                const int answer = int(random.bounded(5)) - 1; // no answer, no, yes (twice as often)
                desktop.tells(tray, answerOf(std::min(answer, 1)));
                ++notices;
            }
            time.advance(1h);
            const QString where = QStringLiteral("run %1").arg(run);
            QVERIFY2(desktop.asked == notices, qPrintable(where));

            QList<qint64> standIns;
            QList<bool> atStart;
            for (qsizetype i = 0; i < presence.size(); ++i) {
                if (presence[i].second)
                    continue;
                const bool first = i == 0;
                const qint64 due = presence[i].first
                                   + (first ? TrayAvailability::startWait : TrayAvailability::returnWait).count();
                const qint64 end = i + 1 < presence.size() ? presence[i + 1].first : std::numeric_limits<qint64>::max();
                // A tray that comes at the very moment of the end is told after the wait ran out.
                if (due <= end) {
                    standIns << due;
                    atStart << first;
                }
            }
            QVERIFY2(record.standIns == standIns, qPrintable(where));
            QVERIFY2(record.atStart == atStart, qPrintable(where));
            const qint64 settles = start == 1 ? -1 : presence.size() > 1 ? std::min(presence[1].first, qint64(TrayAvailability::startWait.count()))
                                                                          : TrayAvailability::startWait.count();
            QVERIFY2(record.settled == (settles < 0 ? QList<qint64>{} : QList<qint64>{settles}), qPrintable(where));
            QVERIFY2(runsNoTimerOfItsOwn(tray), qPrintable(where));
        }
    }
};

QTEST_GUILESS_MAIN(TestTrayAvailability)
#include "tst_TrayAvailability.moc"
