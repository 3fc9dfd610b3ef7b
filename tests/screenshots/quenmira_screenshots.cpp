// Renders every window and tab offscreen into PNG files, for the README and for review.
//
//   quenmira_screenshots <output folder> <light|dark> [name prefix]
//
// With a name prefix, only the shots whose names start with it are rendered.
// The scale comes from QT_SCALE_FACTOR (scripts/screenshots.sh runs 1 and 2). Offscreen, the
// program sets up its own screens (see main), so a shot comes out the same wherever it is
// rendered. Each shot is saved as <name>-<scheme>@<scale>x.png. To add a window, append a Shot to
// shots() below: it builds the widget on the showcase objects and may prepare it (select a tab,
// open a popup) before the grab.

#include "app/QuenmiraMenuModel.h"
#include "app/ui/AboutQuenmiraView.h"
#include "app/ui/QuenmiraMenuView.h"
#include "automation/AutomationCommandInbox.h"
#include "dailycycle/CycleOnFakeEngine.h"
#include "dailycycle/SolarLocationController.h"
#include "display/TemporalDitheringController.h"
#include "display/UniformDisplayDimmingController.h"
#include "foundation/UserDefaults.h"
#include "settingswindows/advancedsettings/ui/AdvancedSettingsSection.h"
#include "settingswindows/advancedsettings/ui/AdvancedSettingsView.h"
#include "settingswindows/advancedsettings/ui/AmbientLightSettingsView.h"
#include "settingswindows/advancedsettings/ui/ApplicationChooserDialog.h"
#include "settingswindows/advancedsettings/ui/AutomaticSettingsView.h"
#include "dailycycle/EffectSuppressionController.h"
#include "dailycycle/LearningAdjustmentSession.h"
#include "settingswindows/dailycyclebridge/DailyCycleWebViewCoordinator.h"
#include "dailycyclewindow/DailyCycleWebView.h"
#include <QVBoxLayout>
#include "learningviews/ui/LearningHistoryView.h"
#include "learningviews/ui/LearningModelSettingsView.h"
#include "settingswindows/advancedsettings/ui/DisplaySettingsView.h"
#include "settingswindows/advancedsettings/ui/OtherSettingsView.h"
#include "support/UpdateControllerRig.h"
#include "updates/ui/UpdatePromptWindowController.h"
#include "widgets/AdvancedSettingsStyle.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QMessageBox>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QTemporaryDir>
#include <QPalette>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QStyle>
#include <QStyleFactory>
#include <QTest>
#include <QWebEnginePage>
#include <QWebEngineView>

#include <cstdio>
#include <functional>
#include <map>
#include <memory>

using namespace quenmira;

namespace {

// The objects the windows are shown with: an evening in Automatic mode on a recording engine,
// virtual time and a hand-answered light sensor provider. Extend it with what a new page needs.
// For a new user's first look: a computer without light sensors, no update check yet, nothing
// learned and nothing excluded.
struct Showcase {
    test::CycleOnFakeEngine rig{ComfortMode::automatic};
    // A display engine on two fake displays (a laptop panel and an external monitor with its own
    // offsets) and a third display remembered from an earlier day.
    UserDefaults displayDefaults;
    std::vector<QuenmiraDisplay> displays;
    std::map<uint32_t, DisplayTransferTable> tables;
    std::unique_ptr<UniformDisplayDimmingController> engine;
    // Updates: a check this morning found 1.5 on offer.
    test::Rig updates;
    // The Other tab: location requests that answer nothing, Linux's unsupported dithering, and
    // three installed applications (two with icons of their own), two of them excluded.
    SolarLocationController location{nullptr, [] { return LocationAuthorizationStatus::authorizedWhenInUse; }, [] {},
                                     [] {}, [](std::function<void()>) {}};
    TemporalDitheringController dithering{false, &TemporalDitheringController::unsupportedWriter, rig.scheduler};
    QTemporaryDir applications;
    // What the chooser of applications lists: the three above and more, one kept out of menus.
    QList<InstalledApplication> installed;
    // The Automation tab's inbox, made by the shots that show it.
    UserDefaults automationDefaults;
    std::unique_ptr<AutomationCommandInbox> inbox;
    // The tray menu over the evening's cycle (on, not paused), made by the shots without a tray.
    std::unique_ptr<QuenmiraMenuView> trayMenu;

    explicit Showcase(bool newUser = false)
    {
        startDisplayEngine(newUser);
        rig.scheduler.advance(std::chrono::milliseconds(10));
        if (newUser) {
            rig.ambient->answer(AmbientLightProviderResult::unsupported());
            rig.scheduler.advance(std::chrono::milliseconds(10));
            updates.make(QStringLiteral("1.4"));
            return;
        }
        // Two light sensors answer the first read.
        rig.ambient->answer(AmbientLightProviderResult::sensors({
            {QStringLiteral("als:built-in|acpi-als||||devices/LNXSYSTM:00/ACPI0008:00"), QStringLiteral("Built-in display sensor \u00b7 acpi-als"), 3.2},
            {QStringLiteral("als:external|USB light sensor||||devices/pci0000:00/usb1/1-2"), QStringLiteral("USB light sensor"), 14.0},
        }));
        rig.scheduler.advance(std::chrono::milliseconds(10));

        updates.make(QStringLiteral("1.4"));
        updates.controller->checkForUpdates(true);
        updates.answerFeed(test::feedOf({release()}));

        excludeApplications();
    }

    QString applicationsFolder() const { return applications.filePath(QStringLiteral("share/applications")); }

