// The keys every window answers: Ctrl+W closes it, Ctrl+Q quits, Ctrl+, opens the Daily Cycle
// window, whichever of its widgets has the focus; Escape closes dialogs and sheets only.

#include "widgets/WindowShortcuts.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include <memory>

using namespace quenmira;

namespace {

// A window that tells its user's close from the program's.
class ClosableByUser : public QWidget, public UserClosableWindow
{
public:
    void closeAsUser() override
    {
        ++userCloses;
        close();
    }
    int userCloses = 0;
};

enum class Kind { window, dialog, userClosable };

std::unique_ptr<QWidget> makeWindow(Kind kind)
{
    std::unique_ptr<QWidget> window;
    switch (kind) {
    case Kind::window: window = std::make_unique<QWidget>(); break;
    case Kind::dialog: window = std::make_unique<QDialog>(); break;
    case Kind::userClosable: window = std::make_unique<ClosableByUser>(); break;
    }
    // The keys reach the window from the widget with the focus, a text field here.
    auto *field = new QLineEdit(window.get());
    field->setObjectName(QStringLiteral("field"));
    (new QVBoxLayout(window.get()))->addWidget(field);
    return window;
}

// Shows the window active, with the focus in its text field.
bool showActive(QWidget *window)
{
    window->show();
    window->activateWindow();
    if (!QTest::qWaitForWindowActive(window))
        return false;
    window->findChild<QLineEdit *>(QStringLiteral("field"))->setFocus();
    return true;
}

} // namespace

Q_DECLARE_METATYPE(Kind)

class TestWindowShortcuts : public QObject
{
    Q_OBJECT

private:
    int quits = 0;
    int dailyCycles = 0;
    std::unique_ptr<ApplicationWindowShortcuts> shortcuts;

private Q_SLOTS:
    void init()
    {
        quits = 0;
        dailyCycles = 0;
        shortcuts = std::make_unique<ApplicationWindowShortcuts>(
            WindowShortcuts::Actions{[this] { ++quits; }, [this] { ++dailyCycles; }});
    }
    void cleanup() { shortcuts.reset(); }

    void everyWindowAnswersTheKeys_data()
    {
        QTest::addColumn<Kind>("kind");
        QTest::addColumn<QKeyCombination>("key");
        QTest::addColumn<bool>("closes");
        QTest::addColumn<int>("quit");
        QTest::addColumn<int>("dailyCycle");
        const QKeyCombination ctrlW(Qt::ControlModifier, Qt::Key_W);
        const QKeyCombination ctrlQ(Qt::ControlModifier, Qt::Key_Q);
        const QKeyCombination ctrlComma(Qt::ControlModifier, Qt::Key_Comma);
        const QKeyCombination escape(Qt::NoModifier, Qt::Key_Escape);
        QTest::newRow("window, Ctrl+W closes it") << Kind::window << ctrlW << true << 0 << 0;
        QTest::newRow("window, Ctrl+Q quits") << Kind::window << ctrlQ << false << 1 << 0;
        QTest::newRow("window, Ctrl+, opens the Daily Cycle") << Kind::window << ctrlComma << false << 0 << 1;
        QTest::newRow("window, Escape leaves it open") << Kind::window << escape << false << 0 << 0;
        QTest::newRow("dialog, Escape closes it") << Kind::dialog << escape << true << 0 << 0;
        QTest::newRow("dialog, Ctrl+W closes it") << Kind::dialog << ctrlW << true << 0 << 0;
        QTest::newRow("dialog, Ctrl+Q quits") << Kind::dialog << ctrlQ << false << 1 << 0;
        QTest::newRow("user-closable window, Ctrl+W") << Kind::userClosable << ctrlW << true << 0 << 0;
    }
    void everyWindowAnswersTheKeys()
    {
        QFETCH(Kind, kind);
        QFETCH(QKeyCombination, key);
        QFETCH(bool, closes);
        QFETCH(int, quit);
        QFETCH(int, dailyCycle);
        const std::unique_ptr<QWidget> window = makeWindow(kind);
        QVERIFY(showActive(window.get()));
        QVERIFY(WindowShortcuts::isInstalled(window.get()));
        QTest::keyClick(QApplication::focusWidget(), key.key(), key.keyboardModifiers());
        QCOMPARE(!window->isVisible(), closes);
        QCOMPARE(quits, quit);
        QCOMPARE(dailyCycles, dailyCycle);
        if (kind == Kind::dialog && closes)
            QCOMPARE(static_cast<QDialog *>(window.get())->result(), int(QDialog::Rejected));
        if (kind == Kind::userClosable)
            QCOMPARE(static_cast<ClosableByUser *>(window.get())->userCloses, closes ? 1 : 0);
    }

