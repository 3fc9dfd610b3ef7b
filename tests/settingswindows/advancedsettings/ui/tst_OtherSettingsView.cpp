#include "core/QuenmiraState.h"
#include "core/QuenmiraStateKeys.h"
#include "dailycycle/SolarLocationController.h"
#include "display/TemporalDitheringController.h"
#include "foundation/UserDefaults.h"
#include "support/VirtualTime.h"
#include "platform/linux/DesktopEntryIndex.h"
#include "platform/linux/InstalledApplications.h"
#include "settingswindows/advancedsettings/ui/AdvancedSettingsView.h"
#include "settingswindows/advancedsettings/ui/ApplicationChooserDialog.h"
#include "settingswindows/advancedsettings/ui/OtherSettingsView.h"
#include "widgets/SettingsSymbols.h"
#include "widgets/ToggleSwitch.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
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
    LocationAuthorizationStatus authorization = LocationAuthorizationStatus::denied;
    SolarLocationController location{nullptr, [this] { return authorization; }, [] {}, [] {},
                                     [](std::function<void()>) {}};
    TemporalDitheringController dithering{false, &TemporalDitheringController::unsupportedWriter, scheduler};
    QTemporaryDir dir;
    QStringList iconRequests;
    std::function<void(bool)> pendingConfirmation;
    std::unique_ptr<AdvancedSettingsView> window;

    // dialogs: inject the chooser and the confirmation, or leave the platform's. The chooser lists
    // the desktop entries of the test's applications folder; chooseFile stands for its file chooser.
    explicit Rig(bool injectDialogs = true,
                 std::function<void(const OtherSettingsModel::ApplicationChooser &, std::function<void(const QStringList &)>)>
                     chooseFile = {})
    {
        AdvancedSettingsObjects objects;
        objects.state = &state;
        objects.solarLocationController = &location;
        objects.temporalDitheringController = &dithering;
        objects.scheduler = &scheduler;
        objects.applicationFolders = {dir.filePath(QStringLiteral("share/applications"))};
        objects.systemApplicationFolders = {dir.filePath(QStringLiteral("share/applications"))};
        objects.installedApplications = [this](std::function<void(QList<InstalledApplication>)> answer) {
            answer(InstalledApplications::read({dir.filePath(QStringLiteral("share/applications"))}, QLocale()));
        };
        objects.chooseFile = std::move(chooseFile);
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

    QString entry(const QString &relativePath, const QByteArray &name, const QByteArray &icon = {},
                  const QByteArray &more = {})
    {
        const QString path = dir.filePath(relativePath);
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly))
            qFatal("cannot write %s", qPrintable(path));
        QByteArray text = "[Desktop Entry]\nType=Application\nName=" + name + "\nExec=/bin/true\n";
        if (!icon.isEmpty())
            text += "Icon=" + icon + "\n";
        file.write(text + more);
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

