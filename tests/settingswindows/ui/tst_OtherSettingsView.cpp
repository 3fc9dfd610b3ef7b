#include "core/QuenmiraState.h"
#include "core/QuenmiraStateKeys.h"
#include "dailycycle/SolarLocationController.h"
#include "display/TemporalDitheringController.h"
#include "foundation/UserDefaults.h"
#include "foundation/VirtualTime.h"
#include "platform/linux/DesktopEntryIndex.h"
#include "settingswindows/ui/AdvancedSettingsView.h"
#include "settingswindows/ui/OtherSettingsView.h"
#include "widgets/SettingsSymbols.h"
#include "widgets/ToggleSwitch.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <memory>

using namespace quenmira;

namespace {

// The Advanced Settings window on the Other tab, over a real store, an unsupported dithering
// controller and a location controller that answers nothing; icons are looked up by name in a
// table so that the test sees which entry asked for which icon.
struct Rig {
    UserDefaults defaults;
    QuenmiraState state{&defaults};
    VirtualScheduler scheduler;
    SolarLocationController location{nullptr, [] { return LocationAuthorizationStatus::denied; }, [] {}, [] {},
                                     [](std::function<void()>) {}};
    TemporalDitheringController dithering{false, &TemporalDitheringController::unsupportedWriter, scheduler};
    QTemporaryDir dir;
    QStringList iconRequests;
    std::function<void(bool)> pendingConfirmation;
    std::unique_ptr<AdvancedSettingsView> window;

    // dialogs: inject the chooser and the confirmation, or leave the platform's.
    explicit Rig(bool injectDialogs = true)
    {
        AdvancedSettingsObjects objects;
        objects.state = &state;
        objects.solarLocationController = &location;
        objects.temporalDitheringController = &dithering;
        objects.scheduler = &scheduler;
        objects.applicationFolders = {dir.filePath(QStringLiteral("share/applications"))};
        objects.systemApplicationFolders = {dir.filePath(QStringLiteral("share/applications"))};
        objects.applicationIcon = [this](const std::optional<QString> &name) {
            iconRequests.append(name.value_or(QStringLiteral("<none>")));
            if (name == QStringLiteral("org.example.viewer")) {
                QPixmap red(32, 32);
                red.fill(Qt::red);
                return QIcon(red);
            }
            return QIcon();
        };
        if (injectDialogs) {
            objects.confirm = [this](const OtherSettingsModel::Confirmation &, std::function<void(bool)> answer) {
                pendingConfirmation = std::move(answer);
            };
        }
        QDir().mkpath(dir.filePath(QStringLiteral("share/applications")));
        window = std::make_unique<AdvancedSettingsView>(objects);
        window->select(AdvancedSettingsSection::other);
        window->show();
    }
    OtherSettingsView &page() { return *qobject_cast<OtherSettingsView *>(window->currentPage()); }

    QString entry(const QString &relativePath, const QByteArray &name, const QByteArray &icon = {})
    {
        const QString path = dir.filePath(relativePath);
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly))
            qFatal("cannot write %s", qPrintable(path));
        QByteArray text = "[Desktop Entry]\nType=Application\nName=" + name + "\nExec=/bin/true\n";
        if (!icon.isEmpty())
            text += "Icon=" + icon + "\n";
        file.write(text);
        return path;
    }
};

template <typename T>
T *waitForTopLevel()
{
    T *found = nullptr;
    (void)QTest::qWaitFor([&found] {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *t = qobject_cast<T *>(w); t && t->isVisible())
                found = t;
        return found != nullptr;
    });
    return found;
}

} // namespace

