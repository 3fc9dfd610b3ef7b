#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <QUuid>

#include <optional>

namespace quenmira {

// What Quenmira is doing now: the status part of every reply and what the status method speaks.
struct QuenmiraAutomationStatus {
    bool enabled = false;
    QString mode;  // "manual" or "automatic"
    QString phase; // a daily-cycle phase's raw value
    double warmthPercent = 0;  // 0..100, one decimal
    double dimmingPercent = 0; // 0..80, one decimal
    bool learningEnabled = false;
    bool learningPending = false;
    bool effectsSuppressed = false;
    std::optional<QString> suppressionReason;

    // A fraction as percent to one decimal, halves away from zero.
    static double percentOf(double fraction);

    // "Quenmira is off.", or the mode and both levels in one sentence, plus the note on a pending
    // Learning correction.
    QString spokenSummary() const;

    static std::optional<QuenmiraAutomationStatus> fromJson(const QJsonObject &object);
    QJsonObject toJson() const;

    bool operator==(const QuenmiraAutomationStatus &) const = default;
};

// The answer to one request.
struct QuenmiraAutomationResponse {
    QUuid id;
    bool success = false;
    QString message;
    std::optional<QuenmiraAutomationStatus> status;
    std::optional<QString> error; // an inbox refusal code, or the service's error text

    static std::optional<QuenmiraAutomationResponse> fromJson(const QJsonObject &object);
    static std::optional<QuenmiraAutomationResponse> fromJsonText(const QByteArray &text);
    QJsonObject toJson() const;
    // One compact line, keys sorted, slashes as they are.
    QByteArray toJsonText() const;
    // The reply as quenmiractl prints it for people: the message; after a success while the effects
    // are suppressed, also the status's suppression label on a line of its own, as the menu shows it
    // ("Paused · 10 min left"): the summary alone does not say why the effects are off.
    QString text() const;

    bool operator==(const QuenmiraAutomationResponse &) const = default;
};

} // namespace quenmira