QStringList rowNames(ApplicationChooserDialog *chooser)
{
    QStringList names;
    QAbstractItemModel *rows = chooser->list()->model();
    for (int row = 0; row < rows->rowCount(); ++row)
        names.append(rows->index(row, 0).data().toString());
    return names;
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

    // The production chooser lists the installed applications users launch (not those kept out of
    // menus), with their names and icons, opens with the search field focused, and is driven from
    // there by keyboard: typing narrows the list, the arrows move through it, Enter adds.
    void chooserListsInstalledApplicationsAndAddsByKeyboard()
    {
        Rig rig(false);
        rig.entry(QStringLiteral("share/applications/viewer.desktop"), "Viewer", "org.example.viewer");
        rig.entry(QStringLiteral("share/applications/kde/atlas.desktop"), "Atlas");
        rig.entry(QStringLiteral("share/applications/helper.desktop"), "Helper", {}, "NoDisplay=true\n");
        rig.entry(QStringLiteral("share/applications/gone.desktop"), "Gone", {}, "Hidden=true\n");
        rig.page().addButton()->click();
        auto *chooser = waitForTopLevel<ApplicationChooserDialog>();
        QVERIFY(chooser);
        QCOMPARE(chooser->windowTitle(), QStringLiteral("Choose Applications"));
        QCOMPARE(rowNames(chooser), (QStringList{"Atlas", "Viewer"}));
        const QModelIndex viewer = chooser->list()->model()->index(1, 0);
        QCOMPARE(viewer.data(Qt::DecorationRole).value<QIcon>().pixmap(32, 32).toImage().pixelColor(16, 16),
                 QColor(Qt::red));
        QVERIFY(!chooser->list()->model()->index(0, 0).data(Qt::DecorationRole).value<QIcon>().isNull()); // generic

        // Every control has a name for assistive tools.
        QCOMPARE(chooser->searchField()->accessibleName(), QStringLiteral("Search applications"));
        QCOMPARE(chooser->list()->accessibleName(), QStringLiteral("Installed applications"));
        for (QPushButton *button : chooser->findChildren<QPushButton *>())
            QVERIFY2(!button->text().isEmpty() || !button->accessibleName().isEmpty(), qPrintable(button->objectName()));

        QTRY_COMPARE(QApplication::focusWidget(), chooser->searchField());
        QCOMPARE(chooser->selectedPaths().size(), 1); // the first row, so that Enter adds it
        QTest::keyClick(chooser->searchField(), Qt::Key_Down);
        QCOMPARE(chooser->list()->currentIndex().row(), 1);
        QCOMPARE(chooser->selectedPaths(), QStringList{rig.dir.filePath(QStringLiteral("share/applications/viewer.desktop"))});
        QTest::keyClick(chooser->searchField(), Qt::Key_Up);
        QCOMPARE(chooser->list()->currentIndex().row(), 0);

        QTest::keyClicks(chooser->searchField(), QStringLiteral("VIE"));
        QCOMPARE(rowNames(chooser), QStringList{"Viewer"});
        QTest::keyClicks(chooser->searchField(), QStringLiteral("zz"));
        QVERIFY(rowNames(chooser).isEmpty());
        QVERIFY(chooser->placeholder()->isVisibleTo(chooser));
        QCOMPARE(chooser->placeholder()->text(), QStringLiteral("No application matches \u201cVIEzz\u201d."));
        QVERIFY(!chooser->addButton()->isEnabled());
        QTest::keyClick(chooser->searchField(), Qt::Key_Backspace);
        QTest::keyClick(chooser->searchField(), Qt::Key_Backspace);
        QVERIFY(chooser->addButton()->isEnabled());

        QPointer<ApplicationChooserDialog> open(chooser);
        QTest::keyClick(chooser->searchField(), Qt::Key_Return);
        QTRY_VERIFY(!open || !open->isVisible());
        QCOMPARE(rig.state.excludedApplications().size(), 1);
        QCOMPARE(rig.state.excludedApplications().first().bundleIdentifier(), QStringLiteral("viewer.desktop"));
        QCOMPARE(rig.page().applicationRows().size(), 1);
    }

    // Escape closes the chooser without adding anything.
    void chooserClosesWithEscape()
    {
        Rig rig(false);
        rig.entry(QStringLiteral("share/applications/viewer.desktop"), "Viewer");
        rig.page().addButton()->click();
        QPointer<ApplicationChooserDialog> chooser = waitForTopLevel<ApplicationChooserDialog>();
        QVERIFY(chooser);
        QTest::keyClick(chooser->searchField(), Qt::Key_Escape);
        QTRY_VERIFY(!chooser || !chooser->isVisible());
        QVERIFY(rig.state.excludedApplications().isEmpty());
    }

    // "Choose File…" asks the injected file chooser for a desktop entry elsewhere: a file that is not
    // one is refused in the chooser, which stays open; an application's entry is added, also one
    // marked Hidden=true, under its desktop-file ID.
    void chooseFileAddsAnEntryFromElsewhere()
    {
        std::function<void(const QStringList &)> pendingFiles;
        QList<OtherSettingsModel::ApplicationChooser> asked;
        Rig rig(false, [&](const OtherSettingsModel::ApplicationChooser &chooser, std::function<void(const QStringList &)> answer) {
            asked.append(chooser);
            pendingFiles = std::move(answer);
        });
        rig.page().addButton()->click();
        QPointer<ApplicationChooserDialog> chooser = waitForTopLevel<ApplicationChooserDialog>();
        QVERIFY(chooser);
        QVERIFY(!chooser->chooseFileButton()->accessibleDescription().isEmpty());
        chooser->chooseFileButton()->click();
        QVERIFY(pendingFiles);
        QCOMPARE(asked.last().nameFilter, QStringLiteral("Applications (*.desktop)"));

        const QString broken = rig.dir.filePath(QStringLiteral("elsewhere/broken.desktop"));
        QDir().mkpath(QFileInfo(broken).absolutePath());
        {
            QFile file(broken);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("not a desktop entry at all");
        }
        std::exchange(pendingFiles, {})({broken});
        QVERIFY(chooser && chooser->isVisible());
        QVERIFY(chooser->message()->isVisibleTo(chooser));
        QCOMPARE(chooser->message()->text(), QStringLiteral("\u201cbroken.desktop\u201d is not the desktop entry of an application."));
        QCOMPARE(chooser->message()->accessibleName(), chooser->message()->text());
        QVERIFY(rig.state.excludedApplications().isEmpty());

        const QString tray = rig.entry(QStringLiteral("elsewhere/applications/tray.desktop"), "Tray Tool", {}, "Hidden=true\n");
        chooser->chooseFileButton()->click();
        std::exchange(pendingFiles, {})({tray});
        QTRY_VERIFY(!chooser || !chooser->isVisible());
        QCOMPARE(rig.state.excludedApplications().size(), 1);
        QCOMPARE(rig.state.excludedApplications().first().bundleIdentifier(), QStringLiteral("tray.desktop"));
        QCOMPARE(rig.state.excludedApplications().first().displayName(), QStringLiteral("Tray Tool"));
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
        QCOMPARE(page.locationTitle()->text(), QStringLiteral("Location requests are on"));
    }

    // The location card says only whether location requests are on: whatever the one-time request
    // went through (a prompt, a search, a denial, a failure, a fix), it shows the switch row and the
    // status box, nothing else.
    void locationCardShowsOnlyWhetherRequestsAreOn_data()
    {
        QTest::addColumn<int>("authorization");
        QTest::addColumn<QString>("outcome");
        QTest::newRow("nothing asked") << int(LocationAuthorizationStatus::authorizedWhenInUse) << "";
        QTest::newRow("asking") << int(LocationAuthorizationStatus::notDetermined) << "request";
        QTest::newRow("locating") << int(LocationAuthorizationStatus::authorizedWhenInUse) << "request";
        QTest::newRow("found") << int(LocationAuthorizationStatus::authorizedWhenInUse) << "fix";
        QTest::newRow("denied") << int(LocationAuthorizationStatus::denied) << "request";
        QTest::newRow("failed") << int(LocationAuthorizationStatus::authorizedWhenInUse) << "unknown";
    }
    void locationCardShowsOnlyWhetherRequestsAreOn()
    {
        QFETCH(int, authorization);
        QFETCH(QString, outcome);
        Rig rig;
        rig.authorization = LocationAuthorizationStatus(authorization);
        OtherSettingsView &page = rig.page();
        if (!outcome.isEmpty()) {
            page.locationSwitch()->click(); // off
            page.locationSwitch()->click(); // on again: one request
        }
        if (outcome == QLatin1String("fix"))
            rig.location.locationManagerDidUpdateLocations({{52.5, 13.4}});
        else if (outcome == QLatin1String("unknown"))
            rig.location.locationManagerDidFail(LocationError::locationUnknown);
        QVERIFY(rig.location.requestsEnabled());
        QCoreApplication::processEvents();

        // The smallest widget that holds both the switch and the status box: the card's content.
        QWidget *card = page.locationSwitch()->parentWidget();
        while (card && !card->isAncestorOf(page.locationTitle()))
            card = card->parentWidget();
        QVERIFY(card);
        QStringList shown;
        for (QLabel *label : card->findChildren<QLabel *>())
            if (label->isVisibleTo(&page) && !label->text().isEmpty())
                shown << label->text();
        shown.sort();
        QStringList expected{QStringLiteral("Use location for local sunlight"),
                             QStringLiteral("Keeps sunrise and sunset current when you travel."),
                             QStringLiteral("Location requests are on"), page.locationBody()->text()};
        expected.sort();
        QCOMPARE(shown, expected);
        QVERIFY(page.locationBody()->text().startsWith(QStringLiteral("Quenmira may request one location")));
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
