// Whether there is a tray is asked of the desktop only when it says its trays changed, and followed
// by the answers: no answer (a session bus that hangs) is not "no tray", and an answer to an
// earlier question that comes after a later one was asked is old news. The desktop is a fake whose
// answers come now, on a later turn or never.

#include "app/TrayAvailability.h"

#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTest>

#include <deque>
#include <memory>
#include <optional>
#include <vector>

using namespace quenmira;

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
};

} // namespace

class TestTrayAvailability : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Only a change the desktop tells of makes a question: the answer at start stands until then,
    // and each notice asks once.
    void asksOnlyWhenTheDesktopSaysItsTraysChanged_data()
    {
        QTest::addColumn<bool>("atStart");
        QTest::newRow("a tray at start") << true;
        QTest::newRow("none at start") << false;
    }
    void asksOnlyWhenTheDesktopSaysItsTraysChanged()
    {
        QFETCH(bool, atStart);
        FakeDesktop desktop;
        desktop.trayThere = atStart;
        TrayAvailability tray(atStart, desktop.question());
        QSignalSpy changes(&tray, &TrayAvailability::availabilityChanged);
        QCOMPARE(tray.isAvailable(), atStart);
        QCOMPARE(desktop.asked, 0);

        desktop.trayThere = !atStart;
        tray.desktopChanged();
        QCOMPARE(desktop.asked, 1);
        QCOMPARE(tray.isAvailable(), !atStart);
        QCOMPARE(changes.size(), 1);
        QCOMPARE(changes.last().first().toBool(), !atStart);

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
        QCOMPARE(desktop.asked, 3);
    }

    void unansweredAndLateAnswersChangeNothing()
    {
        FakeDesktop desktop;
        desktop.answerAtOnce = false;
        auto tray = std::make_unique<TrayAvailability>(true, desktop.question());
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

        // An answer that comes after the object has gone reaches nothing.
        tray->desktopChanged();
        tray.reset();
        desktop.answerOldest(true);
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
            FakeDesktop desktop;
            const bool atStart = random.bounded(2);
            desktop.trayThere = atStart;
            TrayAvailability tray(atStart, desktop.question());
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
};

QTEST_GUILESS_MAIN(TestTrayAvailability)
#include "tst_TrayAvailability.moc"
