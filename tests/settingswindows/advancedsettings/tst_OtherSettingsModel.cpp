#include "settingswindows/advancedsettings/OtherSettingsModel.h"

#include "core/QuenmiraState.h"
#include "core/QuenmiraStateKeys.h"
#include "dailycycle/SolarLocationController.h"
#include "foundation/UserDefaults.h"
#include "support/VirtualTime.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace quenmira;
using Model = OtherSettingsModel;

namespace {

namespace keys = StateKeys;

// The real store on in-memory settings, a location controller whose requests are logged, a
// dithering controller on a recording writer, and dialogs answered by the test.
struct Rig {
    UserDefaults defaults;
    QuenmiraState state{&defaults};
    VirtualScheduler scheduler;
    QStringList log; // what reached the store and the controllers, in order
    std::unique_ptr<SolarLocationController> location;
    std::unique_ptr<TemporalDitheringController> dithering;
    QList<bool> ditheringWrites; // dithering enabled, per write
    TemporalDitheringWriteResult writeResult = TemporalDitheringWriteResult::applied(2);

    // Dialogs: the last question and the callbacks still waiting for an answer.
    QList<Model::Confirmation> confirmations;
    std::function<void(bool)> pendingConfirmation;
    QList<Model::ApplicationChooser> choosers;
    std::function<void(const QStringList &)> pendingChoice;
    QList<std::pair<QString, QString>> messages;

    QTemporaryDir dir;
    std::unique_ptr<Model> model;

    explicit Rig(bool ditheringSupported = false)
    {
        location = std::make_unique<SolarLocationController>(
            nullptr, [] { return LocationAuthorizationStatus::authorizedWhenInUse; },
            [this] { log.append(QStringLiteral("authorization requested")); },
            [this] { log.append(QStringLiteral("location requested")); }, [](std::function<void()>) {});
        QObject::connect(&state, &QuenmiraState::usesLocationForLocalSunlightChanged, [this](bool on) {
            log.append(QStringLiteral("store %1").arg(on ? "on" : "off"));
        });
        QObject::connect(location.get(), &SolarLocationController::statusChanged, [this](const SolarLocationRequestStatus &s) {
            log.append(QStringLiteral("status %1 (requests %2)")
                           .arg(s == SolarLocationRequestStatus::idle() ? "idle" : "locating")
                           .arg(location->requestsEnabled() ? "on" : "off"));
        });
        dithering = std::make_unique<TemporalDitheringController>(
            ditheringSupported,
            [this](bool enabled) {
                ditheringWrites.append(enabled);
                return writeResult;
            },
            scheduler);

        Model::Services services;
        services.confirm = [this](const Model::Confirmation &c, std::function<void(bool)> answer) {
            confirmations.append(c);
            pendingConfirmation = std::move(answer);
        };
        services.chooseApplications = [this](const Model::ApplicationChooser &c,
                                             std::function<void(const QStringList &)> answer) {
            choosers.append(c);
            pendingChoice = std::move(answer);
        };
        services.showMessage = [this](const QString &title, const QString &text) { messages.append({title, text}); };
        services.applicationFolders = {dir.filePath(QStringLiteral("home/applications")),
                                       dir.filePath(QStringLiteral("usr/share/applications"))};
        services.systemApplicationFolders = {dir.filePath(QStringLiteral("usr/local/share/applications")),
                                             dir.filePath(QStringLiteral("usr/share/applications"))};
        services.locale = QLocale::c();
        model = std::make_unique<Model>(state, location.get(), dithering.get(), services);
    }

    // Writes a file below the temporary folder and returns its path.
    QString write(const QString &relativePath, const QByteArray &content)
    {
        const QString path = dir.filePath(relativePath);
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly))
            qFatal("cannot write %s", qPrintable(path));
        file.write(content);
        return path;
    }
    QString entry(const QString &relativePath, const QByteArray &name, const QByteArray &icon = {})
    {
        QByteArray text = "[Desktop Entry]\nType=Application\nName=" + name + "\nExec=true\n";
        if (!icon.isEmpty())
            text += "Icon=" + icon + "\n";
        return write(relativePath, text);
    }
    // Presses "Add Application…" and answers the chooser with paths.
    void choose(const QStringList &paths)
    {
        model->chooseApplications();
        QVERIFY(pendingChoice);
        auto answer = std::exchange(pendingChoice, {});
        answer(paths);
    }
};

QStringList names(const QList<ExcludedApplication> &list)
{
    QStringList out;
    for (const auto &a : list)
        out.append(a.displayName());
    return out;
}

} // namespace

