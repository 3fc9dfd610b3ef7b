#pragma once

#include "dailycycle/AmbientLightSnapshot.h"
#include "dailycycle/DailyCycleSnapshot.h"
#include "dailycycle/LearningAdjustmentSession.h"
#include "foundation/Clock.h"
#include "settingswindows/dailycyclebridge/DailyCyclePagePayloads.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QMetaObject>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>
#include <tuple>

namespace quenmira {

class QuenmiraState;
class DailyCycleController;
class DailyCycleSettingsFlow;
class EffectSuppressionController;
class PageScriptSink;
struct LearningExample;

// The native end of the daily-cycle page's two-way bridge, one per opening of the settings window.
// It performs the page's messages (one-way: the page learns the outcome from the next push) and
// pushes state into the page through its script sink by calling window.QuenmiraNative's applyState,
// applyCurrent and showLearningConfirmation, each only when the text it would send differs from the
// text sent last. Nothing is pushed before the page is ready; after shutdown() nothing happens at all.
//
// It watches the daily cycle's snapshots, the room-light state, the pending learning correction,
// the committed examples and the settings store, each delivered on a later turn of the event loop
// than the change. Main thread only.
class DailyCycleWebViewCoordinator : public QObject
{
    Q_OBJECT
public:
    // The name of the page's message handler.
    static QString messageHandlerName() { return QStringLiteral("quenmira"); }

    // settingsFlow: through which the page's switches, mode and learning edits fade in; its
    // profile and schedule edits reach the daily cycle at once.
    DailyCycleWebViewCoordinator(QuenmiraState &state, DailyCycleController &dailyCycleController,
                                 DailyCycleSettingsFlow &settingsFlow, LearningAdjustmentSession &learningAdjustmentSession,
                                 Clock nowProvider = systemClock(), TimeZoneSource calendar = TimeZoneSource::system(),
                                 QObject *parent = nullptr);
    ~DailyCycleWebViewCoordinator() override;

    // Why the effects are off while Quenmira is on: shown on the page and followed.
    void setEffectSuppression(EffectSuppressionController &controller);
    // Whether the desktop shows Quenmira's tray.
    void setTrayAvailability(std::function<bool()> isAvailable) { m_payloads.setTrayAvailability(std::move(isAvailable)); }
    // The tray appeared or went: the page is told with an unforced push.
    void trayAvailabilityChanged() { pushStateIfNeeded(false); }

    // The whole state as the page draws its first frame from it: sent once through the sink before
    // the page is ready (the window's process hands it to the page before the page's scripts run).
    // The page still gets its forced push once ready; nothing is recorded as sent.
    void sendFirstState();

    // The page the pushes go to; the sink must outlive the coordinator or be detached with nullptr.
    void setScriptSink(PageScriptSink *sink) { m_sink = sink; }

    bool isReady() const { return m_isReady; }
    bool isClosed() const { return m_isClosed; }
    const std::optional<QString> &lastConfigurationSignature() const { return m_lastConfigurationSignature; }
    const std::optional<QString> &lastCurrentSignature() const { return m_lastCurrentSignature; }
    const DailyCyclePagePayloads &payloads() const { return m_payloads; }

    // The page finished loading: ready, then the whole state.
    void pageDidFinishLoading();
    // A message posted by the page to the named handler; anything but an object for "quenmira" is ignored.
    void receiveScriptMessage(const QString &handlerName, const QJsonValue &body);
    // Performs one message (see the .cpp for every type); ignored once closed.
    void handleMessage(const QJsonObject &message);

    // Sends applyState when forced, when nothing was sent yet or when the configuration changed;
    // otherwise applyCurrent when the level or the switch changed.
    void pushStateIfNeeded(bool force);
    // Ends the bridge: no more pushes, messages or subscriptions; the preview the page showed ends,
    // anyone else's (a pending learning correction, a settings page's) stays. Only the first call acts.
    void shutdown();

    // Minute of the day of page hours: × 60, rounded halves away from zero, wrapped into the day.
    // Nothing when the hours are not finite or too large to convert.
    static std::optional<int> normalizedMinute(double hours);

    // The script texts of the three calls.
    static QString applyStateScript(const QString &json);
    static QString applyCurrentScript(const QString &json);
    static QString showLearningConfirmationScript(const QString &json);

private:
    void subscribe();
    void pushCurrent(const DailyCycleSnapshot &snapshot);
    void presentLearningConfirmation(const LearningExample &example);
    bool canPush() const;
    void evaluate(const QString &script);
    // After the page's own edit of the configuration's editedKey, which it already shows: recorded
    // as sent when nothing else in the configuration changed with it, else the whole state is sent.
    void markConfigurationAsSent(const QString &editedKey);
    // Makes the store changes of change; the daily cycle takes them with a fade.
    void changeFadingIn(const std::function<void()> &change);
    // Calls fn on a later turn of the event loop, unless this coordinator is gone by then.
    template <typename F>
    void later(F fn);

    void handleSetMode(const QJsonObject &message);
    void handleSetLearning(const QJsonObject &message);
    void handleSetAmbientLight(const QJsonObject &message);
    void handleLearningPreview(const QJsonObject &message);
    void handleUndoLearningExample(const QJsonObject &message);
    void handleSetLearningExampleImportance(const QJsonObject &message);
    void handlePreviewMax(const QJsonObject &message);
    void applyManualProfile(const QJsonObject &profile);
    void applyAutomaticSchedule(const QJsonObject &message);

    PageScriptSink *m_sink = nullptr;
    QuenmiraState &m_state;
    DailyCycleController &m_dailyCycleController;
    DailyCycleSettingsFlow &m_settingsFlow;
    LearningAdjustmentSession &m_learningAdjustmentSession;
    Clock m_nowProvider;
    DailyCyclePagePayloads m_payloads;
    bool m_isReady = false;
    bool m_isClosed = false;
    std::optional<QString> m_lastConfigurationSignature;
    std::optional<QString> m_lastCurrentSignature;
    QList<QMetaObject::Connection> m_subscriptions;
    // Status, smoothed lux and source name of the room-light snapshot last delivered.
    std::tuple<AmbientLightStatus, std::optional<double>, std::optional<QString>> m_lastAmbientShown;
    std::optional<LearningAdjustmentSession::PendingAdjustment> m_lastPending;
};

} // namespace quenmira
