#include "display/BaseTableJournal.h"

#include "foundation/Json.h"
#include "foundation/Logging.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileDevice>
#include <QJsonArray>
#include <QJsonObject>
#include <QSaveFile>

#include <cmath>

namespace quenmira {

namespace {

QJsonArray toArray(const std::vector<float> &channel)
{
    QJsonArray out;
    for (float v : channel)
        out.append(static_cast<double>(v));
    return out;
}

// Entries must be numbers within 0...1, as every gamma ramp is.
std::optional<std::vector<float>> channelFrom(const QJsonObject &o, QStringView key)
{
    const auto field = json::array(o, key);
    if (!field.present())
        return std::nullopt;
    std::vector<float> out;
    out.reserve(field.value.size());
    for (const QJsonValue &v : field.value) {
        if (!v.isDouble())
            return std::nullopt;
        const double d = v.toDouble();
        if (!std::isfinite(d) || d < 0 || d > 1)
            return std::nullopt;
        out.push_back(static_cast<float>(d));
    }
    return out;
}

} // namespace

BaseTableJournal::BaseTableJournal(QString directory) : m_directory(std::move(directory)) {}

QString BaseTableJournal::defaultDirectory()
{
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (runtime.isEmpty() || !QDir(runtime).exists())
        return QString();
    return runtime + QStringLiteral("/quenmira");
}

QString BaseTableJournal::pathFor(const QString &hardwareIdentity) const
{
    const QByteArray hash = QCryptographicHash::hash(hardwareIdentity.toUtf8(), QCryptographicHash::Sha1).toHex();
    return m_directory + QStringLiteral("/base-") + QString::fromLatin1(hash) + QStringLiteral(".json");
}

std::optional<DisplayTransferTable> BaseTableJournal::load(const QString &hardwareIdentity) const
{
    if (m_directory.isEmpty())
        return std::nullopt;
    QFile file(pathFor(hardwareIdentity));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const auto object = json::parseObject(file.read(4 * 1024 * 1024));
    if (!object || json::string(*object, u"hardwareIdentity").valueOr(QString()) != hardwareIdentity) {
        qCCritical(lcDimming, "Ignoring unreadable saved base transfer table %s", qPrintable(file.fileName()));
        return std::nullopt;
    }
    auto red = channelFrom(*object, u"red");
    auto green = channelFrom(*object, u"green");
    auto blue = channelFrom(*object, u"blue");
    if (!red || !green || !blue)
        return std::nullopt;
    return DisplayTransferTable::make(std::move(*red), std::move(*green), std::move(*blue));
}

bool BaseTableJournal::save(const QString &hardwareIdentity, const DisplayTransferTable &table)
{
    if (m_directory.isEmpty())
        return false;
    if (!QDir().mkpath(m_directory)) {
        qCCritical(lcDimming, "Could not create %s to keep base transfer tables", qPrintable(m_directory));
        return false;
    }
    QFile::setPermissions(m_directory, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QJsonObject object;
    object.insert(QStringLiteral("hardwareIdentity"), hardwareIdentity);
    object.insert(QStringLiteral("red"), toArray(table.red()));
    object.insert(QStringLiteral("green"), toArray(table.green()));
    object.insert(QStringLiteral("blue"), toArray(table.blue()));
    QSaveFile file(pathFor(hardwareIdentity));
    if (!file.open(QIODevice::WriteOnly) || file.write(json::compact(object)) < 0 || !file.commit()) {
        qCCritical(lcDimming, "Could not save the base transfer table of %s: %s", qPrintable(hardwareIdentity),
                   qPrintable(file.errorString()));
        return false;
    }
    return true;
}

void BaseTableJournal::remove(const QString &hardwareIdentity)
{
    if (!m_directory.isEmpty())
        QFile::remove(pathFor(hardwareIdentity));
}

bool BaseTableJournal::isScaledCopy(const DisplayTransferTable &current, const DisplayTransferTable &base,
                                    double tolerance)
{
    if (current.size() != base.size())
        return false;
    const double tol = std::isfinite(tolerance) && tolerance > 0 ? tolerance : 0;
    const std::vector<float> *currentChannels[] = {&current.red(), &current.green(), &current.blue()};
    const std::vector<float> *baseChannels[] = {&base.red(), &base.green(), &base.blue()};
    for (int c = 0; c < 3; ++c) {
        const std::vector<float> &cur = *currentChannels[c];
        const std::vector<float> &b = *baseChannels[c];
        // The least-squares factor between the two channels, then every entry must sit on it.
        double dot = 0, norm = 0;
        for (size_t i = 0; i < cur.size(); ++i) {
            dot += double(cur[i]) * b[i];
            norm += double(b[i]) * b[i];
        }
        const double factor = norm > 0 ? dot / norm : 0;
        if (!std::isfinite(factor) || factor > 1 + tol || factor < 0)
            return false;
        for (size_t i = 0; i < cur.size(); ++i)
            if (!(std::fabs(double(cur[i]) - factor * b[i]) <= tol))
                return false;
    }
    return true;
}

} // namespace quenmira