    // A rounded square icon in a colour with a white glyph, as an SVG file.
    QString writeIcon(const QString &name, const char *color, const char *glyph)
    {
        const QString path = applications.filePath(QStringLiteral("icons/%1.svg").arg(name));
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        if (file.open(QIODevice::WriteOnly))
            file.write(QByteArray(R"(<svg xmlns="http://www.w3.org/2000/svg" width="64" height="64" viewBox="0 0 64 64">)")
                       + R"(<rect x="4" y="4" width="56" height="56" rx="13" fill=")" + color + R"("/>)" + glyph + "</svg>");
        return path;
    }
    QString writeEntry(const QString &file, const QString &name, const QString &icon)
    {
        const QString path = QDir(applicationsFolder()).filePath(file);
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile out(path);
        if (out.open(QIODevice::WriteOnly)) {
            QByteArray text = "[Desktop Entry]\nType=Application\nName=" + name.toUtf8() + "\nExec=/usr/bin/true\n";
            if (!icon.isEmpty())
                text += "Icon=" + icon.toUtf8() + "\n";
            out.write(text);
        }
        return path;
    }
    void excludeApplications()
    {
        const QString film = writeIcon(QStringLiteral("film"), "#d9534f",
                                       R"(<path d="M24 20 L46 32 L24 44 Z" fill="white"/>)");
        const QString photo = writeIcon(QStringLiteral("photo"), "#2e8b57",
                                        R"(<circle cx="32" cy="34" r="11" fill="none" stroke="white" stroke-width="5"/>)"
                                        R"(<rect x="16" y="18" width="10" height="6" rx="2" fill="white"/>)");
        const QStringList excluded{writeEntry(QStringLiteral("org.example.FilmStudio.desktop"),
                                              QStringLiteral("Film Studio"), film),
                                   writeEntry(QStringLiteral("kde/slides-remote.desktop"),
                                              QStringLiteral("Slides Remote"), QString()),
                                   writeEntry(QStringLiteral("org.example.PhotoEditor.desktop"),
                                              QStringLiteral("Photo Editor"), photo)};
        rig.state.addExcludedApplications(excluded);

        installed = {{QStringLiteral("org.example.FilmStudio.desktop"), QStringLiteral("Film Studio"), film, excluded.at(0)},
                     {QStringLiteral("kde-slides-remote.desktop"), QStringLiteral("Slides Remote"), QString(), excluded.at(1)},
                     {QStringLiteral("org.example.PhotoEditor.desktop"), QStringLiteral("Photo Editor"), photo, excluded.at(2)}};
        struct More { const char *id; const char *name; const char *color; const char *glyph; };
        const More more[] = {
            {"org.example.Browser.desktop", "Web Browser", "#3584e4",
             R"(<circle cx="32" cy="32" r="13" fill="none" stroke="white" stroke-width="4"/>)"
             R"(<path d="M19 32 H45 M32 19 C25 26 25 38 32 45 C39 38 39 26 32 19" fill="none" stroke="white" stroke-width="3"/>)"},
            {"org.example.Terminal.desktop", "Terminal", "#33373d",
             R"(<path d="M20 24 L29 32 L20 40" fill="none" stroke="white" stroke-width="4"/><rect x="32" y="38" width="12" height="4" fill="white"/>)"},
            {"org.example.Music.desktop", "Music Player", "#e66100",
             R"(<circle cx="26" cy="40" r="6" fill="white"/><rect x="30" y="18" width="4" height="23" fill="white"/>)"
             R"(<path d="M34 18 L44 22 L44 27 L34 23 Z" fill="white"/>)"},
            {"org.example.TextEditor.desktop", "Text Editor", "#865e3c",
             R"(<rect x="20" y="20" width="24" height="4" fill="white"/><rect x="20" y="29" width="24" height="4" fill="white"/>)"
             R"(<rect x="20" y="38" width="15" height="4" fill="white"/>)"},
            {"org.example.VideoCalls.desktop", "Video Calls", "#26a269",
             R"(<rect x="17" y="23" width="22" height="18" rx="4" fill="white"/><path d="M41 29 L48 24 L48 40 L41 35 Z" fill="white"/>)"},
            {"org.example.Games.desktop", "Card Games", "#c01c28",
             R"(<rect x="22" y="18" width="20" height="28" rx="3" fill="white"/><circle cx="32" cy="32" r="5" fill="#c01c28"/>)"},
        };
        for (const More &m : more) {
            const QString id = QString::fromLatin1(m.id);
            const QString icon = writeIcon(id.section(u'.', 2, 2).toLower(), m.color, m.glyph);
            installed.append({id, QString::fromUtf8(m.name), icon,
                              writeEntry(id, QString::fromUtf8(m.name), icon)});
        }
        InstalledApplication helper{QStringLiteral("org.example.Helper.desktop"), QStringLiteral("Background Helper"),
                                    QString(), writeEntry(QStringLiteral("org.example.Helper.desktop"),
                                                          QStringLiteral("Background Helper"), QString())};
        helper.noDisplay = true;
        installed.append(helper);
    }

    static UpdateRelease release()
    {
        UpdateRelease r = test::offer(QStringLiteral("1.5"), 30);
        r.summary = {QStringLiteral("Fades between evening levels are smoother on high-refresh displays."),
                     QStringLiteral("The Automatic timeline marks sunrise and sunset."),
                     QStringLiteral("Excluded applications are matched by their desktop entry."),
                     QStringLiteral("Fixes a rare case where a display kept its warmth after waking.")};
        return r;
    }

    // A week of evening corrections with Learning on: warmth nudged up most evenings, dimming
    // twice, one marked Important and one One-time.
    void addLearningWeek()
    {
        rig.state.setLearningEnabled(true);
        const QDate today = rig.scheduler.clock()().date();
        struct Entry { int daysAgo; int minute; double warmth; double dimming; bool changedDimming; LearningImportance importance; };
        const Entry entries[] = {
            {6, 21 * 60 + 5, 0.62, 0.10, false, LearningImportance::normal},
            {5, 20 * 60 + 40, 0.66, 0.10, false, LearningImportance::normal},
            {4, 22 * 60 + 15, 0.70, 0.18, true, LearningImportance::normal},
            {3, 21 * 60 + 30, 0.64, 0.10, false, LearningImportance::oneTime},
            {2, 20 * 60 + 55, 0.72, 0.10, false, LearningImportance::important},
            {1, 21 * 60 + 45, 0.68, 0.16, true, LearningImportance::normal},
            {0, 21 * 60 + 10, 0.71, 0.10, false, LearningImportance::normal},
            {0, 22 * 60 + 20, 0.74, 0.10, false, LearningImportance::normal},
        };
        double recommendedWarmth = 0.55, recommendedDimming = 0.10;
        for (const Entry &e : entries) {
            LearningExample example;
            example.id = QUuid::createUuid();
            example.recordedAt = QDateTime(today.addDays(-e.daysAgo), QTime(e.minute / 60, e.minute % 60), QTimeZone::utc());
            example.minuteOfDay = e.minute;
            example.warmth = e.warmth;
            example.dimming = e.dimming;
            example.recommendedWarmth = recommendedWarmth;
            example.recommendedDimming = recommendedDimming;
            example.changedWarmth = true;
            example.changedDimming = e.changedDimming;
            example.importance = e.importance;
            rig.state.appendLearningExample(example);
            recommendedWarmth = (recommendedWarmth + e.warmth) / 2;
        }
        rig.cycle.updateLearning(true, rig.state.learningExamples(), rig.state.learningModelConfiguration(),
                                 DailyCycleUpdatePolicy::immediate);
    }
    // A new user has one display and no offsets yet.
    void startDisplayEngine(bool newUser);

    // The Advanced Settings window on a desktop without a tray: its header stands in for the tray
    // and its "Menu" button opens the tray menu.
    AdvancedSettingsView *advancedSettingsWithoutTray()
    {
        trayMenu = std::make_unique<QuenmiraMenuView>(
            [this] {
                QuenmiraMenuInputs in;
                in.isEnabled = rig.state.isEnabled();
                const DailyCycleSnapshot snapshot = rig.cycle.snapshot();
                in.statusLine = snapshot.statusLabel();
                in.currentStrength = snapshot.currentLevel.strength;
                in.currentWarmth = snapshot.currentLevel.warmth;
                return in;
            },
            [](QuenmiraMenuAction) {});
        auto *view = new AdvancedSettingsView(advancedSettingsObjects());
        view->addStandaloneControls({[] {}, [] {}, [] {}, trayMenu->menu()});
        return view;
    }

    AdvancedSettingsObjects advancedSettingsObjects()
    {
        AdvancedSettingsObjects objects;
        objects.state = &rig.state;
        objects.dailyCycleController = &rig.cycle;
        objects.settingsFlow = &rig.flow;
        objects.displayDimmingController = engine.get();
        objects.scheduler = &rig.scheduler;
        objects.updateController = updates.controller.get();
        objects.openUrl = [](const QUrl &) {};
        objects.clock = rig.scheduler.clock();
        objects.timeZone = [] { return QTimeZone::utc(); };
        objects.solarLocationController = &location;
        objects.temporalDitheringController = &dithering;
        objects.applicationFolders = {applicationsFolder()};
        objects.systemApplicationFolders = {applicationsFolder()};
        objects.installedApplications = [this](std::function<void(QList<InstalledApplication>)> answer) {
            answer(installed);
        };
        objects.automationCommandInbox = inbox.get();
        return objects;
    }
};

void Showcase::startDisplayEngine(bool newUser)
{
    auto display = [](uint32_t id, const QString &name, bool builtIn, uint32_t serial) {
        QuenmiraDisplay d;
        d.id = id;
        d.localizedName = name;
        d.isBuiltIn = builtIn;
        d.isMain = builtIn;
        d.vendorNumber = 4242;
        d.modelNumber = builtIn ? 7 : 9;
        d.serialNumber = serial;
        d.pixelWidth = builtIn ? 2880 : 2560;
        d.pixelHeight = builtIn ? 1800 : 1440;
        return d;
    };
    std::vector<float> ramp(256);
    for (int i = 0; i < 256; ++i)
        ramp[i] = i / 255.0f;
    const QuenmiraDisplay earlier = display(63, QStringLiteral("Office Screen"), false, 7000);
    displays = {display(61, QStringLiteral("Laptop Panel"), true, 0), display(62, QStringLiteral("Studio 27"), false, 5001)};
    if (newUser)
        displays.resize(1);
    for (const auto &d : displays)
        tables.insert_or_assign(d.id, DisplayTransferTable(ramp, ramp, ramp));
    engine = std::make_unique<UniformDisplayDimmingController>(
        UniformDisplayDimmingConfiguration{}, [this] { return displays; },
        [this](uint32_t id) -> DisplayTransferTableReadResult { return {tables.at(id), std::nullopt}; },
        [this](const DisplayTransferTable &table, uint32_t id) -> DisplayTransferTableWriteResult {
            tables.insert_or_assign(id, table);
            return std::nullopt;
        },
        rig.scheduler, rig.scheduler.clock(), &displayDefaults);
    DisplayAdjustmentStore &store = engine->displayAdjustments();
    if (!newUser)
        store.reconcile({earlier});
    store.reconcile(displays);
    store.setEnabled(true);
    for (const auto &profile : store.profiles())
        if (profile.name == QLatin1String("Studio 27"))
            store.setAdjustment(DisplayAdjustment(0.15, -0.1), profile.id);
    engine->activateComfort(0.35, 0.55);
    rig.scheduler.advance(std::chrono::milliseconds(3000));
}

struct Shot {
    QString name;
    // Builds the top-level widget to grab (owned by the caller).
    std::function<QWidget *(Showcase &)> build;
    // Optional: returns a further widget to grab instead (a popup the window opened), else null.
    std::function<QWidget *(QWidget *)> prepare;
    // Shown with a new user's objects (Showcase's newUser).
    bool newUser = false;
};

// The settings window's content: the daily-cycle page over its coordinator, on the showcase's
// store and daily cycle in the evening; unless it is a new user's, with Learning on and
// coordinates saved.
// around: what the page shows besides the daily cycle (a pause, no tray), set on its coordinator.
QWidget *dailyCycleWindow(Showcase &s, bool automatic, QSize size, bool newUser = false,
                          const std::function<void(DailyCycleWebViewCoordinator &, QWidget &)> &around = {})
{
    test::CycleOnFakeEngine &rig = s.rig;
    rig.state.setComfortMode(automatic ? ComfortMode::automatic : ComfortMode::manual);
    if (!newUser) {
        rig.state.setLearningEnabled(true, true);
        rig.state.setSolarCoordinates({52.52, 13.405}, SolarLocationSource::system, rig.scheduler.wallNow());
    }
    rig.cycle.updateLearning(true, rig.state.learningExamples(), rig.state.learningModelConfiguration(),
                             DailyCycleUpdatePolicy::immediate);
    rig.cycle.updateSettings(rig.state.comfortSettings(), DailyCycleUpdatePolicy::immediate);
    if (newUser) { // the light sensor reads, from the start and in Automatic, find none
        rig.cycle.probeAmbientLightSensor();
        rig.scheduler.advance(std::chrono::milliseconds(10));
        while (rig.ambient->answer(AmbientLightProviderResult::unsupported()))
            rig.scheduler.advance(std::chrono::milliseconds(10));
    }
    auto *window = new QWidget;
    window->setWindowTitle(QStringLiteral("Quenmira Settings"));
    auto *session = new LearningAdjustmentSession(rig.state, rig.cycle, QTimeZone::utc(), rig.scheduler.clock(),
                                                  std::chrono::seconds(10), std::chrono::seconds(60), &rig.scheduler,
                                                  window);
    auto *coordinator = new DailyCycleWebViewCoordinator(rig.state, rig.cycle, rig.flow, *session,
                                                         rig.scheduler.clock(), QTimeZone::utc(), window);
    if (around)
        around(*coordinator, *window);
    auto *layout = new QVBoxLayout(window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new DailyCycleWebView(coordinator, [](const QUrl &) {}));
    window->setFixedSize(size);
    return window;
}

// Set when a page never reached the state a shot waits for: that shot counts as failed.
bool pageNotReady = false;

// Waits until the daily-cycle page in the window answers the script with true and is painted, then
// until two grabs in a row show the same image (its transitions are over). The page's state is
// waited for however long a busy machine takes, up to a minute; a page that never shows it fails
// its shot.
void waitForPage(QWidget *window, const QString &condition)
{
    constexpr int kPatienceMs = 60000;
    QWebEnginePage *page = window->findChild<QWebEngineView *>()->page();
    auto met = std::make_shared<bool>(false);
    const bool answered = QTest::qWaitFor([page, met, condition] {
        page->runJavaScript(condition, [met](const QVariant &result) { *met = result.toBool(); });
        return *met;
    }, kPatienceMs);
    // Painted: the Now column stands out from the background.
    const bool painted = answered && QTest::qWaitFor([window] {
        const QImage image = window->grab().toImage();
        const qreal scale = image.devicePixelRatio();
        return image.pixel(QPoint(qRound(30 * scale), qRound(60 * scale))) != image.pixel(QPoint(1, 1));
    }, kPatienceMs);
    if (!painted) {
        std::fprintf(stderr, "the page did not %s: %s\n", answered ? "paint" : "reach the state", qPrintable(condition));
        pageNotReady = true;
        return;
    }
    QImage last;
    (void)QTest::qWaitFor([window, &last] {
        QTest::qWait(100);
        QImage image = window->grab().toImage();
        const bool same = image == last;
        last = std::move(image);
        return same;
    }, kPatienceMs);
}

// The page (not the blank document before it) has drawn Quenmira's state: its readouts show
// levels, not the dashes they show until the state arrives.
const char *pageDrawn = "!!document.getElementById('enabled-state') && !document.body.classList.contains('waiting')"
                        " && /\\d/.test(document.getElementById('current-warmth').textContent)"
                        " && /\\d/.test(document.getElementById('current-dimming').textContent)";

// Opened in the evening in Automatic mode with one correction saved tonight: its card shows.
void saveACorrection(QWidget *window)
{
    auto *session = window->findChild<LearningAdjustmentSession *>();
    waitForPage(window, QString::fromLatin1(pageDrawn));
    session->submit({0.15, 0.7}, true, false, LearningAdjustmentSource::direct);
    waitForPage(window, QStringLiteral("!document.getElementById('pending-badge').hidden"));
    session->commitPending();
    waitForPage(window, QStringLiteral("!document.getElementById('confirmation').hidden"));
}

// The screens the shots are rendered on (see main): a desktop large enough for every window at
// scale 2, and beside it a small one of 512 x 384, what a 1024 x 768 screen leaves at scale 2.
const char *smallScreenName = "small";

// Puts the window on the small screen and fits it to its available area, as the application
// does with its settings window. The sheets and dialogs it opens there keep within that screen.
void fitToSmallScreen(QWidget *window)
{
    QScreen *screen = QGuiApplication::primaryScreen();
    for (QScreen *candidate : QGuiApplication::screens())
        if (candidate->name() == QLatin1String(smallScreenName))
            screen = candidate;
    const QRect area = screen->availableGeometry();
    window->setScreen(screen);
    window->setMinimumSize(window->minimumSize().boundedTo(area.size()));
    window->setGeometry(area);
}

// The window with an open popup (a menu) drawn over it where it shows, as one picture: a widget
// holding it, owned by the window and never shown.
QWidget *withPopup(QWidget *window, QWidget *popup)
{
    QPixmap picture = window->grab();
    {
        QPainter painter(&picture);
        painter.drawPixmap(popup->mapToGlobal(QPoint(0, 0)) - window->mapToGlobal(QPoint(0, 0)), popup->grab());
    }
    auto *holder = new QLabel(window);
    holder->hide();
    holder->setPixmap(picture);
    holder->resize(window->size());
    return holder;
}

QString slug(const QString &title)
{
    return title.toLower().replace(QLatin1Char(' '), QLatin1Char('-'));
}

QList<Shot> shots()
{
    QList<Shot> list;
    // The Advanced Settings window on each of its tabs.
    for (AdvancedSettingsSection section : AdvancedSettingsSections::all()) {
        list.append({QStringLiteral("advanced-") + slug(AdvancedSettingsSections::title(section)),
                     [section](Showcase &s) -> QWidget * {
                         if (section == AdvancedSettingsSection::learning)
                             s.addLearningWeek(); // the Learning tab shows a week of corrections
                         auto *view = new AdvancedSettingsView(s.advancedSettingsObjects());
                         view->select(section);
                         // The Displays tab shows the monitor with its own offsets.
                         if (auto *displays = view->findChild<DisplaySettingsView *>())
                             displays->rows().at(1)->click();
                         return view;
                     },
                     {}});
    }
    // A new user's first look at the tabs that have nothing to show yet: no light sensor, no update
    // check, nothing learned; and the Updates tab after a check that could not connect.
    for (AdvancedSettingsSection section :
         {AdvancedSettingsSection::ambientLight, AdvancedSettingsSection::updates, AdvancedSettingsSection::learning}) {
        list.append({QStringLiteral("advanced-") + slug(AdvancedSettingsSections::title(section)) + QStringLiteral("-empty"),
                     [section](Showcase &s) -> QWidget * {
                         auto *view = new AdvancedSettingsView(s.advancedSettingsObjects());
                         view->select(section);
                         return view;
                     },
                     {}, true});
    }
    // A new user in Manual mode (the default) on a computer without a light sensor, known from the
    // start-up probe: the Ambient Light tab says so, as the daily-cycle page does.
    list.append({QStringLiteral("advanced-ambient-light-manual-no-sensor"),
                 [](Showcase &s) -> QWidget * {
                     s.rig.state.setComfortMode(ComfortMode::manual);
                     s.rig.scheduler.advance(std::chrono::milliseconds(10));
                     s.rig.cycle.probeAmbientLightSensor();
                     s.rig.ambient->answer(AmbientLightProviderResult::unsupported());
                     s.rig.scheduler.advance(std::chrono::milliseconds(10));
                     auto *view = new AdvancedSettingsView(s.advancedSettingsObjects());
                     view->select(AdvancedSettingsSection::ambientLight);
                     return view;
                 },
                 {}, true});
    // Without a tray, on the small screen, smaller than the window's minimum: the window fits the
    // screen, its header and tabs in view, and the page scrolls.
    list.append({QStringLiteral("advanced-small-screen"),
                 [](Showcase &s) -> QWidget * {
                     AdvancedSettingsView *view = s.advancedSettingsWithoutTray();
                     fitToSmallScreen(view);
                     return view;
                 },
                 {}, true});
    // Without a tray: the header's own controls, and the tray menu opened from its "Menu" button.
    list.append({QStringLiteral("advanced-no-tray"), [](Showcase &s) -> QWidget * { return s.advancedSettingsWithoutTray(); }, {}});
    list.append({QStringLiteral("advanced-no-tray-menu"),
                 [](Showcase &s) -> QWidget * { return s.advancedSettingsWithoutTray(); },
                 [](QWidget *window) -> QWidget * {
                     auto *button = window->findChild<QPushButton *>(QStringLiteral("menuButton"));
                     QMenu *menu = button->menu();
                     button->setDown(true);
                     menu->popup(button->mapToGlobal(QPoint(0, button->height())));
                     (void)QTest::qWaitForWindowExposed(menu);
                     QCoreApplication::processEvents();
                     return withPopup(window, menu);
                 }});
    list.append({QStringLiteral("advanced-updates-failed"),
                 [](Showcase &s) -> QWidget * {
                     s.updates.controller->checkForUpdates(true);
                     s.updates.answerFeed(UpdateCheckError::connection);
                     auto *view = new AdvancedSettingsView(s.advancedSettingsObjects());
                     view->select(AdvancedSettingsSection::updates);
                     return view;
                 },
                 {}, true});
    // The lower half of the Other tab, with force reassertion chosen (its warning shows) and a
    // location request that found no location service (the tab does not show it).
    list.append({QStringLiteral("advanced-other-lower"),
                 [](Showcase &s) -> QWidget * {
                     s.rig.state.setDisplayLUTOwnershipMode(DisplayLUTOwnershipMode::forceReassertion);
                     s.location.locationManagerDidFail(LocationError::denied);
                     auto *view = new AdvancedSettingsView(s.advancedSettingsObjects());
                     view->select(AdvancedSettingsSection::other);
                     return view;
                 },
                 [](QWidget *window) -> QWidget * {
                     auto *page = window->findChild<AdvancedSettingsScrollPage *>();
                     QCoreApplication::processEvents();
                     page->verticalScrollBar()->setValue(page->verticalScrollBar()->maximum());
                     return nullptr;
                 }});
    // The chooser of applications to exclude, opened from the Other tab.
    list.append({QStringLiteral("advanced-other-chooser"),
                 [](Showcase &s) -> QWidget * {
                     auto *view = new AdvancedSettingsView(s.advancedSettingsObjects());
                     view->select(AdvancedSettingsSection::other);
                     return view;
                 },
                 [](QWidget *window) -> QWidget * {
                     window->findChild<OtherSettingsView *>()->addButton()->click();
                     auto *chooser = window->findChild<ApplicationChooserDialog *>();
                     (void)QTest::qWaitForWindowExposed(chooser);
                     QCoreApplication::processEvents();
                     return chooser;
                 }});
    // The Automation tab while the inbox is off (no runtime folder) though access was allowed.
    list.append({QStringLiteral("advanced-automation-empty"),
                 [](Showcase &s) -> QWidget * {
                     s.automationDefaults.setBool(QStringLiteral("automation.agentAccessEnabled"), true);
                     s.inbox = std::make_unique<AutomationCommandInbox>(nullptr, s.automationDefaults, QString(),
                                                                        &s.rig.scheduler);
                     s.inbox->start();
                     auto *view = new AdvancedSettingsView(s.advancedSettingsObjects());
                     view->select(AdvancedSettingsSection::automation);
                     return view;
                 },
                 {}});
    // The Automatic tab after a time typed as 21:99 was refused: the note under the times says why.
    list.append({QStringLiteral("advanced-automatic-note"),
                 [](Showcase &s) -> QWidget * {
                     auto *view = new AdvancedSettingsView(s.advancedSettingsObjects());
                     auto *page = view->findChild<AutomaticSettingsView *>();
                     page->model().setTypedTime(AutomaticSettingsModel::Setting::eveningStart, QStringLiteral("21:99"));
                     return view;
                 },
                 {}});
    // The research popover of the Automatic tab, expanded.
    list.append({QStringLiteral("automatic-research"),
                 [](Showcase &s) -> QWidget * { return new AdvancedSettingsView(s.advancedSettingsObjects()); },
                 [](QWidget *window) -> QWidget * {
                     auto *page = window->findChild<AutomaticSettingsView *>();
                     page->toggleSciencePopover();
                     auto *popover = page->findChild<AutomaticSciencePopover *>(QStringLiteral("sciencePopover"));
                     popover->setShowsResearch(true);
                     return popover;
                 }});
    // The ambient-light calibration sheet, and on the small screen, where it keeps within the
    // screen, its rows go under their titles and its cards scroll above its buttons.
    for (const bool small : {false, true}) {
        list.append({QStringLiteral("ambient-light-calibration") + (small ? QStringLiteral("-small-screen") : QString()),
                     [small](Showcase &s) -> QWidget * {
                         auto *view = new AdvancedSettingsView(s.advancedSettingsObjects());
                         view->select(AdvancedSettingsSection::ambientLight);
                         if (small)
                             fitToSmallScreen(view);
                         return view;
                     },
                     [](QWidget *window) -> QWidget * {
                         auto *page = window->findChild<AmbientLightSettingsView *>();
                         page->showCalibration();
                         QDialog *sheet = page->calibrationSheet();
                         // The offscreen platform opens it on the first screen, where a window
                         // manager puts it over its window: there it opens again.
                         if (sheet->screen() != window->screen()) {
                             sheet->hide();
                             sheet->setScreen(window->screen());
                             sheet->open();
                         }
                         return sheet;
                     }});
    }
    // The daily-cycle settings window, Manual and Automatic (with the Tonight column and a saved
    // correction's card), at its full size, at its smallest at scale 1 and at what scale 2 leaves of a
    // 1024 x 768 screen under a title bar (490 x 343, the smallest there is).
    for (const bool automatic : {false, true}) {
        for (const QSize size : {QSize(1000, 418), QSize(700, 380), QSize(490, 343)}) {
            list.append({QStringLiteral("daily-cycle-%1-%2x%3")
                             .arg(automatic ? QStringLiteral("automatic") : QStringLiteral("manual"))
                             .arg(size.width())
                             .arg(size.height()),
                         [automatic, size](Showcase &s) -> QWidget * { return dailyCycleWindow(s, automatic, size); },
                         [automatic](QWidget *window) -> QWidget * {
                             if (automatic)
                                 saveACorrection(window);
                             else
                                 waitForPage(window, QString::fromLatin1(pageDrawn));
                             return nullptr;
                         }});
        }
    }
    // At the smallest size Tonight is under the day, where the page scrolls: scrolled to it, with
    // a saved correction's card.
    list.append({QStringLiteral("daily-cycle-automatic-490x343-scrolled"),
                 [](Showcase &s) -> QWidget * { return dailyCycleWindow(s, true, QSize(490, 343)); },
                 [](QWidget *window) -> QWidget * {
                     saveACorrection(window);
                     waitForPage(window, QStringLiteral("window.scrollTo(0, document.scrollingElement.scrollHeight);"
                                                        "document.scrollingElement.scrollTop > 0"));
                     return nullptr;
                 }});
    // What a new user sees first at night: no light sensor, one display, nothing learned and
    // Learning off, in Manual (the default) and after switching to Automatic.
    for (const bool automatic : {false, true}) {
        list.append({QStringLiteral("daily-cycle-first-%1").arg(automatic ? QStringLiteral("automatic") : QStringLiteral("manual")),
                     [automatic](Showcase &s) -> QWidget * { return dailyCycleWindow(s, automatic, QSize(1000, 418), true); },
                     [](QWidget *window) -> QWidget * {
                         waitForPage(window, QString::fromLatin1(pageDrawn));
                         return nullptr;
                     },
                     true});
    }
    // The page's other states in the evening: paused for ten minutes (Automatic, Learning on), and
    // switched off on a desktop without a tray, also at the smallest size, where Advanced Settings
    // scrolls.
    const auto settled = [](QWidget *window) -> QWidget * {
        waitForPage(window, QString::fromLatin1(pageDrawn));
        return nullptr;
    };
    list.append({QStringLiteral("daily-cycle-paused"),
                 [](Showcase &s) -> QWidget * {
                     return dailyCycleWindow(s, true, QSize(1000, 418), false,
                                             [&s](DailyCycleWebViewCoordinator &coordinator, QWidget &window) {
                                                 auto *suppression = new EffectSuppressionController(
                                                     s.rig.state, s.rig.cycle, nullptr, s.rig.scheduler.clock(),
                                                     [] { return std::optional<FrontmostApplicationIdentity>(); },
                                                     &s.rig.scheduler, &window);
                                                 suppression->start();
                                                 suppression->pause(600);
                                                 s.rig.scheduler.advance(std::chrono::seconds(3)); // faded out
                                                 coordinator.setEffectSuppression(*suppression);
                                             });
                 },
                 settled});
    for (const QSize size : {QSize(1000, 418), QSize(490, 343)}) {
        list.append({size.width() == 1000 ? QStringLiteral("daily-cycle-off-no-tray")
                                          : QStringLiteral("daily-cycle-off-no-tray-%1x%2").arg(size.width()).arg(size.height()),
                     [size](Showcase &s) -> QWidget * {
                         return dailyCycleWindow(s, true, size, false,
                                                 [&s](DailyCycleWebViewCoordinator &coordinator, QWidget &) {
                                                     s.rig.state.setEnabled(false);
                                                     s.rig.cycle.setEnabled(false, s.rig.state.comfortSettings());
                                                     coordinator.setTrayAvailability([] { return false; });
                                                 });
                     },
                     settled});
    }
    // The Learning tab with today's corrections open, and the learning-model settings page whole.
    list.append({QStringLiteral("learning-history-expanded"),
                 [](Showcase &s) -> QWidget * {
                     s.addLearningWeek();
                     auto *view = new AdvancedSettingsView(s.advancedSettingsObjects());
                     view->select(AdvancedSettingsSection::learning);
                     return view;
                 },
                 [](QWidget *window) -> QWidget * {
                     auto *page = window->findChild<LearningHistoryView *>();
                     const auto groups = page->model().dayGroups();
                     for (int i = 0; i < 2 && i < groups.size(); ++i)
                         page->model().toggleExpanded(groups[i].day);
                     return nullptr;
                 }});
    list.append({QStringLiteral("learning-model-settings"),
                 [](Showcase &s) -> QWidget * {
                     s.addLearningWeek();
                     auto *view = new AdvancedSettingsView(s.advancedSettingsObjects());
                     view->select(AdvancedSettingsSection::learning);
                     return view;
                 },
                 [](QWidget *window) -> QWidget * {
                     auto *page = window->findChild<LearningHistoryView *>();
                     page->findChild<QPushButton *>(QStringLiteral("modelSettingsButton"))->click();
                     QCoreApplication::processEvents();
                     return page->findChild<LearningModelSettingsView *>()->findChild<AdvancedSettingsScrollPage *>()->widget();
                 }});
    // The update prompt: the permission question and the offer.
    list.append({QStringLiteral("update-permission"),
                 [](Showcase &s) -> QWidget * {
                     return UpdatePromptWindowController::makeWindow({UpdateController::Prompt::permission, std::nullopt},
                                                                     s.updates.controller.get());
                 },
                 {}});
    list.append({QStringLiteral("update-offer"),
                 [](Showcase &s) -> QWidget * {
                     return UpdatePromptWindowController::makeWindow({UpdateController::Prompt::update, Showcase::release()},
                                                                     s.updates.controller.get());
                 },
                 {}});
    // The About window's User Guide link on a computer where no browser opens it: the message box
    // that says where the guide is.
    list.append({QStringLiteral("user-guide-message"),
                 [](Showcase &) -> QWidget * {
                     return new AboutQuenmiraView(ApplicationInfo{QStringLiteral("1.4"), QStringLiteral("140")},
                                                  [](const QUrl &) { return false; });
                 },
                 [](QWidget *about) -> QWidget * {
                     static_cast<AboutQuenmiraView *>(about)->openUserGuide();
                     auto *box = about->findChild<QMessageBox *>();
                     return box && QTest::qWaitForWindowExposed(box) ? box : nullptr;
                 }});
    return list;
}

QPalette darkPalette()
{
    QPalette p;
    const QColor window(0x2b, 0x2b, 0x2e), base(0x1f, 0x1f, 0x22), text(0xf2, 0xf2, 0xf4), button(0x3a, 0x3a, 0x3e);
    p.setColor(QPalette::Window, window);
    p.setColor(QPalette::WindowText, text);
    p.setColor(QPalette::Base, base);
    p.setColor(QPalette::AlternateBase, window);
    p.setColor(QPalette::ToolTipBase, base);
    p.setColor(QPalette::ToolTipText, text);
    p.setColor(QPalette::PlaceholderText, QColor(0x9a, 0x9a, 0xa0));
    p.setColor(QPalette::Text, text);
    p.setColor(QPalette::Button, button);
    p.setColor(QPalette::ButtonText, text);
    p.setColor(QPalette::BrightText, Qt::white);
    p.setColor(QPalette::Highlight, QColor(0x35, 0x84, 0xe4));
    p.setColor(QPalette::HighlightedText, Qt::white);
    p.setColor(QPalette::Link, QColor(0x78, 0xae, 0xed));
    p.setColor(QPalette::Light, button.lighter(130));
    p.setColor(QPalette::Midlight, button.lighter(115));
    p.setColor(QPalette::Mid, button.darker(120));
    p.setColor(QPalette::Dark, button.darker(150));
    p.setColor(QPalette::Shadow, Qt::black);
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        p.setColor(QPalette::Disabled, role, QColor(0x80, 0x80, 0x86));
    return p;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts); // the daily-cycle page's WebEngine
    // Offscreen, the screens are ours rather than the platform's default 800 x 600, which would
    // bound the windows that keep within their screen: the desktop, 1920 x 1200 at any scale,
    // and the small screen to its right, 512 x 384 at any scale.
    QTemporaryDir screens;
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    if (platform.isEmpty() || platform == "offscreen") {
        bool given = false;
        double scale = qEnvironmentVariable("QT_SCALE_FACTOR").toDouble(&given);
        if (!given || scale <= 0)
            scale = 1;
        const auto pixels = [scale](int logical) { return qRound(logical * scale); };
        const QString config = screens.filePath(QStringLiteral("screens.json"));
        QFile file(config);
        if (!file.open(QIODevice::WriteOnly))
            return 1;
        file.write(QStringLiteral(R"({"screens": [
            {"name": "desktop", "x": 0, "y": 0, "width": %1, "height": %2, "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1},
            {"name": "%5", "x": %1, "y": 0, "width": %3, "height": %4, "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})")
                       .arg(pixels(1920)).arg(pixels(1200)).arg(pixels(512)).arg(pixels(384)).arg(QLatin1String(smallScreenName))
                       .toUtf8());
        file.close();
        qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + config.toLocal8Bit());
    }
    QApplication app(argc, argv);
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s <output folder> <light|dark>\n", argv[0]);
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    const QString scheme = QString::fromLocal8Bit(argv[2]);
    const QString only = argc > 3 ? QString::fromLocal8Bit(argv[3]) : QString();
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    QApplication::setPalette(scheme == QLatin1String("dark") ? darkPalette() : QApplication::style()->standardPalette());
    QDir().mkpath(folder);
    const int scale = qRound(qApp->devicePixelRatio());
    // A desktop whose keyboard-shortcut settings are installed, as the Automation tab finds them.
    QTemporaryDir desktop;
    QDir().mkpath(desktop.filePath(QStringLiteral("applications")));
    QFile keyboardSettings(desktop.filePath(QStringLiteral("applications/xfce4-keyboard-settings.desktop")));
    if (keyboardSettings.open(QIODevice::WriteOnly))
        keyboardSettings.write("[Desktop Entry]\nType=Application\nName=Keyboard\nExec=xfce4-keyboard-settings\n");
    keyboardSettings.close();
    qputenv("XDG_DATA_HOME", desktop.path().toLocal8Bit());

    int failures = 0;
    for (const Shot &shot : shots()) {
        if (!shot.name.startsWith(only))
            continue;
        // The first daily-cycle page of this program never receives its state (the Daily Cycle
        // window's own process is not affected): a page shot that waited in vain is built again once.
        std::unique_ptr<Showcase> showcase;
        std::unique_ptr<QWidget> window;
        QWidget *target = nullptr;
        for (int attempt = 0; attempt < 2; ++attempt) {
            pageNotReady = false;
            window.reset();
            showcase = std::make_unique<Showcase>(shot.newUser);
            window.reset(shot.build(*showcase));
            window->show();
            if (!QTest::qWaitForWindowExposed(window.get()))
                ++failures;
            target = window.get();
            if (shot.prepare)
                if (QWidget *other = shot.prepare(window.get()))
                    target = other;
            if (!pageNotReady)
                break;
        }
        // Layouts with wrapped text settle over a few passes (a scroll bar that appears narrows them).
        QTest::qWait(50);
        if (pageNotReady) {
            std::fprintf(stderr, "%s: taken before the page showed its state\n", qPrintable(shot.name));
            ++failures;
        }
        const QString path =
            QDir(folder).filePath(QStringLiteral("%1-%2@%3x.png").arg(shot.name, scheme).arg(scale));
        if (!target->grab().save(path)) {
            std::fprintf(stderr, "could not write %s\n", qPrintable(path));
            ++failures;
        } else {
            std::printf("%s\n", qPrintable(path));
        }
    }
    return failures == 0 ? 0 : 1;
}
