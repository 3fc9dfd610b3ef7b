/*
 * Turns the numbers a display's hardware reports into its description, its listing position and
 * two text keys. Both keys try their sources in a fixed order and put the source's name in front,
 * so that keys from different sources stay apart. adjustmentIdentity gives up when none of its
 * sources is usable, whereas hardwareIdentity goes on to weaker ones and ends in a name and pixel
 * size.
 */
#include "display/QuenmiraDisplay.h"

#include <QStringList>

#include <algorithm>

namespace quenmira {

namespace {

constexpr uint32_t kUnknownNumber = 4294967295u;

bool usable(uint32_t n) { return n != 0 && n != kUnknownNumber; }

QString joined(const QString &prefix, std::initializer_list<uint32_t> numbers)
{
    QString s = prefix;
    bool first = true;
    for (uint32_t n : numbers) {
        if (!first)
            s += QLatin1Char(':');
        s += QString::number(n);
        first = false;
    }
    return s;
}

} // namespace

QString QuenmiraDisplay::description() const
{
    QString s = isBuiltIn ? QStringLiteral("Built-in") : QStringLiteral("External");
    if (isMain)
        s += QStringLiteral(" main");
    s += QStringLiteral(" display \u00B7 ") + QString::number(pixelWidth) + QChar(0x00D7) + QString::number(pixelHeight)
        + QStringLiteral(" \u00B7 ID ") + QString::number(id);
    return s;
}

std::optional<QString> QuenmiraDisplay::adjustmentIdentity() const
{
    if (isBuiltIn) {
        if (usable(vendorNumber) && usable(modelNumber))
            return joined(QStringLiteral("built-in:"), {vendorNumber, modelNumber});
        // A built-in panel without usable numbers gets no key at all; its serial number and UUID
        // are not tried.
        return std::nullopt;
    }
    if (serialNumber != 0)
        return joined(QStringLiteral("serial:"), {vendorNumber, modelNumber, serialNumber});
    if (displayUUID)
        return QStringLiteral("uuid:") + *displayUUID;
    return std::nullopt;
}

QString QuenmiraDisplay::hardwareIdentity() const
{
    if (isBuiltIn)
        return joined(QStringLiteral("built-in:"), {vendorNumber, modelNumber});
    if (serialNumber != 0)
        return joined(QStringLiteral("serial:"), {vendorNumber, modelNumber, serialNumber});
    if (displayUUID)
        return QStringLiteral("uuid:") + *displayUUID;
    if (unitNumber != 0)
        return joined(QStringLiteral("unit:"), {vendorNumber, modelNumber, unitNumber});
    // Two equal displays without serial, UUID or unit number share this key, for example
    // fallback:Name:1920x1080, so callers must expect duplicates.
    return QStringLiteral("fallback:") + localizedName + QLatin1Char(':') + QString::number(pixelWidth)
        + QLatin1Char('x') + QString::number(pixelHeight);
}

void QuenmiraDisplay::sortForListing(std::vector<QuenmiraDisplay> &displays)
{
    std::stable_sort(displays.begin(), displays.end(), [](const QuenmiraDisplay &a, const QuenmiraDisplay &b) {
        if (a.isMain != b.isMain)
            return a.isMain;
        return a.id < b.id;
    });
}

bool QuenmiraDisplay::isValidBuiltInIdentity(const QString &identity)
{
    const QStringList parts = identity.split(QLatin1Char(':'), Qt::KeepEmptyParts);
    if (parts.size() != 3 || parts.at(0) != QStringLiteral("built-in"))
        return false;
    for (int i = 1; i < 3; ++i) {
        const QString &p = parts.at(i);
        // toULongLong alone would also take a sign or surrounding spaces, so each character must
        // be an ASCII digit first.
        if (p.isEmpty() || !std::all_of(p.begin(), p.end(), [](QChar c) { return c >= u'0' && c <= u'9'; }))
            return false;
        bool ok = false;
        const qulonglong v = p.toULongLong(&ok);
        // The range is checked on the 64-bit value, because the cast would turn 4294967297 into 1
        // and let it pass.
        if (!ok || v > kUnknownNumber || !usable(static_cast<uint32_t>(v)))
            return false;
    }
    return true;
}

std::vector<QuenmiraDisplay> connectedDisplays(DisplayEnumerating &platform)
{
    std::vector<QuenmiraDisplay> displays = platform.onlineDisplays();
    QuenmiraDisplay::sortForListing(displays);
    return displays;
}

} // namespace quenmira
