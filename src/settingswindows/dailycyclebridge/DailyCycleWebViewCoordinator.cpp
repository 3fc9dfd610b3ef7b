#include "settingswindows/dailycyclebridge/DailyCycleWebViewCoordinator.h"

#include "core/QuenmiraState.h"
#include "dailycycle/DailyCycleController.h"
#include "dailycycle/EffectSuppressionController.h"
#include "settingswindows/dailycyclebridge/PageScriptSink.h"

#include <QJsonDocument>
#include <QPointer>

#include <cmath>

namespace quenmira {

DailyCycleWebViewCoordinator::DailyCycleWebViewCoordinator(QuenmiraState &state,
                                                           DailyCycleController &dailyCycleController,
                                                           DailyCycleSettingsFlow &settingsFlow,
                                                           LearningAdjustmentSession &learningAdjustmentSession,
                                                           Clock nowProvider, TimeZoneSource calendar, QObject *parent)
    : QObject(parent)
    , m_state(state)
    , m_dailyCycleController(dailyCycleController)
    , m_settingsFlow(settingsFlow)
    , m_learningAdjustmentSession(learningAdjustmentSession)
    , m_nowProvider(nowProvider)
    , m_payloads(state, dailyCycleController, learningAdjustmentSession, std::move(nowProvider), std::move(calendar))
{
    const AmbientLightSnapshot &ambient = dailyCycleController.ambientLightSnapshot();
    m_lastAmbientShown = std::tuple(ambient.status, ambient.smoothedLux, ambient.sourceName);
    m_lastPending = learningAdjustmentSession.pendingAdjustment();
    subscribe();
}

DailyCycleWebViewCoordinator::~DailyCycleWebViewCoordinator()
{
    for (const QMetaObject::Connection &c : std::as_const(m_subscriptions))
        disconnect(c);
}

template <typename F>
void DailyCycleWebViewCoordinator::later(F fn)
{
    // Queued on this object: a delivery after the coordinator is gone is dropped by Qt.
    QMetaObject::invokeMethod(this, std::move(fn), Qt::QueuedConnection);
}

void DailyCycleWebViewCoordinator::subscribe()
{
    // The current values are not delivered at subscription: the page gets everything from its
    // first full push once it is ready, and a correction committed before the window opened shows
    // no confirmation.
    // Deliveries queue up (thirty a second during a fade), so each one sends the level the daily
    // cycle shows when it runs, never an older one that would make the page's readout jump back.
    m_subscriptions << connect(&m_dailyCycleController, &DailyCycleController::snapshotChanged, this, [this] {
        later([this] {
            pushStateIfNeeded(false);
            pushCurrent(m_dailyCycleController.snapshot());
        });
    });
    // The room-light snapshot is republished at every level the daily cycle applies (it carries the
    // levels before and after the extras), some thirty times a second during a fade. Only what the
    // page shows of it forces the whole state; the levels reach the page through the snapshots.
    m_subscriptions << connect(&m_dailyCycleController, &DailyCycleController::ambientLightSnapshotChanged, this,
                               [this](const AmbientLightSnapshot &snapshot) {
                                   const auto shown = std::tuple(snapshot.status, snapshot.smoothedLux, snapshot.sourceName);
                                   if (shown == m_lastAmbientShown)
                                       return;
                                   m_lastAmbientShown = shown;
                                   later([this] { pushStateIfNeeded(true); });
                               });
    // The session republishes "nothing pending" at every cancel; only a correction that starts,
    // changes or ends forces the whole state.
    m_subscriptions << connect(&m_learningAdjustmentSession, &LearningAdjustmentSession::pendingAdjustmentChanged, this,
                               [this](const std::optional<LearningAdjustmentSession::PendingAdjustment> &pending) {
                                   if (pending == m_lastPending)
                                       return;
                                   m_lastPending = pending;
                                   later([this] { pushStateIfNeeded(true); });
                               });
    m_subscriptions << connect(&m_learningAdjustmentSession, &LearningAdjustmentSession::lastCommittedExampleChanged,
                               this, [this](const std::optional<LearningExample> &example) {
                                   if (!example)
                                       return;
                                   later([this, committed = *example] {
                                       presentLearningConfirmation(committed);
                                       pushStateIfNeeded(true);
                                   });
                               });
    // Whatever the page shows of the store: a change made elsewhere (the menu, the Advanced
    // Settings window, automation) reaches the page as an unforced push.
    const auto unforced = [this] { later([this] { pushStateIfNeeded(false); }); };
    m_subscriptions << connect(&m_state, &QuenmiraState::isEnabledChanged, this, unforced)
                    << connect(&m_state, &QuenmiraState::comfortSettingsChanged, this, unforced)
                    << connect(&m_state, &QuenmiraState::isLearningEnabledChanged, this, unforced)
                    << connect(&m_state, &QuenmiraState::hasCompletedLearningOnboardingChanged, this, unforced)
                    << connect(&m_state, &QuenmiraState::learningExamplesChanged, this, unforced)
                    << connect(&m_state, &QuenmiraState::learningModelConfigurationChanged, this, unforced)
                    << connect(&m_state, &QuenmiraState::ambientLightSettingsChanged, this, unforced)
                    << connect(&m_state, &QuenmiraState::solarLocationChanged, this, unforced)
                    << connect(&m_state, &QuenmiraState::isEffectSuppressedChanged, this, unforced);
}

void DailyCycleWebViewCoordinator::setEffectSuppression(EffectSuppressionController &controller)
{
    m_payloads.setEffectSuppression(&controller);
    // Republished while a pause runs, so the minutes left count down on the page as in the menu.
    m_subscriptions << connect(&controller, &EffectSuppressionController::snapshotChanged, this,
                               [this] { later([this] { pushStateIfNeeded(false); }); });
}

void DailyCycleWebViewCoordinator::sendFirstState()
{
    if (m_isClosed || !m_sink)
        return;
    QJsonObject configuration = m_payloads.configurationPayload();
    configuration.insert(QStringLiteral("current"), m_payloads.currentLevelPayload());
    evaluate(applyStateScript(DailyCyclePagePayloads::jsonText(configuration)));
}

QString DailyCycleWebViewCoordinator::applyStateScript(const QString &json)
{
    return QStringLiteral("window.QuenmiraNative?.applyState(") + json + QStringLiteral(");");
}

QString DailyCycleWebViewCoordinator::applyCurrentScript(const QString &json)
{
    return QStringLiteral("window.QuenmiraNative?.applyCurrent(") + json + QStringLiteral(");");
}

QString DailyCycleWebViewCoordinator::showLearningConfirmationScript(const QString &json)
{
    return QStringLiteral("window.QuenmiraNative?.showLearningConfirmation(") + json + QStringLiteral(");");
}

bool DailyCycleWebViewCoordinator::canPush() const
{
    return m_isReady && m_sink != nullptr;
}

void DailyCycleWebViewCoordinator::evaluate(const QString &script)
{
    m_sink->evaluateScript(script);
}

void DailyCycleWebViewCoordinator::pageDidFinishLoading()
{
    if (m_isClosed)
        return;
    m_isReady = true;
    pushStateIfNeeded(true);
}

void DailyCycleWebViewCoordinator::pushStateIfNeeded(bool force)
{
    if (!canPush())
        return;
    QJsonObject configuration = m_payloads.configurationPayload();
    const QString configurationText = DailyCyclePagePayloads::jsonText(configuration);
    if (!force && m_lastConfigurationSignature == configurationText) {
        const QString currentText = DailyCyclePagePayloads::jsonText(m_payloads.currentPayload());
        if (currentText == m_lastCurrentSignature)
            return;
        m_lastCurrentSignature = currentText;
        evaluate(applyCurrentScript(currentText));
        return;
    }
    m_lastConfigurationSignature = configurationText;
    m_lastCurrentSignature = DailyCyclePagePayloads::jsonText(m_payloads.currentPayload());
    configuration.insert(QStringLiteral("current"), m_payloads.currentLevelPayload());
    evaluate(applyStateScript(DailyCyclePagePayloads::jsonText(configuration)));
}

void DailyCycleWebViewCoordinator::pushCurrent(const DailyCycleSnapshot &snapshot)
{
    if (!canPush())
        return;
    const QString currentText = DailyCyclePagePayloads::jsonText(m_payloads.currentPayload(snapshot));
    if (currentText == m_lastCurrentSignature)
        return;
    m_lastCurrentSignature = currentText;
    evaluate(applyCurrentScript(currentText));
}

void DailyCycleWebViewCoordinator::presentLearningConfirmation(const LearningExample &example)
{
    if (!canPush())
        return;
    evaluate(showLearningConfirmationScript(DailyCyclePagePayloads::jsonText(m_payloads.confirmationPayload(example))));
}

void DailyCycleWebViewCoordinator::markConfigurationAsSent(const QString &editedKey)
{
    // The page drew its edit itself, but nothing that follows from it: a switch to Automatic in the
    // evening opens the recording of corrections, a later evening start closes it.
    const QJsonObject configuration = m_payloads.configurationPayload();
    if (m_lastConfigurationSignature) {
        QJsonObject others = configuration;
        others.remove(editedKey);
        QJsonObject sentOthers = QJsonDocument::fromJson(m_lastConfigurationSignature->toUtf8()).object();
        sentOthers.remove(editedKey);
        if (DailyCyclePagePayloads::jsonText(others) == DailyCyclePagePayloads::jsonText(sentOthers)) {
            m_lastConfigurationSignature = DailyCyclePagePayloads::jsonText(configuration);
            return;
        }
    }
    pushStateIfNeeded(true);
}

void DailyCycleWebViewCoordinator::shutdown()
{
    if (m_isClosed)
        return;
    m_isClosed = true;
    m_isReady = false;
    for (const QMetaObject::Connection &c : std::as_const(m_subscriptions))
        disconnect(c);
    m_subscriptions.clear();
    // A preview the page left behind ends with the window. Anyone else's stays: a pending
    // correction's, which the session can still commit, and a settings page's running preview.
    m_dailyCycleController.clearPreview(this);
    if (PageScriptSink *sink = std::exchange(m_sink, nullptr))
        sink->detachFromPage();
}

} // namespace quenmira
