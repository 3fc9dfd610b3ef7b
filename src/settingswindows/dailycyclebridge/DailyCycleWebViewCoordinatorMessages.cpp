// The page's messages: each one is performed at once on the main thread, and never answered; the
// page learns the outcome from the pushes that follow. Every field is untrusted: a wrong type counts
// as absent, and no message can store a value the store's setters would not accept.

#include "core/DailyCycleSettingRows.h"
#include "core/QuenmiraState.h"
#include "dailycycle/DailyCycleController.h"
#include "dailycycle/DailyCycleSettingsFlow.h"
#include "dailycycle/LearningAdjustmentSession.h"
#include "foundation/Json.h"
#include "settingswindows/dailycyclebridge/DailyCycleWebViewCoordinator.h"

#include <QUuid>

#include <cmath>
#include <algorithm>

namespace quenmira {

namespace {

// A finite JSON number; anything else (strings, null, objects) is absent.
std::optional<double> number(const QJsonValue &value)
{
    if (!value.isDouble())
        return std::nullopt;
    const double d = value.toDouble();
    return std::isfinite(d) ? std::optional(d) : std::nullopt;
}

// toBool() alone gives false for anything that is not a boolean, so the type test keeps "absent"
// apart from a sent false. A 1 or a "true" in quotes counts as absent.
std::optional<bool> boolean(const QJsonValue &value)
{
    return value.isBool() ? std::optional(value.toBool()) : std::nullopt;
}

std::optional<QJsonObject> object(const QJsonValue &value)
{
    return value.isObject() ? std::optional(value.toObject()) : std::nullopt;
}

// The standard 36-character text form, in either case.
std::optional<QUuid> uuid(const QJsonValue &value)
{
    if (!value.isString())
        return std::nullopt;
    const QString text = value.toString();
    // QUuid::fromString() also reads the braced form, which is 38 characters long. The size and
    // the brace test leave only the plain one.
    if (text.size() != 36 || text.startsWith(QLatin1Char('{')))
        return std::nullopt;
    const QUuid id = QUuid::fromString(text);
    // fromString() reports a failure as a null id, so a null result is a parse error unless the
    // text spelled the null id itself.
    if (id.isNull() && text != QStringLiteral("00000000-0000-0000-0000-000000000000"))
        return std::nullopt;
    return id;
}

// Halves away from zero, on a value already known to fit.
qint64 roundedMinutes(double minutes)
{
    // 450.5 becomes 451 and -0.5 becomes -1. The caller must rule out huge values first, because
    // casting a double beyond the range of qint64 is undefined; normalizedMinute() does so.
    return qint64(std::round(minutes));
}

// Two page times agree when they name the same minute on the page's own scale.
bool sameHours(double sent, double stored)
{
    // The tolerance is half a minute in hours, about 0.0083. Against a stored 22.5, a sent 22.505
    // (0.3 minutes off) agrees and 22.51 (0.6 minutes off) does not. Nothing is wrapped here, so
    // 24.5 and 0.5 count as different times.
    return std::abs(sent - stored) < 0.5 / 60.0;
}

} // namespace

// Turns page hours into a whole minute of the day, so 22.5 becomes 1350. Hours outside one day are
// accepted too: 25.0 reaches wrapMinutesOfDay() as 1500. An empty result makes the callers drop
// the whole message.
std::optional<int> DailyCycleWebViewCoordinator::normalizedMinute(double hours)
{
    // The checks are made on the product, since a finite number of hours near the limit of a
    // double turns infinite once multiplied by 60.
    const double minutes = hours * 60.0;
    // Anything beyond ±2^53 minutes is no time a page sends and would not convert exactly.
    if (!std::isfinite(minutes) || std::abs(minutes) > 9.0e15)
        return std::nullopt;
    return DailyCycleSettings::wrapMinutesOfDay(roundedMinutes(minutes));
}

// Lets through only object bodies sent to this coordinator's own handler name, so handleMessage()
// can look fields up directly.
void DailyCycleWebViewCoordinator::receiveScriptMessage(const QString &handlerName, const QJsonValue &body)
{
    if (handlerName != messageHandlerName() || !body.isObject())
        return;
    handleMessage(body.toObject());
}

void DailyCycleWebViewCoordinator::handleMessage(const QJsonObject &message)
{
    // Once the coordinator is closed, a late message must not change the settings or start a
    // preview.
    if (m_isClosed)
        return;
    const QJsonValue typeValue = message.value(QStringLiteral("type"));
    if (!typeValue.isString())
        return;
    // A type that matches none of the branches falls through without any effect or push.
    const QString type = typeValue.toString();

    if (type == QStringLiteral("ready")) {
        // The flag is set before the push, so the push already finds the page marked as ready.
        m_isReady = true;
        pushStateIfNeeded(true);
    } else if (type == QStringLiteral("setMode")) {
        handleSetMode(message);
    } else if (type == QStringLiteral("setLearning")) {
        handleSetLearning(message);
    } else if (type == QStringLiteral("setAmbientLight")) {
        handleSetAmbientLight(message);
    } else if (type == QStringLiteral("learningPreview")) {
        handleLearningPreview(message);
    } else if (type == QStringLiteral("commitLearningExample")) {
        // The confirmation comes from the subscription to committed examples.
        m_learningAdjustmentSession.commitPending();
        pushStateIfNeeded(true);
    } else if (type == QStringLiteral("clearLearningPreview")) {
        // Drops what learningPreview submitted; commitLearningExample is the other way such an
        // adjustment ends.
        m_learningAdjustmentSession.cancel();
    } else if (type == QStringLiteral("undoLearningExample")) {
        handleUndoLearningExample(message);
    } else if (type == QStringLiteral("setLearningExampleImportance")) {
        handleSetLearningExampleImportance(message);
    } else if (type == QStringLiteral("setManualProfile")) {
        if (const auto profile = object(message.value(QStringLiteral("profile"))))
            applyManualProfile(*profile);
    } else if (type == QStringLiteral("setAutomaticSchedule")) {
        // The whole message is passed on because its "schedule" lies directly in it, whereas a
        // manual profile is nested under "profile".
        applyAutomaticSchedule(message);
    } else if (type == QStringLiteral("previewMax")) {
        handlePreviewMax(message);
    }
}

// Runs one state change under the animated update policy. The callers' lambdas capture locals by
// reference and the handlers go on to use the changed state, so the change has to run before
// withPolicy() returns.
void DailyCycleWebViewCoordinator::changeFadingIn(const std::function<void()> &change)
{
    m_settingsFlow.withPolicy(DailyCycleUpdatePolicy::animated, change);
}

void DailyCycleWebViewCoordinator::handleSetMode(const QJsonObject &message)
{
    const QJsonValue value = message.value(QStringLiteral("mode"));
    std::optional<ComfortMode> mode;
    // Comparing whole JSON values also covers the wrong types: a number or a missing field equals
    // neither string and leaves mode empty.
    if (value == QJsonValue(QStringLiteral("manual")))
        mode = ComfortMode::manual;
    else if (value == QJsonValue(QStringLiteral("automatic")))
        mode = ComfortMode::automatic;
    if (!mode)
        return;
    // Reached only with a known mode, so an unknown one leaves a running adjustment alone. The
    // adjustment is dropped before the mode changes under it.
    m_learningAdjustmentSession.cancel();
    changeFadingIn([&] { m_state.setComfortMode(*mode); });
    // The page already shows the mode it sent, so the configuration is marked as sent instead of
    // being pushed back.
    markConfigurationAsSent(QStringLiteral("mode"));
}

void DailyCycleWebViewCoordinator::handleSetLearning(const QJsonObject &message)
{
    // A missing or mistyped "enabled" counts as false and turns learning off. The onboarding flag
    // stays optional instead, so the store can tell "not sent" from false.
    const bool enabled = boolean(message.value(QStringLiteral("enabled"))).value_or(false);
    const std::optional<bool> onboarding = boolean(message.value(QStringLiteral("onboardingCompleted")));
    // A pending adjustment belongs to learning, so it is dropped before learning is switched off.
    if (!enabled)
        m_learningAdjustmentSession.cancel();
    changeFadingIn([&] { m_state.setLearningEnabled(enabled, onboarding, m_nowProvider()); });
    pushStateIfNeeded(true);
}

void DailyCycleWebViewCoordinator::handleSetAmbientLight(const QJsonObject &message)
{
    // As with learning, a missing or mistyped flag counts as off.
    const bool enabled = boolean(message.value(QStringLiteral("enabled"))).value_or(false);
    changeFadingIn([&] { m_state.setAmbientLightEnabled(enabled); });
    pushStateIfNeeded(true);
}

// Submits the level the page is trying out to the adjustment session. It stays pending there until
// commitLearningExample commits it or one of the handlers cancels it.
void DailyCycleWebViewCoordinator::handleLearningPreview(const QJsonObject &message)
{
    const std::optional<double> warmth = number(message.value(QStringLiteral("warmth")));
    const std::optional<double> dimming = number(message.value(QStringLiteral("dimming")));
    // A preview needs the daily cycle enabled and not suppressed, learning on, automatic mode and
    // both levels. When one of these fails, the session is cancelled rather than the message
    // merely ignored, so an earlier preview does not stay on.
    if (!m_state.isEnabled() || !m_state.isLearningEnabled() || m_state.isEffectSuppressed()
        || m_state.comfortSettings().mode != ComfortMode::automatic || !warmth || !dimming) {
        m_learningAdjustmentSession.cancel();
        return;
    }
    const QJsonValue effect = message.value(QStringLiteral("effect"));
    // Each flag is cleared only when the other effect is named. "warmth" gives changedWarmth
    // alone, "dimming" gives changedDimming alone, and a missing or unknown effect counts as a
    // change of both.
    const bool changedWarmth = effect != QJsonValue(QStringLiteral("dimming"));
    const bool changedDimming = effect != QJsonValue(QStringLiteral("warmth"));
    // Dimming comes first in ComfortLevel. Both are doubles, so swapping them would compile and
    // exchange the two effects.
    const ComfortLevel level = ComfortLevel{*dimming, *warmth}.clamped();
    m_learningAdjustmentSession.submit(level, changedWarmth, changedDimming, LearningAdjustmentSource::direct);
}

void DailyCycleWebViewCoordinator::handleUndoLearningExample(const QJsonObject &message)
{
    // Only a missing id means "the newest"; an id that is not a UUID removes nothing at all.
    const QJsonValue idValue = message.value(QStringLiteral("id"));
    const bool absent = idValue.isUndefined() || idValue.isNull();
    const std::optional<QUuid> id = uuid(idValue);
    // Returns before the session is cancelled, so a malformed id leaves the preview as it was.
    if (!absent && !id)
        return;
    m_learningAdjustmentSession.cancel();
    changeFadingIn([&] {
        // An empty id can only mean an absent one here, since the malformed case has already
        // returned.
        if (id)
            m_state.removeLearningExample(*id);
        else
            m_state.undoLastLearningExample();
    });
    // Clears under the same owner, this, that handlePreviewMax() uses when it sets a preview.
    m_dailyCycleController.clearPreview(this);
    pushStateIfNeeded(true);
}

void DailyCycleWebViewCoordinator::handleSetLearningExampleImportance(const QJsonObject &message)
{
    const std::optional<QUuid> id = uuid(message.value(QStringLiteral("id")));
    const QJsonValue importanceValue = message.value(QStringLiteral("importance"));
    // The importance must be a string with a known raw value. Otherwise the optional stays empty
    // and the message is dropped below.
    const std::optional<LearningImportance> importance =
        importanceValue.isString() ? learningImportanceFromRawString(importanceValue.toString()) : std::nullopt;
    if (!id || !importance)
        return;
    changeFadingIn([&] { m_state.setLearningExampleImportance(*id, *importance); });
    // The examples are read after the change, so the confirmation shows the importance as stored.
    // For an id that matches no example nothing is confirmed, but the state is still pushed.
    for (const LearningExample &example : m_state.learningExamples()) {
        if (example.id == *id) {
            presentLearningConfirmation(example);
            break;
        }
    }
    pushStateIfNeeded(true);
}

// Shows a fixed level while the page asks for it. A learning adjustment is cancelled either way,
// so the two previews do not compete.
void DailyCycleWebViewCoordinator::handlePreviewMax(const QJsonObject &message)
{
    m_learningAdjustmentSession.cancel();
    // Comparing the optional with true sends both false and absent to the branch that clears the
    // preview.
    if (boolean(message.value(QStringLiteral("enabled"))) == true) {
        // A missing level counts as 0, that is, no effect, rather than making the message invalid.
        const double warmth = number(message.value(QStringLiteral("warmth"))).value_or(0.0);
        const double dimming = number(message.value(QStringLiteral("dimming"))).value_or(0.0);
        m_dailyCycleController.setPreviewLevel(ComfortLevel{dimming, warmth}.clamped(), this);
    } else {
        m_dailyCycleController.clearPreview(this);
    }
}

// Takes a whole manual profile or nothing: each field is read and checked before the store is
// touched. A field that is missing or no number drops the message without a redraw, while a
// well-formed schedule that breaks the rules gets one.
void DailyCycleWebViewCoordinator::applyManualProfile(const QJsonObject &profile)
{
    const auto schedule = object(profile.value(QStringLiteral("schedule")));
    const auto effects = object(profile.value(QStringLiteral("effects")));
    if (!schedule || !effects)
        return;
    const auto warmth = object(effects->value(QStringLiteral("warmth")));
    const auto dimming = object(effects->value(QStringLiteral("dimming")));
    if (!warmth || !dimming)
        return;
    const auto wake = number(schedule->value(QStringLiteral("wake")));
    const auto evening = number(schedule->value(QStringLiteral("evening")));
    const auto bedtime = number(schedule->value(QStringLiteral("bedtime")));
    const auto warmthTime = number(warmth->value(QStringLiteral("time")));
    const auto warmthLevel = number(warmth->value(QStringLiteral("level")));
    const auto dimmingTime = number(dimming->value(QStringLiteral("time")));
    const auto dimmingLevel = number(dimming->value(QStringLiteral("level")));
    if (!wake || !evening || !bedtime || !warmthTime || !warmthLevel || !dimmingTime || !dimmingLevel)
        return;
    const auto wakeMinute = normalizedMinute(*wake);
    const auto eveningMinute = normalizedMinute(*evening);
    const auto bedtimeMinute = normalizedMinute(*bedtime);
    // The full-effect times must be times too, even though only their distance to the evening counts.
    if (!wakeMinute || !eveningMinute || !bedtimeMinute || !normalizedMinute(*warmthTime)
        || !normalizedMinute(*dimmingTime))
        return;

    // Checked on the wrapped minutes, the same values that would be stored.
    if (!DailyCycleSettings::isValidSchedule(*bedtimeMinute, *wakeMinute, *eveningMinute)) {
        // Refused here, before the store publishes anything: the page still shows the edit, so it is
        // redrawn from what is stored.
        pushStateIfNeeded(true);
        return;
    }
    // Ramps are measured on the page's own hours, before any wrapping, and held to their rows.
    const auto rampMinutes = [&](double fullEffectTime, const DailyCycleRows::Minutes &row) {
        // With evening at 22.0 and full effect at 25.0 the ramp is 180 minutes, unless the row's
        // limits cut it. Wrapping first would turn 25.0 into 1.0 and give -1260, which the clamp
        // would raise to the row's minimum. The clamp works on the double, so the cast to qint64
        // is always in range.
        return qint64(std::clamp<double>(std::round((fullEffectTime - *evening) * 60.0), row.minimum, row.maximum));
    };
    // One change: the daily cycle takes the whole profile at once.
    QuenmiraState::ManualProfile edit;
    edit.bedtimeMinutes = *bedtimeMinute;
    edit.wakeTimeMinutes = *wakeMinute;
    edit.eveningStartMinutes = *eveningMinute;
    edit.warmthRampUpDurationMinutes = rampMinutes(*warmthTime, DailyCycleRows::warmthRampUp);
    edit.dimmingRampUpDurationMinutes = rampMinutes(*dimmingTime, DailyCycleRows::dimmingRampUp);
    // The page sends percent and the store keeps a fraction, so 40 becomes 0.4. The range is not
    // checked here: 150 goes on as 1.5, and the comparison below notices if the store kept
    // something else.
    edit.warmthNightStrength = *warmthLevel / 100.0;
    edit.dimmingNightStrength = *dimmingLevel / 100.0;
    m_state.setManualProfile(edit);

    // When the store clamped anything, the page shows values that were not stored: redraw it.
    const DailyCycleSettings &stored = m_state.comfortSettings();
    // The full-effect times are rebuilt from this by adding the ramp without wrapping, so 22.0
    // plus 180 minutes gives 25.0, on the same scale as the page's own value.
    const double storedEvening = DailyCyclePagePayloads::pageHours(stored.dimming.eveningStartMinutes);
    // The times are compared with a tolerance because the page may send fractions of a minute. The
    // strengths are compared exactly, since both sides come from the same division by 100 and
    // differ only if the store changed the value.
    const bool asSent = sameHours(*wake, DailyCyclePagePayloads::pageHours(stored.wakeTimeMinutes))
        && sameHours(*evening, storedEvening)
        && sameHours(*bedtime, DailyCyclePagePayloads::pageHours(stored.bedtimeMinutes))
        && sameHours(*warmthTime, storedEvening + stored.warmth.rampUpDurationMinutes / 60.0)
        && sameHours(*dimmingTime, storedEvening + stored.dimming.rampUpDurationMinutes / 60.0)
        && stored.warmth.nightStrength == *warmthLevel / 100.0 && stored.dimming.nightStrength == *dimmingLevel / 100.0;
    if (asSent)
        markConfigurationAsSent(QStringLiteral("manual"));
    else
        pushStateIfNeeded(true);
}

// Follows the same path as applyManualProfile(), but with three times only, no ramps or strengths,
// and the store's separate automatic fields.
void DailyCycleWebViewCoordinator::applyAutomaticSchedule(const QJsonObject &message)
{
    const auto schedule = object(message.value(QStringLiteral("schedule")));
    if (!schedule)
        return;
    const auto wake = number(schedule->value(QStringLiteral("wake")));
    const auto evening = number(schedule->value(QStringLiteral("evening")));
    const auto bedtime = number(schedule->value(QStringLiteral("bedtime")));
    if (!wake || !evening || !bedtime)
        return;
    const auto wakeMinute = normalizedMinute(*wake);
    const auto eveningMinute = normalizedMinute(*evening);
    const auto bedtimeMinute = normalizedMinute(*bedtime);
    // One time that cannot be converted drops all three, so a schedule is never stored in part.
    if (!wakeMinute || !eveningMinute || !bedtimeMinute)
        return;
    if (!DailyCycleSettings::isValidSchedule(*bedtimeMinute, *wakeMinute, *eveningMinute)) {
        // Refused as a manual profile is.
        pushStateIfNeeded(true);
        return;
    }
    // The daily cycle takes the new schedule at once.
    m_state.setAutomaticSchedule(*bedtimeMinute, *wakeMinute, *eveningMinute);

    // Read after the setter, so the comparison below is with what was really kept. Only a
    // difference leads to a redraw.
    const DailyCycleSettings &stored = m_state.comfortSettings();
    const bool asSent = sameHours(*wake, DailyCyclePagePayloads::pageHours(stored.automaticWakeTimeMinutes))
        && sameHours(*evening, DailyCyclePagePayloads::pageHours(stored.automaticEveningStartMinutes))
        && sameHours(*bedtime, DailyCyclePagePayloads::pageHours(stored.automaticBedtimeMinutes));
    if (asSent)
        markConfigurationAsSent(QStringLiteral("automatic"));
    else
        pushStateIfNeeded(true);
}

} // namespace quenmira
