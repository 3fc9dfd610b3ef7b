#pragma once

#include "core/ExcludedApplication.h"

#include <QDateTime>
#include <QString>

#include <optional>

namespace quenmira {

// A running pause of the effects.
struct TemporaryPauseState
{
    enum class Case {
        timed,                  // paused until `until`
        untilApplicationSwitch, // paused until another application comes to the front
    };

    Case kind = Case::timed;
    QDateTime until;                                    // timed only
    std::optional<qint32> startedWithProcessIdentifier; // untilApplicationSwitch only: the application
                                                        // in front when the pause began, if known

    static TemporaryPauseState timed(QDateTime until) { return {Case::timed, std::move(until), std::nullopt}; }
    static TemporaryPauseState untilApplicationSwitch(std::optional<qint32> processIdentifier)
    {
        return {Case::untilApplicationSwitch, QDateTime(), processIdentifier};
    }

    bool operator==(const TemporaryPauseState &) const = default;
};

// Why the effects are suppressed now.
struct EffectSuppressionSnapshot
{
    std::optional<TemporaryPauseState> pause;
    std::optional<ExcludedApplication> excludedApplication; // the excluded application in front
    QDateTime evaluatedAt;

    bool isSuppressed() const { return pause.has_value() || excludedApplication.has_value(); }

    // "Paused · until app switch", "Paused · N min left" (N: the minutes left at evaluatedAt, rounded
    // up, at least 1), "Effects off · <name>" for an excluded application without a pause, else none.
    std::optional<QString> statusLabel() const;

    bool operator==(const EffectSuppressionSnapshot &) const = default;
};

} // namespace quenmira
