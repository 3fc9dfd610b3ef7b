#include "display/DisplayScope.h"

#include <QRegularExpression>

#include <optional>

namespace quenmira {

namespace {

QString inFileNameCharacters(QString text)
{
    static const QRegularExpression others(QStringLiteral("[^A-Za-z0-9._-]"));
    return text.replace(others, QStringLiteral("_"));
}

} // namespace

DisplayScope::DisplayScope(const QString &machineHostName, const QString &displayName)
    : m_machinePrefix(inFileNameCharacters(machineHostName + QLatin1Char('_')))
    , m_canonicalDisplay(inFileNameCharacters(canonicalDisplayName(displayName)))
    , m_name(m_machinePrefix + m_canonicalDisplay)
{
}

namespace {

// A display name as libxcb reads it: the protocol up to the last '/', the host up to the last ':',
// then the display number and an optional screen number, each read by strtoul (blanks and a '+'
// before it, any leading zeros). Nothing for a name that is not an X display name.
struct DisplayNameParts {
    QString host;
    uint display = 0;
    uint screen = 0;
};

std::optional<DisplayNameParts> parsedDisplayName(const QString &displayName)
{
    QStringView rest(displayName);
    if (const qsizetype slash = rest.lastIndexOf(QLatin1Char('/')); slash >= 0)
        rest = rest.mid(slash + 1);
    const qsizetype colon = rest.lastIndexOf(QLatin1Char(':'));
    if (colon < 0)
        return std::nullopt;
    static const QRegularExpression numbers(
        QStringLiteral("^[ \\t\\n\\x0b\\f\\r]*\\+?0*([0-9]{1,9})(?:\\.[ \\t\\n\\x0b\\f\\r]*\\+?0*([0-9]{1,9}))?\\z"));
    const QRegularExpressionMatch match = numbers.match(rest.mid(colon + 1));
    if (!match.hasMatch())
        return std::nullopt;
    return DisplayNameParts{rest.left(colon).toString().toLower(), match.capturedView(1).toUInt(),
                            match.capturedView(2).toUInt()};
}

} // namespace

QString DisplayScope::canonicalDisplayName(const QString &displayName)
{
    const std::optional<DisplayNameParts> parts = parsedDisplayName(displayName);
    if (!parts)
        return displayName;
    const QString number = QString::number(parts->display);
    if (parts->host.isEmpty() || parts->host == QLatin1String("unix") || parts->host == QLatin1String("localhost"))
        return QLatin1Char(':') + number;
    return parts->host + QLatin1Char(':') + number;
}

int DisplayScope::screenNumber(const QString &displayName)
{
    const std::optional<DisplayNameParts> parts = parsedDisplayName(displayName);
    return parts ? int(parts->screen) : 0;
}

QString DisplayScope::spelledScope(const QString &machineHostName, const QString &displayName)
{
    return inFileNameCharacters(machineHostName + QLatin1Char('_') + displayName);
}

bool DisplayScope::covers(const QString &recordedScope) const
{
    if (recordedScope == m_name)
        return true;
    if (!recordedScope.startsWith(m_machinePrefix))
        return false;
    // In file-name characters the ':' and '/' of a display name are '_': "[protocol_]host_N[.S]".
    static const QRegularExpression spelled(
        QStringLiteral("^(?:(?:unix|tcp|inet|inet6)_)?(.*)_([0-9]{1,9})(?:\\.[0-9]{1,9})?$"));
    const QRegularExpressionMatch match = spelled.match(QStringView(recordedScope).mid(m_machinePrefix.size()));
    if (!match.hasMatch())
        return false;
    const QString display = match.captured(1) + QLatin1Char(':') + match.captured(2);
    return inFileNameCharacters(canonicalDisplayName(display)) == m_canonicalDisplay;
}

} // namespace quenmira
