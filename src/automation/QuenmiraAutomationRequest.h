#pragma once

#include "core/ComfortMode.h"
#include "foundation/EnumRows.h"

#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <QUuid>

#include <optional>

namespace quenmira {

// What a request asks for. A new operation goes before `count`, with its row below, its method on
// the session bus and its command of quenmiractl (automationCommands()); a test walks the three.
enum class QuenmiraAutomationOperation { status, setEnabled, setMode, setLevel, adjustLevel, pause, resume, count };

// One operation as a request carries it.
struct QuenmiraAutomationOperationRow {
    QuenmiraAutomationOperation operation;
    QStringView rawString; // its "operation" in a request, matched exactly
    QStringView dbusMethod; // its method of the automation interface on the session bus
};

// Every operation, in the order of the enumeration: a missing or misplaced row does not compile.
inline constexpr QuenmiraAutomationOperationRow automationOperationRows[] = {
    {QuenmiraAutomationOperation::status, u"status", u"GetStatus"},
    {QuenmiraAutomationOperation::setEnabled, u"setEnabled", u"SetPower"},
    {QuenmiraAutomationOperation::setMode, u"setMode", u"SetMode"},
    {QuenmiraAutomationOperation::setLevel, u"setLevel", u"SetLevel"},
    {QuenmiraAutomationOperation::adjustLevel, u"adjustLevel", u"AdjustLevel"},
    {QuenmiraAutomationOperation::pause, u"pause", u"Pause"},
    {QuenmiraAutomationOperation::resume, u"resume", u"Resume"},
};
static_assert(rowsInEnumOrder<&QuenmiraAutomationOperationRow::operation>(automationOperationRows,
                                                                          QuenmiraAutomationOperation::count));

// Its row's raw string; empty for `count`.
QString rawString(QuenmiraAutomationOperation operation);
// Exact, case-sensitive match; nothing for any other string.
std::optional<QuenmiraAutomationOperation> automationOperationFromRawString(QStringView raw);

// Which effect a level command changes: Warmth (a level's warmth) or Dimming (its strength). A new
// effect goes before `count`, with its row below.
enum class QuenmiraAutomationEffect { warmth, dimming, count };

struct QuenmiraAutomationEffectRow {
    QuenmiraAutomationEffect effect;
    QStringView rawString; // its "effect" in a request, matched exactly
};

// Every effect, in the order of the enumeration: a missing or misplaced row does not compile.
inline constexpr QuenmiraAutomationEffectRow automationEffectRows[] = {
    {QuenmiraAutomationEffect::warmth, u"warmth"},
    {QuenmiraAutomationEffect::dimming, u"dimming"},
};
static_assert(rowsInEnumOrder<&QuenmiraAutomationEffectRow::effect>(automationEffectRows,
                                                                    QuenmiraAutomationEffect::count));

// Its row's raw string; empty for `count`.
QString rawString(QuenmiraAutomationEffect effect);
// Exact, case-sensitive match; nothing for any other string.
std::optional<QuenmiraAutomationEffect> automationEffectFromRawString(QStringView raw);

// A UUID only in its 8-4-4-4-12 hexadecimal form (either case); nothing for anything else.
std::optional<QUuid> uuidFromCanonicalText(QStringView text);
// The 8-4-4-4-12 form in upper case, as automation writes every UUID.
QString canonicalUpperText(const QUuid &uuid);

// A pause lasts from one minute to a day.
inline constexpr qint64 minimumPauseMinutes = 1;
inline constexpr qint64 maximumPauseMinutes = 1440;

// One command, as a client writes it into the inbox.
struct QuenmiraAutomationRequest {
    QUuid id;
    std::optional<QString> token;
    QuenmiraAutomationOperation operation = QuenmiraAutomationOperation::status;
    std::optional<bool> enabled;
    std::optional<ComfortMode> mode;
    std::optional<QuenmiraAutomationEffect> effect;
    std::optional<double> percent;
    std::optional<double> percentagePoints;
    std::optional<qint64> minutes; // a pause's, minimumPauseMinutes to maximumPauseMinutes
    // The X display whose Quenmira is meant, as the client's $DISPLAY names it. Absent: the copy
    // that serves requests naming no display (with one copy running, that one).
    std::optional<QString> display;

    // Strict: null = absent, unknown keys ignored; fails on a missing "id" or "operation", a wrong
    // JSON type, an enumeration string that is not exactly a raw value, an "id" that is not a UUID
    // or "minutes" that is not a whole number.
    static std::optional<QuenmiraAutomationRequest> fromJson(const QJsonObject &object);
    static std::optional<QuenmiraAutomationRequest> fromJsonText(const QByteArray &text);
    // Absent fields are left out.
    QJsonObject toJson() const;

    bool operator==(const QuenmiraAutomationRequest &) const = default;
};

} // namespace quenmira