class TestOtherSettingsModel : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Turning location on writes the store, enables the controller's requests and only then asks
    // for one location (a request made while requests are off would be dropped); turning it off
    // writes the store and disables requests, with no request.
    void locationSwitchEnablesRequestsBeforeAskingOnce()
    {
        Rig rig;
        rig.model->setUsesLocation(false);
        QCOMPARE(rig.log, (QStringList{"store off", "status idle (requests off)"}));
        QCOMPARE(rig.defaults.boolValue(keys::solarRequestsEnabled).value_or(true), false);
        QVERIFY(!rig.model->usesLocation());
        QCOMPARE(rig.model->locationStatusTitle(), QStringLiteral("Location requests are off"));

        rig.log.clear();
        rig.model->setUsesLocation(true);
        QCOMPARE(rig.log, (QStringList{"store on", "status idle (requests on)", "status locating (requests on)",
                                       "location requested"}));
        QCOMPARE(rig.model->locationStatusTitle(), QStringLiteral("Location requests are on"));
        QVERIFY(rig.model->locationStatusBody().startsWith(QStringLiteral("Quenmira may request one location")));

        // Writing the stored value again still tells the controller (the store writes nothing).
        rig.log.clear();
        rig.location->locationManagerDidUpdateLocations({{52.5, 13.4}});
        rig.log.clear();
        rig.model->setUsesLocation(true);
        QCOMPARE(rig.log, (QStringList{"status locating (requests on)", "location requested"}));
    }

    // Turning cooperative ownership off asks first and changes nothing while asking; cancelling
    // keeps everything; confirming stores force reassertion; turning it on again needs no question.
    void forceReassertionNeedsConfirmation()
    {
        Rig rig;
        QSignalSpy modes(&rig.state, &QuenmiraState::displayLUTOwnershipModeChanged);
        QVERIFY(rig.model->isCooperativeLUT());
        QCOMPARE(rig.model->lutNote().symbol, Model::Symbol::check);

        rig.model->setCooperativeLUT(false);
        QVERIFY(rig.model->isConfirmingForceReassertion());
        QVERIFY(rig.model->isCooperativeLUT()); // the switch still reads on
        QCOMPARE(rig.confirmations, QList<Model::Confirmation>{Model::forceReassertionConfirmation()});
        QCOMPARE(rig.confirmations.first().title, QStringLiteral("Use force reassertion?"));
        QVERIFY(!rig.defaults.contains(keys::lutOwnershipMode));
        // A second flip while the question is up asks nothing more.
        rig.model->setCooperativeLUT(false);
        QCOMPARE(rig.confirmations.size(), 1);

        std::exchange(rig.pendingConfirmation, {})(false); // "Keep Cooperative"
        QVERIFY(!rig.model->isConfirmingForceReassertion());
        QVERIFY(rig.model->isCooperativeLUT());
        QCOMPARE(modes.size(), 0);
        QVERIFY(!rig.defaults.contains(keys::lutOwnershipMode));

        rig.model->setCooperativeLUT(false);
        std::exchange(rig.pendingConfirmation, {})(true); // "Use Force Reassertion"
        QVERIFY(!rig.model->isConfirmingForceReassertion());
        QCOMPARE(rig.state.displayLUTOwnershipMode(), DisplayLUTOwnershipMode::forceReassertion);
        QCOMPARE(rig.defaults.stringValue(keys::lutOwnershipMode), QStringLiteral("forceReassertion"));
        const Model::StatusLine warning = rig.model->lutNote();
        QCOMPARE(warning.symbol, Model::Symbol::warning);
        QVERIFY(warning.isWarning);
        QCOMPARE(warning.text, QStringLiteral("Force reassertion may overwrite another app\u2019s LUT and cause a write-war."));

        rig.model->setCooperativeLUT(true);
        QCOMPARE(rig.state.displayLUTOwnershipMode(), DisplayLUTOwnershipMode::cooperative);
        QCOMPARE(rig.defaults.stringValue(keys::lutOwnershipMode), QStringLiteral("cooperative"));
        QCOMPARE(rig.confirmations.size(), 2);
        QCOMPARE(modes.size(), 2);
    }

    // An answer that arrives after the page went away changes nothing.
    void lateConfirmationAfterThePageIsGoneIsIgnored()
    {
        Rig rig;
        rig.model->setCooperativeLUT(false);
        rig.model.reset();
        std::exchange(rig.pendingConfirmation, {})(true);
        QCOMPARE(rig.state.displayLUTOwnershipMode(), DisplayLUTOwnershipMode::cooperative);
    }

    // Without switchable dithering the switch can only be turned off once on; the status line
    // explains why. On supported hardware the switch writes the store, then the hardware.
    void ditheringSwitchStates()
    {
        {
            Rig rig(false);
            QVERIFY(!rig.model->isDitheringSwitchEnabled());
            QVERIFY(rig.model->ditheringStatus());
            QVERIFY(rig.model->ditheringStatus()->text.contains(QStringLiteral("Linux")));
            QCOMPARE(rig.model->ditheringStatus()->symbol, Model::Symbol::info);

            // A choice stored earlier (e.g. on another machine) can still be undone.
            rig.state.setDisablesTemporalDithering(true);
            QVERIFY(rig.model->isDitheringSwitchEnabled());
            rig.model->setDisablesTemporalDithering(false);
            QVERIFY(!rig.model->isDitheringSwitchEnabled());
            QCOMPARE(rig.defaults.boolValue(keys::temporalDitheringDisabled), false);
            QVERIFY(rig.ditheringWrites.isEmpty()); // unsupported: nothing is written
        }
        {
            Rig rig(true);
            QVERIFY(rig.model->isDitheringSwitchEnabled());
            QVERIFY(!rig.model->ditheringStatus()); // idle
            // A pending re-apply is cancelled before the new choice is written.
            rig.dithering->scheduleReapplyIfNeeded(true, std::chrono::seconds(1));
            QVERIFY(rig.dithering->hasPendingReapply());
            rig.model->setDisablesTemporalDithering(true);
            QVERIFY(!rig.dithering->hasPendingReapply());
            QCOMPARE(rig.ditheringWrites, QList<bool>{false});
            QCOMPARE(rig.defaults.boolValue(keys::temporalDitheringDisabled), true);
            QVERIFY(!rig.model->ditheringStatus()); // applied

            rig.writeResult = TemporalDitheringWriteResult::failed();
            rig.model->setDisablesTemporalDithering(false);
            QCOMPARE(rig.model->ditheringStatus()->symbol, Model::Symbol::warning);
            QVERIFY(rig.model->ditheringStatus()->isWarning);
            rig.writeResult = TemporalDitheringWriteResult::noSupportedDisplays();
            rig.model->setDisablesTemporalDithering(true);
            QCOMPARE(rig.model->ditheringStatus()->text,
                     QStringLiteral("No supported display controller is currently available."));
        }
    }

    void countLabel_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("label");
        QTest::newRow("none") << 0 << "0 excluded applications";
        QTest::newRow("one") << 1 << "1 excluded application";
        QTest::newRow("two") << 2 << "2 excluded applications";
        QTest::newRow("eleven") << 11 << "11 excluded applications";
    }
    void countLabel()
    {
        QFETCH(int, count);
        QFETCH(QString, label);
        QCOMPARE(Model::excludedApplicationCountLabel(count), label);
    }

    // Two entries chosen at once (one in a sub-folder, one without an icon) are added sorted by
    // name with their desktop-file IDs, stored, counted and removed one at a time.
    void addingAndRemovingApplications()
    {
        Rig rig;
        const QString viewer = rig.entry(QStringLiteral("usr/share/applications/org.example.Viewer.desktop"), "Viewer",
                                         "org.example.viewer");
        const QString atlas = rig.entry(QStringLiteral("usr/share/applications/kde/atlas.desktop"), "atlas");
        QSignalSpy changed(rig.model.get(), &Model::changed);

        rig.choose({viewer, atlas});
        QCOMPARE(names(rig.model->excludedApplications()), (QStringList{"atlas", "Viewer"}));
        QCOMPARE(rig.model->excludedApplications().at(0).bundleIdentifier(), QStringLiteral("kde-atlas.desktop"));
        QCOMPARE(rig.model->excludedApplications().at(1).bundleIdentifier(), QStringLiteral("org.example.Viewer.desktop"));
        QCOMPARE(rig.model->excludedApplicationCountLabel(), QStringLiteral("2 excluded applications"));
        QVERIFY(changed.size() >= 1);
        QVERIFY(rig.messages.isEmpty());
        QVERIFY(rig.defaults.dataValue(keys::excludedApplications)->contains("kde-atlas.desktop"));

        QCOMPARE(rig.model->iconName(rig.model->excludedApplications().at(1)), QStringLiteral("org.example.viewer"));
        QCOMPARE(rig.model->iconName(rig.model->excludedApplications().at(0)), std::nullopt);

        rig.model->removeApplication(QStringLiteral("org.example.Viewer.desktop"));
        QCOMPARE(names(rig.model->excludedApplications()), QStringList{"atlas"});
        QCOMPARE(rig.model->excludedApplicationCountLabel(), QStringLiteral("1 excluded application"));
        rig.model->removeApplication(QStringLiteral("kde-atlas.desktop"));
        QCOMPARE(rig.model->excludedApplicationCountLabel(), QStringLiteral("0 excluded applications"));
        QCOMPARE(rig.defaults.dataValue(keys::excludedApplications), QByteArray("[]"));
    }

    // Files that are not an application's desktop entry are refused, named in one message, and
    // leave the list and the stored key as they were; a cancelled chooser does nothing.
    void malformedEntriesAreRefused()
    {
        Rig rig;
        const QString viewer = rig.entry(QStringLiteral("usr/share/applications/viewer.desktop"), "Viewer");
        rig.choose({viewer});
        const QByteArray stored = *rig.defaults.dataValue(keys::excludedApplications);
        QSignalSpy published(&rig.state, &QuenmiraState::excludedApplicationsChanged);

        const QString garbage = rig.write(QStringLiteral("usr/share/applications/broken.desktop"),
                                          QByteArray("\x89PNG\r\n\x1a\n\0\0 not an entry", 24));
        rig.choose({garbage});
        QCOMPARE(names(rig.model->excludedApplications()), QStringList{"Viewer"});
        QCOMPARE(*rig.defaults.dataValue(keys::excludedApplications), stored);
        QCOMPARE(published.size(), 0);
        QCOMPARE(rig.messages.size(), 1);
        QCOMPARE(rig.messages.first().first, QStringLiteral("Application Not Added"));
        QVERIFY(rig.messages.first().second.contains(QStringLiteral("\u201cbroken.desktop\u201d")));

        // A link (not an application), a missing file and a text file that is not an entry, with
        // one good entry: the good one is added, the three are named together.
        const QString link = rig.write(QStringLiteral("usr/share/applications/site.desktop"),
                                       "[Desktop Entry]\nType=Link\nName=Site\nURL=https://example.org\n");
        const QString notes = rig.write(QStringLiteral("notes.txt"), "Name=Viewer\n");
        const QString mail = rig.entry(QStringLiteral("usr/share/applications/mail.desktop"), "Mail");
        rig.choose({link, rig.dir.filePath(QStringLiteral("gone.desktop")), notes, mail});
        QCOMPARE(names(rig.model->excludedApplications()), (QStringList{"Mail", "Viewer"}));
        QCOMPARE(rig.messages.size(), 2);
        QCOMPARE(rig.messages.last().first, QStringLiteral("Applications Not Added"));
        for (const char *name : {"site.desktop", "gone.desktop", "notes.txt"})
            QVERIFY2(rig.messages.last().second.contains(QString::fromLatin1(name)), name);

        published.clear();
        rig.choose({});
        QCOMPARE(published.size(), 0);
        QCOMPARE(rig.messages.size(), 2);
    }

    // The chooser opens in the first system applications folder that exists and offers every
    // existing applications folder; it filters desktop entries.
    void chooserStartsInTheApplicationsFolders()
    {
        Rig rig;
        QDir().mkpath(rig.dir.filePath(QStringLiteral("usr/share/applications")));
        Model::ApplicationChooser chooser = rig.model->applicationChooser();
        QCOMPARE(chooser.directory, rig.dir.filePath(QStringLiteral("usr/share/applications")));
        QCOMPARE(chooser.folders, QStringList{rig.dir.filePath(QStringLiteral("usr/share/applications"))});
        QCOMPARE(chooser.nameFilter, QStringLiteral("Applications (*.desktop)"));
        QCOMPARE(chooser.title, QStringLiteral("Choose Applications"));

        QDir().mkpath(rig.dir.filePath(QStringLiteral("usr/local/share/applications")));
        QDir().mkpath(rig.dir.filePath(QStringLiteral("home/applications")));
        chooser = rig.model->applicationChooser();
        QCOMPARE(chooser.directory, rig.dir.filePath(QStringLiteral("usr/local/share/applications")));
        QCOMPARE(chooser.folders, (QStringList{rig.dir.filePath(QStringLiteral("home/applications")),
                                               rig.dir.filePath(QStringLiteral("usr/share/applications"))}));
    }

    // An entry whose file moved away is found again by its ID for its icon; one found nowhere has
    // no icon (the generic one is shown).
    void iconOfAMovedEntryIsFoundByItsId()
    {
        Rig rig;
        const QString original = rig.entry(QStringLiteral("old/kde/atlas.desktop"), "Atlas", "atlas-old");
        QVERIFY(QFile::remove(original));
        const ExcludedApplication moved(QStringLiteral("kde-atlas.desktop"), QStringLiteral("Atlas"), original);
        QCOMPARE(rig.model->iconName(moved), std::nullopt);
        rig.entry(QStringLiteral("usr/share/applications/kde/atlas.desktop"), "Atlas", "/opt/atlas/icon.png");
        QCOMPARE(rig.model->iconName(moved), QStringLiteral("/opt/atlas/icon.png"));
    }
};

QTEST_GUILESS_MAIN(TestOtherSettingsModel)
#include "tst_OtherSettingsModel.moc"
