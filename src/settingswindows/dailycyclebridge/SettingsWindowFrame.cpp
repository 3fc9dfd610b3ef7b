/*
 * Turns a window's frame into JSON and back, and keeps it in the settings store. save() writes
 * what toJson() builds, and load() passes the stored value through fromJson(), so a saved frame
 * meets the same checks as any other JSON frame before it is used.
 */
#include "settingswindows/dailycyclebridge/SettingsWindowFrame.h"

#include "foundation/Json.h"
#include "foundation/Logging.h"
#include "foundation/UserDefaults.h"

#include <cstdlib>

namespace quenmira {

namespace {

// Far inside the range of int, so fromJson() can narrow the numbers without loss, and x plus width
// stays within 10,000,000 + 10,000,000 = 20,000,000.
constexpr qint64 coordinateLimit = 10'000'000;

} // namespace

QJsonObject SettingsWindowFrame::toJson() const
{
    QJsonObject object{{QStringLiteral("x"), frame.x()},
                       {QStringLiteral("y"), frame.y()},
                       {QStringLiteral("width"), frame.width()},
                       {QStringLiteral("height"), frame.height()}};
    // fromJson() reads a missing name as an empty one, so a frame with no known screen comes back
    // equal.
    if (!screen.isEmpty())
        object.insert(QStringLiteral("screen"), screen);
    return object;
}

std::optional<SettingsWindowFrame> SettingsWindowFrame::fromJson(const QJsonValue &value, QString *error)
{
    auto fail = [error](const QString &why) -> std::optional<SettingsWindowFrame> {
        if (error)
            *error = why;
        return std::nullopt;
    };
    if (!value.isObject())
        return fail(QStringLiteral("a window frame is not a JSON object"));
    const QJsonObject object = value.toObject();
    qint64 numbers[4] = {};
    const QString names[4] = {QStringLiteral("x"), QStringLiteral("y"), QStringLiteral("width"), QStringLiteral("height")};
    for (int i = 0; i < 4; ++i) {
        const json::Field<qint64> field = json::integer(object, names[i]);
        if (!field.present() || std::llabs(field.value) > coordinateLimit)
            return fail(QStringLiteral("a window frame without a whole number \"%1\" within ±%2").arg(names[i]).arg(coordinateLimit));
        numbers[i] = field.value;
    }
    // The loop accepts zero and negative numbers, which x and y may be: x -50, y 0, width 800,
    // height 0 gets through it and is refused here for its height.
    if (numbers[2] <= 0 || numbers[3] <= 0)
        return fail(QStringLiteral("a window frame without a positive size"));
    const json::Field<QString> screen = json::string(object, u"screen");
    if (screen.invalid())
        return fail(QStringLiteral("a window frame whose \"screen\" is not a string"));
    return SettingsWindowFrame{QRect(int(numbers[0]), int(numbers[1]), int(numbers[2]), int(numbers[3])),
                               screen.valueOr(QString())};
}

std::optional<SettingsWindowFrame> SettingsWindowFrame::load(const UserDefaults &defaults)
{
    if (!defaults.contains(defaultsKey()))
        return std::nullopt;
    const std::optional<QVariantMap> stored = defaults.dictionaryValue(defaultsKey());
    // Stays the reason when the key holds something other than a dictionary, since fromJson() is
    // then not called; a failing fromJson() overwrites it.
    QString error = QStringLiteral("not a dictionary");
    std::optional<SettingsWindowFrame> frame;
    if (stored)
        frame = fromJson(QJsonObject::fromVariantMap(*stored), &error);
    if (!frame)
        qCCritical(lcState, "The saved frame of the Daily Cycle window (\"%s\") is ignored: %s",
                   qUtf8Printable(defaultsKey()), qUtf8Printable(error));
    return frame;
}

void SettingsWindowFrame::save(UserDefaults &defaults) const
{
    defaults.setDictionary(defaultsKey(), toJson().toVariantMap());
}

} // namespace quenmira