    // A sheet over a window: Escape and Ctrl+W close the sheet alone, Ctrl+Q quits from it too.
    void aSheetClosesAloneAndQuitsFromItToo()
    {
        const std::unique_ptr<QWidget> window = makeWindow(Kind::window);
        QVERIFY(showActive(window.get()));
        for (const QKeyCombination key : {QKeyCombination(Qt::Key_Escape), QKeyCombination(Qt::ControlModifier, Qt::Key_W)}) {
            QPointer<QDialog> sheet = new QDialog(window.get());
            sheet->setWindowModality(Qt::WindowModal);
            sheet->setAttribute(Qt::WA_DeleteOnClose);
            auto *field = new QLineEdit(sheet);
            (new QVBoxLayout(sheet))->addWidget(field);
            sheet->open();
            sheet->activateWindow();
            QTRY_COMPARE(QApplication::activeWindow(), sheet.data());
            field->setFocus();
            QCOMPARE(QApplication::focusWidget(), field);
            QTest::keyClick(field, key.key(), key.keyboardModifiers());
            QTRY_VERIFY(!sheet);
            QVERIFY(window->isVisible());
        }
        auto *sheet = new QDialog(window.get());
        sheet->setWindowModality(Qt::WindowModal);
        sheet->open();
        sheet->activateWindow();
        QTRY_COMPARE(QApplication::activeWindow(), sheet);
        QTest::keyClick(sheet, Qt::Key_Q, Qt::ControlModifier);
        QCOMPARE(quits, 1);
    }

    // A message box closes on Escape when it has a way out, and answers Ctrl+Q like any window.
    void aMessageBoxClosesOnEscapeAndQuits()
    {
        QMessageBox box(QMessageBox::Warning, QStringLiteral("Remove?"), QStringLiteral("Remove?"), QMessageBox::NoButton);
        box.addButton(QStringLiteral("Remove"), QMessageBox::DestructiveRole);
        box.addButton(QMessageBox::Cancel);
        box.show();
        QVERIFY(QTest::qWaitForWindowActive(&box));
        QTest::keyClick(&box, Qt::Key_Q, Qt::ControlModifier);
        QCOMPARE(quits, 1);
        QTest::keyClick(&box, Qt::Key_Escape);
        QVERIFY(!box.isVisible());
        QCOMPARE(box.result(), int(QMessageBox::Cancel));
    }

    // The keys come to windows as they are first shown, and to those already open when the
    // application starts giving them; menus and pop-ups keep their own keys.
    void windowsGetTheKeysWhenShownAndPopUpsDoNot()
    {
        shortcuts.reset();
        QWidget early;
        early.show();
        QWidget hidden;
        QVERIFY(!WindowShortcuts::isInstalled(&early));
        shortcuts = std::make_unique<ApplicationWindowShortcuts>(WindowShortcuts::Actions{[this] { ++quits; }, {}});
        QVERIFY(WindowShortcuts::isInstalled(&early));
        QVERIFY(!WindowShortcuts::isInstalled(&hidden));
        hidden.show();
        QVERIFY(WindowShortcuts::isInstalled(&hidden));
        QMenu menu;
        menu.addAction(QStringLiteral("Quit Quenmira"));
        menu.popup(QPoint(10, 10));
        QVERIFY(QTest::qWaitForWindowExposed(&menu));
        QVERIFY(!WindowShortcuts::isInstalled(&menu));
        menu.close();
        // Installed once: a window shown again has one set of keys, not two (which would cancel
        // each other out as ambiguous).
        hidden.hide();
        hidden.show();
        hidden.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&hidden));
        QTest::keyClick(&hidden, Qt::Key_Q, Qt::ControlModifier);
        QCOMPARE(quits, 1);
    }
};

QTEST_MAIN(TestWindowShortcuts)
#include "tst_WindowShortcuts.moc"
