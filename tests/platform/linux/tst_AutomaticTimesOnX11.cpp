// Times typed, stepped and scrolled on the Automatic tab, with real key and pointer events sent
// through the X server (xdotool) to the page shown on a private Xvfb.
#include "dailycycle/CycleOnFakeEngine.h"
#include "settingswindows/advancedsettings/ui/AutomaticSettingsView.h"
#include "settingswindows/advancedsettings/ui/AutomaticTimeField.h"
#include "support/TestSupport.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QStandardPaths>
#include <QStyleHints>
#include <QTest>

using namespace quenmira;
using Setting = AutomaticSettingsModel::Setting;

namespace {

QString g_display;

// Runs xdotool against the test's X server; false when it fails.
bool xdotool(const QStringList &args)
{
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), g_display);
    process.setProcessEnvironment(env);
    process.start(QStringLiteral("xdotool"), args);
    return process.waitForFinished(quenmira::testing::kStepTimeoutMs) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

// The page on screen and focused, over a daily cycle on a recording engine.
struct Page {
    test::CycleOnFakeEngine rig{ComfortMode::automatic};
    AutomaticSettingsView view{rig.state, [](const QUrl &) {}};

    bool show()
    {
        view.resize(760, 560);
        view.show();
        if (!QTest::qWaitForWindowExposed(&view))
            return false;
        view.activateWindow();
        return QTest::qWaitForWindowActive(&view);
    }

    int stored(Setting setting) { return view.model().minutes(setting); }
    QLineEdit *text(Setting setting) const { return view.timePicker(setting)->findChild<QLineEdit *>(); }

    // A real click on the picker's text, at the caret position `index` of what it shows.
    bool click(Setting setting, int index)
    {
        QLineEdit *edit = text(setting);
        const int before = edit->cursorPosition();
        edit->setCursorPosition(index);
        const QRect caret = edit->inputMethodQuery(Qt::ImCursorRectangle).toRect();
        edit->setCursorPosition(before);
        const QPoint at = edit->mapToGlobal(caret.center());
        // Each row opens a new page at the same place: a click there within the double-click time
        // of the last row's would reach Qt as a double click, which no user makes across windows.
        static QElapsedTimer lastClick;
        const int apart = QGuiApplication::styleHints()->mouseDoubleClickInterval() + 100;
        if (lastClick.isValid() && lastClick.elapsed() < apart)
            QTest::qWait(int(apart - lastClick.elapsed()));
        const bool clicked = xdotool({QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y()),
                                      QStringLiteral("click"), QStringLiteral("1")});
        lastClick.start();
        return clicked;
    }

    // The page's visible message, if any, that starts with prefix.
    QString message(const QString &prefix) const
    {
        for (QLabel *label : view.findChildren<QLabel *>())
            if (label->isVisible() && label->text().startsWith(prefix))
                return label->text();
        return {};
    }
};

} // namespace

