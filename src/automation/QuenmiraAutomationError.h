#pragma once

#include <QString>

namespace quenmira {

// The ways an automation command can be refused, each with its user-facing text.
struct QuenmiraAutomationError {
    enum class Kind {
        effectsSuppressed,   // payload: the suppression's reason
        missingParameter,    // payload: the JSON key that is missing
        invalidValue,        // payload: a complete sentence
        unavailable,         // no payload
        learningUnavailable, // no payload
    };

    Kind kind = Kind::unavailable;
    QString payload;

    static QuenmiraAutomationError effectsSuppressed(const QString &reason) { return {Kind::effectsSuppressed, reason}; }
    static QuenmiraAutomationError missingParameter(const QString &key) { return {Kind::missingParameter, key}; }
    static QuenmiraAutomationError invalidValue(const QString &sentence) { return {Kind::invalidValue, sentence}; }
    static QuenmiraAutomationError unavailable() { return {Kind::unavailable, {}}; }
    static QuenmiraAutomationError learningUnavailable() { return {Kind::learningUnavailable, {}}; }

    // The text shown to people (and put in a failed reply's "message" and "error").
    QString description() const;

    bool operator==(const QuenmiraAutomationError &) const = default;
};

// The codes the inbox puts in "error" when it refuses a request before the service sees it, with
// the message that goes with each.
namespace automationrefusal {
inline QString invalidTokenCode() { return QStringLiteral("invalid_token"); }
inline QString agentAccessDisabledCode() { return QStringLiteral("agent_access_disabled"); }
inline QString invalidRequestCode() { return QStringLiteral("invalid_request"); }
inline QString invalidTokenMessage() { return QStringLiteral("The local automation token is invalid."); }
inline QString agentAccessDisabledMessage()
{
    return QStringLiteral("Local agent access is turned off in Advanced Settings \u2192 Automation.");
}
inline QString invalidRequestMessage() { return QStringLiteral("The automation request is invalid."); }
} // namespace automationrefusal

} // namespace quenmira