class TestOtherSettingsView : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Two entries, one without an icon: two rows in name order with their icons (the generic one
    // for the entry without), the count, a row's remove button, and the empty box at the end.
    void listShowsAndRemovesApplications()
    {
        Rig rig;
        OtherSettingsView &page = rig.page();
        QVERIFY(page.emptyListLabel()->isVisible());
        QCOMPARE(page.emptyListLabel()->text(), QStringLiteral("No applications are excluded."));
        QCOMPARE(page.countLabel()->text(), QStringLiteral("0 excluded applications"));

        rig.state.addExcludedApplications(
            {rig.entry(QStringLiteral("share/applications/viewer.desktop"), "Viewer", "org.example.viewer"),
             rig.entry(QStringLiteral("share/applications/kde/atlas.desktop"), "Atlas")});
        QCOMPARE(page.applicationRows().size(), 2);
        QVERIFY(!page.emptyListLabel()->isVisible());
        QCOMPARE(page.applicationRows().at(0)->nameLabel()->text(), QStringLiteral("Atlas"));
        QCOMPARE(page.applicationRows().at(1)->nameLabel()->text(), QStringLiteral("Viewer"));
        QCOMPARE(rig.iconRequests, (QStringList{"<none>", "org.example.viewer"}));
        QCOMPARE(page.countLabel()->text(), QStringLiteral("2 excluded applications"));
        // Both rows show an icon: the entry's own, and the generic one.
        for (ExcludedApplicationRow *row : page.applicationRows()) {
            auto *icon = row->findChild<QLabel *>();
            QVERIFY(!icon->pixmap().isNull());
        }
        QCOMPARE(page.applicationRows().at(1)->findChild<QLabel *>()->pixmap().toImage().pixelColor(16, 16),
                 QColor(Qt::red));

        QToolButton *remove = page.applicationRows().at(1)->removeButton();
        QCOMPARE(remove->accessibleName(), QStringLiteral("Remove Viewer"));
        QVERIFY(remove->focusPolicy() & Qt::TabFocus);
        remove->click();
        QCOMPARE(page.applicationRows().size(), 1);
        QCOMPARE(page.countLabel()->text(), QStringLiteral("1 excluded application"));
        QCOMPARE(rig.state.excludedApplications().first().bundleIdentifier(), QStringLiteral("kde-atlas.desktop"));
        page.applicationRows().at(0)->removeButton()->click();
        QVERIFY(page.applicationRows().isEmpty());
        QVERIFY(page.emptyListLabel()->isVisible());
    }

    // The production chooser: Qt's own dialog, opened in the applications folder and filtering
    // desktop entries; what it returns is added. A broken file chosen there is refused with a message.
    void chooserAddsTheChosenEntries()
    {
        Rig rig(false);
        const QString viewer = rig.entry(QStringLiteral("share/applications/viewer.desktop"), "Viewer");
        rig.page().addButton()->click();
        auto *dialog = waitForTopLevel<QFileDialog>();
        QVERIFY(dialog);
        QVERIFY(dialog->testOption(QFileDialog::DontUseNativeDialog));
        QCOMPARE(QDir(dialog->directory()).absolutePath(), QDir(rig.dir.filePath(QStringLiteral("share/applications"))).absolutePath());
        QCOMPARE(dialog->nameFilters(), QStringList{"Applications (*.desktop)"});
        QCOMPARE(dialog->fileMode(), QFileDialog::ExistingFiles);
        QCOMPARE(dialog->windowTitle(), QStringLiteral("Choose Applications"));
        dialog->selectFile(viewer);
        QMetaObject::invokeMethod(dialog, "accept");
        QCOMPARE(rig.page().applicationRows().size(), 1);

        const QString broken = rig.dir.filePath(QStringLiteral("share/applications/broken.desktop"));
        {
            QFile file(broken);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("not a desktop entry at all");
        }
        rig.page().addButton()->click();
        dialog = waitForTopLevel<QFileDialog>();
        QVERIFY(dialog);
        dialog->selectFile(broken);
        QMetaObject::invokeMethod(dialog, "accept");
        auto *message = waitForTopLevel<QMessageBox>();
        QVERIFY(message);
        QVERIFY(message->informativeText().contains(QStringLiteral("\u201cbroken.desktop\u201d")));
        message->accept();
        QCOMPARE(rig.page().applicationRows().size(), 1);
    }

    // Flipping the LUT switch off asks first: the switch stays on until the answer, which alone
    // switches to force reassertion; the note then warns.
    void lutSwitchWaitsForTheConfirmation()
    {
        Rig rig;
        OtherSettingsView &page = rig.page();
        QVERIFY(page.cooperativeSwitch()->isChecked());
        page.cooperativeSwitch()->setFocus();
        QTest::keyClick(page.cooperativeSwitch(), Qt::Key_Space);
        QVERIFY(rig.pendingConfirmation);
        QVERIFY(page.cooperativeSwitch()->isChecked());
        QCOMPARE(rig.state.displayLUTOwnershipMode(), DisplayLUTOwnershipMode::cooperative);

        std::exchange(rig.pendingConfirmation, {})(true);
        QVERIFY(!page.cooperativeSwitch()->isChecked());
        QCOMPARE(page.lutNote()->text(), QStringLiteral("Force reassertion may overwrite another app\u2019s LUT and cause a write-war."));
        QCOMPARE(page.lutNoteSymbol()->kind(), SettingsSymbols::Kind::warning);

        page.cooperativeSwitch()->click();
        QVERIFY(!rig.pendingConfirmation);
        QVERIFY(page.cooperativeSwitch()->isChecked());
        QCOMPARE(rig.state.displayLUTOwnershipMode(), DisplayLUTOwnershipMode::cooperative);
    }

    // The production confirmation: a message box whose cancel button (also Escape) keeps
    // cooperative ownership and whose destructive button switches.
    void platformConfirmationAnswers()
    {
        Rig rig(false);
        rig.page().cooperativeSwitch()->click();
        auto *box = waitForTopLevel<QMessageBox>();
        QVERIFY(box);
        QCOMPARE(box->text(), QStringLiteral("Use force reassertion?"));
        QTest::keyClick(box, Qt::Key_Escape);
        QTRY_VERIFY(!box->isVisible());
        QCOMPARE(rig.state.displayLUTOwnershipMode(), DisplayLUTOwnershipMode::cooperative);
        QVERIFY(rig.page().cooperativeSwitch()->isChecked());

        rig.page().cooperativeSwitch()->click();
        box = waitForTopLevel<QMessageBox>();
        QVERIFY(box);
        QAbstractButton *use = nullptr;
        for (QAbstractButton *b : box->buttons())
            if (b->text() == QStringLiteral("Use Force Reassertion"))
                use = b;
        QVERIFY(use);
        use->click();
        QCOMPARE(rig.state.displayLUTOwnershipMode(), DisplayLUTOwnershipMode::forceReassertion);

        // Leaving the tab while the question is up takes the question away unanswered.
        rig.page().cooperativeSwitch()->click(); // back to cooperative, no question
        QCOMPARE(rig.state.displayLUTOwnershipMode(), DisplayLUTOwnershipMode::cooperative);
        rig.page().cooperativeSwitch()->click();
        QPointer<QMessageBox> open = waitForTopLevel<QMessageBox>();
        QVERIFY(open);
        rig.window->select(AdvancedSettingsSection::diagnostics);
        QVERIFY(!open);
        QCOMPARE(rig.state.displayLUTOwnershipMode(), DisplayLUTOwnershipMode::cooperative);
    }

    // Linux has no dithering switch: the toggle is disabled and says why, unless the switch-off was
    // stored, in which case it can be turned off.
    void ditheringSwitchExplainsItself()
    {
        Rig rig;
        OtherSettingsView &page = rig.page();
        QVERIFY(!page.ditheringSwitch()->isEnabled());
        QVERIFY(page.ditheringStatus()->isVisible());
        QCOMPARE(page.ditheringStatusText()->text(), OtherSettingsModel::ditheringStatus(TemporalDitheringStatus::unsupported())->text);

        rig.state.setDisablesTemporalDithering(true);
        QVERIFY(page.ditheringSwitch()->isEnabled());
        QVERIFY(page.ditheringSwitch()->isChecked());
        page.ditheringSwitch()->click();
        QVERIFY(!rig.state.disablesTemporalDithering());
        QVERIFY(!page.ditheringSwitch()->isEnabled());
    }

    // The location box follows the store, whoever changes it.
    void locationBoxFollowsTheStore()
    {
        Rig rig;
        OtherSettingsView &page = rig.page();
        QVERIFY(page.locationSwitch()->isChecked());
        QCOMPARE(page.locationTitle()->text(), QStringLiteral("Location requests are on"));
        rig.state.setUsesLocationForLocalSunlight(false);
        QVERIFY(!page.locationSwitch()->isChecked());
        QCOMPARE(page.locationTitle()->text(), QStringLiteral("Location requests are off"));
        page.locationSwitch()->click();
        QVERIFY(rig.state.usesLocationForLocalSunlight());
        QVERIFY(rig.location.requestsEnabled());
    }

    // An excluded entry carries the desktop-file ID under which the frontmost-application index
    // reports the same entry, also for an entry in a sub-folder.
    void excludedIdentityIsTheOneSuppressionSees()
    {
        Rig rig;
        const QString root = rig.dir.filePath(QStringLiteral("share/applications"));
        for (const QString &relative : {QStringLiteral("viewer.desktop"), QStringLiteral("kde/atlas.desktop"),
                                        QStringLiteral("vendor/tools/org.example.Meter.desktop")}) {
            const QString path = rig.entry(QStringLiteral("share/applications/") + relative, "Some App");
            const auto excluded = ExcludedApplication::fromDesktopEntry(path);
            QVERIFY(excluded);
            DesktopEntryIndex index({root});
            const auto indexed = index.entryForId(excluded->bundleIdentifier());
            QVERIFY2(indexed, qPrintable(excluded->bundleIdentifier()));
            QCOMPARE(indexed->path, path);
        }
    }
};

QTEST_MAIN(TestOtherSettingsView)
#include "tst_OtherSettingsView.moc"
