#pragma once

#include "core/QuenmiraState.h"
#include "dailycycle/CycleOnFakeEngine.h"
#include "dailycycle/DailyCycleController.h"
#include "dailycycle/DailyCycleSettingsFlow.h"
#include "dailycycle/LearningAdjustmentSession.h"
#include "foundation/UserDefaults.h"
#include "support/VirtualTime.h"
#include "settingswindows/dailycyclebridge/DailyCycleWebViewCoordinator.h"
#include "settingswindows/dailycyclebridge/PageScriptSink.h"
#include "support/FakeAmbientLightProvider.h"
#include "core/StateTestSupport.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>

namespace quenmira::test {

// One call into the page: the function of window.QuenmiraNative and its argument.
struct PageCall {
    QString function;
    QJsonObject payload;
};

// Records every script instead of running it in a page.
class RecordingScriptSink final : public PageScriptSink
{
public:
    void evaluateScript(const QString &script) override { scripts << script; }
    void detachFromPage() override { ++detachCount; }

    // The recorded scripts as calls; a script of any other shape fails the parse with an empty name.
    QList<PageCall> calls() const
    {
        QList<PageCall> result;
        static const QString prefix = QStringLiteral("window.QuenmiraNative?.");
        for (const QString &script : scripts) {
            PageCall call;
            const qsizetype open = script.indexOf(QLatin1Char('('));
            if (script.startsWith(prefix) && script.endsWith(QStringLiteral(");")) && open > 0) {
                call.function = script.mid(prefix.size(), open - prefix.size());
                call.payload = QJsonDocument::fromJson(script.mid(open + 1, script.size() - open - 3).toUtf8()).object();
            }
            result << call;
        }
        return result;
    }
    QStringList functions() const
    {
        QStringList names;
        for (const PageCall &call : calls())
            names << call.function;
        return names;
    }
    PageCall last() const { return calls().isEmpty() ? PageCall{} : calls().constLast(); }
    void clear() { scripts.clear(); }

    QStringList scripts;
    int detachCount = 0;
};

// The page bridge with everything real behind it: the settings store on a temporary file, the
// daily cycle on a recording engine switched on at 23:00 UTC (night in both modes) with its first
// fade over, following the store through the settings flow, the learning session with its 10 s
// delay, all on virtual time.
struct PageBridgeRig
{
    explicit PageBridgeRig(ComfortMode mode = ComfortMode::manual, bool learning = false)
        : scheduler(QDateTime(QDate(2024, 5, 1), QTime(23, 0), QTimeZone::utc()))
        , dir(testing::makeTemporaryDir())
        , path(dir->filePath(QStringLiteral("settings.json")))
        , defaults(std::make_unique<UserDefaults>(path))
        , state(std::make_unique<QuenmiraState>(defaults.get()))
        , cycle(engine, QTimeZone::utc(), scheduler.clock(), scheduler, std::chrono::milliseconds(5000),
                Period::perSecond(30), 2.0, makeProvider())
        , session(*state, cycle, QTimeZone::utc(), scheduler.clock(), std::chrono::seconds(10),
                  std::chrono::seconds(60), &scheduler)
        , flow(*state, cycle)
    {
        state->setEnabled(true);
        state->setComfortMode(mode);
        state->setLearningEnabled(learning);
        scheduler.advance(std::chrono::milliseconds(2100));
        openPage();
    }

    // A new coordinator, as at each opening of the window, not yet ready.
    void openPage()
    {
        coordinator = std::make_unique<DailyCycleWebViewCoordinator>(*state, cycle, flow, session,
                                                                     scheduler.clock(), QTimeZone::utc());
        coordinator->setScriptSink(&sink);
    }
    // Ready, with the first full push and everything queued delivered, then a clean record.
    void makeReady()
    {
        coordinator->pageDidFinishLoading();
        settle();
        sink.clear();
    }
    // Runs every delivery queued on the event loop.
    static void settle() { QCoreApplication::processEvents(); }

    void post(const QByteArray &json) { post(QJsonDocument::fromJson(json).object()); }
    void post(const QJsonObject &message)
    {
        coordinator->receiveScriptMessage(DailyCycleWebViewCoordinator::messageHandlerName(), message);
    }

    // What the settings file holds now, as a fresh store reads it at the next launch.
    std::unique_ptr<QuenmiraState> reloadedState()
    {
        reloadedDefaults = std::make_unique<UserDefaults>(path);
        return std::make_unique<QuenmiraState>(reloadedDefaults.get());
    }
    // The text of the configuration as the page would receive it now.
    QString configurationText() const
    {
        return DailyCyclePagePayloads::jsonText(coordinator->payloads().configurationPayload());
    }

    VirtualScheduler scheduler;
    std::unique_ptr<QTemporaryDir> dir; // on tmpfs when there is one: the store syncs every write
    QString path;
    std::unique_ptr<UserDefaults> defaults;
    std::unique_ptr<QuenmiraState> state;
    LevelRecordingEngine engine;
    FakeAmbientLightProvider *ambient = nullptr; // owned by the cycle
    DailyCycleController cycle;
    LearningAdjustmentSession session;
    DailyCycleSettingsFlow flow; // after the session, as in the application
    RecordingScriptSink sink;
    std::unique_ptr<DailyCycleWebViewCoordinator> coordinator;
    std::unique_ptr<UserDefaults> reloadedDefaults;

private:
    std::unique_ptr<AmbientLightProviding> makeProvider()
    {
        auto provider = std::make_unique<FakeAmbientLightProvider>();
        ambient = provider.get();
        return provider;
    }
};

} // namespace quenmira::test