class TestAutomaticTimesOnX11 : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        if (QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty())
            QSKIP("xdotool is missing (scripts/install-deps.sh installs it)");
    }

    void typedTimeLandsWhenCommitted_data()
    {
        QTest::addColumn<Setting>("setting");
        QTest::addColumn<int>("storedBedtime"); // the bedtime before typing (wake 07:00, evening 19:00)
        QTest::addColumn<int>("clickAt");       // the caret position clicked in the shown time
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("commit");    // the key that ends the typing
        QTest::addColumn<int>("stored");        // minutes stored afterwards
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("message");   // the note shown, or empty

        const QString none;
        QTest::newRow("evening start 20:00, Enter")
            << Setting::eveningStart << 1380 << 1 << "20:00" << "Return" << 1200 << "20:00" << none;
        QTest::newRow("wake time 06:30, focus moves on")
            << Setting::wakeTime << 1380 << 1 << "06:30" << "Tab" << 390 << "06:30" << none;
        QTest::newRow("wake time, hour clicked at its start")
            << Setting::wakeTime << 1380 << 0 << "06:30" << "Return" << 390 << "06:30" << none;
        QTest::newRow("wake time, minutes clicked: the whole time is replaced")
            << Setting::wakeTime << 1380 << 4 << "6:45" << "Return" << 405 << "06:45" << none;
        QTest::newRow("bedtime 22:15")
            << Setting::bedtime << 1380 << 1 << "22:15" << "Return" << 1335 << "22:15" << none;
        QTest::newRow("bedtime 18:00 refused, back to 23:00")
            << Setting::bedtime << 1380 << 1 << "18:00" << "Return" << 1380 << "23:00"
            << "Bedtime 18:00 was not saved: from bedtime (18:00) to wake time (07:00) is 13 hours; it must be "
               "5 h 30 min to 12 hours.";
        QTest::newRow("bedtime 18:00 refused, back to 22:30")
            << Setting::bedtime << 1350 << 1 << "18:00" << "Tab" << 1350 << "22:30"
            << "Bedtime 18:00 was not saved: from bedtime (18:00) to wake time (07:00) is 13 hours; it must be "
               "5 h 30 min to 12 hours.";
        QTest::newRow("evening start 06:00 refused")
            << Setting::eveningStart << 1380 << 1 << "06:00" << "Return" << 1140 << "19:00"
            << "Evening starts 06:00 was not saved: the evening start (06:00) must come after the wake time "
               "(07:00) and before bedtime (23:00).";
        QTest::newRow("effects off by 13:30 kept at noon")
            << Setting::morningCutoff << 1380 << 1 << "13:30" << "Return" << 720 << "12:00"
            << "Effects off by 13:30 was saved as 12:00, the latest it can be.";
    }

    void typedTimeLandsWhenCommitted()
    {
        QFETCH(Setting, setting);
        QFETCH(int, storedBedtime);
        QFETCH(int, clickAt);
        QFETCH(QString, typed);
        QFETCH(QString, commit);
        QFETCH(int, stored);
        QFETCH(QString, shown);
        QFETCH(QString, message);

        Page page;
        QVERIFY(page.rig.state.setAutomaticSchedule(storedBedtime, 420, 1140));
        QVERIFY(page.show());
        const int before = page.stored(setting);
        QVERIFY(page.click(setting, clickAt));
        QTRY_VERIFY(page.view.timePicker(setting)->hasFocus());

        QVERIFY(xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("30"), typed}));
        // The click selected the whole time: the field shows what was typed.
        QTRY_COMPARE(page.text(setting)->text(), typed);
        // Nothing lands while it is being typed.
        QCOMPARE(page.stored(setting), before);
        QVERIFY(page.view.row(setting)->isSelected());

        QVERIFY(xdotool({QStringLiteral("key"), commit}));
        QTRY_COMPARE(page.stored(setting), stored);
        QTRY_COMPARE(page.text(setting)->text(), shown);
        QCOMPARE(page.view.timePicker(setting)->time(), QTime(stored / 60, stored % 60));
        if (message.isEmpty()) {
            QCOMPARE(page.message(AutomaticSettingsModel::title(setting) + u' ' + typed), QString());
        } else {
            QTRY_COMPARE(page.message(message.left(20)), message);
        }
    }

    void stepsAndTheWheelLandAtOnceAndRefusalsSayWhy()
    {
        Page page;
        QVERIFY(page.show());
        QVERIFY(page.click(Setting::bedtime, 1));
        QTRY_VERIFY(page.view.timePicker(Setting::bedtime)->hasFocus());
        const QString refused = QStringLiteral("Bedtime 02:00 was not saved: from bedtime (02:00) to wake time "
                                               "(07:00) is 5 hours; it must be 5 h 30 min to 12 hours.");

        QVERIFY(xdotool({QStringLiteral("key"), QStringLiteral("Up")}));
        QTRY_COMPARE(page.stored(Setting::bedtime), 0);
        QVERIFY(xdotool({QStringLiteral("key"), QStringLiteral("Up")}));
        QTRY_COMPARE(page.stored(Setting::bedtime), 60);
        QCOMPARE(page.text(Setting::bedtime)->text(), QStringLiteral("01:00"));
        // One more hour leaves five hours of night: refused, said why, the stored time shown again.
        QVERIFY(xdotool({QStringLiteral("key"), QStringLiteral("Up")}));
        QTRY_COMPARE(page.message(QStringLiteral("Bedtime 02:00")), refused);
        QCOMPARE(page.stored(Setting::bedtime), 60);
        QCOMPARE(page.text(Setting::bedtime)->text(), QStringLiteral("01:00"));

        // The wheel steps the same section: down lands at once and the note goes.
        QVERIFY(xdotool({QStringLiteral("click"), QStringLiteral("5")}));
        QTRY_COMPARE(page.stored(Setting::bedtime), 0);
        QCOMPARE(page.text(Setting::bedtime)->text(), QStringLiteral("00:00"));
        QCOMPARE(page.message(QStringLiteral("Bedtime 02:00")), QString());
        QVERIFY(xdotool({QStringLiteral("click"), QStringLiteral("4")}));
        QVERIFY(xdotool({QStringLiteral("click"), QStringLiteral("4")}));
        QTRY_COMPARE(page.message(QStringLiteral("Bedtime 02:00")), refused);
        QCOMPARE(page.stored(Setting::bedtime), 60);
        QCOMPARE(page.text(Setting::bedtime)->text(), QStringLiteral("01:00"));
    }
};

int main(int argc, char **argv)
{
    // The page runs on an X server of its own, started before the application connects to it.
    testing::XvfbServer x{{QStringLiteral("1024x768x24")}};
    if (!x.isRunning()) {
        qCritical("%s", qPrintable(x.error()));
        return 1;
    }
    g_display = x.display();
    qputenv("DISPLAY", g_display.toLocal8Bit());
    qputenv("QT_QPA_PLATFORM", "xcb");
    QLocale::setDefault(QLocale::c()); // 24-hour times
    QApplication app(argc, argv);
    TestAutomaticTimesOnX11 test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_AutomaticTimesOnX11.moc"
