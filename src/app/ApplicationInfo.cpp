/*
 * Turns the version and build texts fixed at compile time into two forms: a readable one, where an
 * absent value becomes a dash, and a comparable one, where it becomes zero.
 */
#include "app/ApplicationInfo.h"

namespace quenmira {

namespace {

std::optional<QString> nonEmpty(const char *text)
{
    const QString value = QString::fromUtf8(text);
    return value.isEmpty() ? std::nullopt : std::optional<QString>(value);
}

const QString kAbsent = QStringLiteral("\u2014");

} // namespace

ApplicationInfo ApplicationInfo::current()
{
#if defined(QUENMIRA_VERSION) && defined(QUENMIRA_BUILD)
    return {nonEmpty(QUENMIRA_VERSION), nonEmpty(QUENMIRA_BUILD)};
#else
    return {};
#endif
}

QString ApplicationInfo::displayedVersion() const
{
    return shortVersion.value_or(kAbsent);
}

QString ApplicationInfo::displayedBuild() const
{
    return build.value_or(kAbsent);
}

QString ApplicationInfo::versionLine() const
{
    return QStringLiteral("Version %1 (%2)").arg(displayedVersion(), displayedBuild());
}

QString ApplicationInfo::installedVersion() const
{
    return shortVersion.value_or(QStringLiteral("0"));
}

qint64 ApplicationInfo::installedBuild() const
{
    if (!build)
        return 0;
    const QString &text = *build;
    qsizetype i = 0;
    if (i < text.size() && (text[i] == QLatin1Char('+') || text[i] == QLatin1Char('-')))
        ++i;
    if (i == text.size())
        return 0;
    // toLongLong ignores surrounding white space, so this scan turns away everything but digits
    // after the optional sign first: "+42" passes and gives 42, while " 42" and "4.2" give 0.
    for (qsizetype j = i; j < text.size(); ++j) {
        if (text[j] < QLatin1Char('0') || text[j] > QLatin1Char('9'))
            return 0;
    }
    bool ok = false;
    // Digits alone can still overflow: 9223372036854775808 is one above the qint64 maximum, so ok
    // becomes false and the result is 0.
    const qint64 value = text.toLongLong(&ok, 10);
    return ok ? value : 0;
}

bool isRunningUnderTestHost(const QProcessEnvironment &environment)
{
    return environment.contains(QStringLiteral("QUENMIRA_TEST_HOST"));
}

} // namespace quenmira
