#include "display/BaseTableJournal.h"

#include "foundation/Json.h"
#include "foundation/Logging.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonObject>

#include <cmath>

namespace quenmira {

namespace {

constexpr qint64 kLargestFile = 4 * 1024 * 1024;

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

BaseTableJournal::BaseTableJournal(std::optional<RuntimeFolder> folder, QString scope)
    : m_folder(std::move(folder)), m_scope(std::move(scope))
{
    readFiles();
}

QString BaseTableJournal::fileNameFor(const QString &scope, uint32_t displayID, const QString &hardwareIdentity)
{
    const QString key = scope + QLatin1Char('\n') + QString::number(displayID) + QLatin1Char('\n') + hardwareIdentity;
    const QByteArray hash = QCryptographicHash::hash(key.toUtf8(), QCryptographicHash::Sha1).toHex();
    return QStringLiteral("base-") + QString::fromLatin1(hash) + QStringLiteral(".json");
}

QString BaseTableJournal::fileNameFor(const QuenmiraDisplay &display) const
{
    return fileNameFor(m_scope, display.id, display.hardwareIdentity());
}

void BaseTableJournal::readFiles()
{
    if (!m_folder)
        return;
    // Saves cut short by the end of an earlier process; a minute old, so no save in flight.
    m_folder->removeLeftoverTemporaryFiles(60);
    for (const QString &name : m_folder->fileNames()) {
        if (!name.startsWith(QStringLiteral("base-")) || !name.endsWith(QStringLiteral(".json")))
            continue;
        QString why;
        const std::optional<QByteArray> data = m_folder->readFile(name, kLargestFile, &why);
        const auto object = data ? json::parseObject(*data) : std::nullopt;
        std::optional<DisplayTransferTable> table;
        if (object) {
            const QString scope = json::string(*object, u"scope").valueOr(QString());
            const double id = json::number(*object, u"displayID").valueOr(-1);
            const QString identity = json::string(*object, u"hardwareIdentity").valueOr(QString());
            // The content must name the file it is in: a file copied or renamed is not a base.
            if (id >= 0 && id <= 4294967295.0 && id == std::floor(id)
                && fileNameFor(scope, static_cast<uint32_t>(id), identity) == name) {
                auto red = channelFrom(*object, u"red");
                auto green = channelFrom(*object, u"green");
                auto blue = channelFrom(*object, u"blue");
                if (red && green && blue)
                    table = DisplayTransferTable::make(std::move(*red), std::move(*green), std::move(*blue));
            }
        }
        if (table) {
            m_tables.insert_or_assign(name, std::move(*table));
        } else {
            qCCritical(lcDimming, "Ignoring unreadable saved base transfer table %s%s", qPrintable(name),
                       why.isEmpty() ? "" : qPrintable(QStringLiteral(": ") + why));
            m_folder->removeFile(name);
        }
    }
}

std::optional<DisplayTransferTable> BaseTableJournal::load(const QuenmiraDisplay &display) const
{
    const auto it = m_tables.find(fileNameFor(display));
    if (it == m_tables.end())
        return std::nullopt;
    return it->second;
}

bool BaseTableJournal::contains(const QuenmiraDisplay &display) const
{
    return m_tables.count(fileNameFor(display)) > 0;
}

bool BaseTableJournal::save(const QuenmiraDisplay &display, const DisplayTransferTable &table, QString *why)
{
    if (!m_folder) {
        if (why)
            *why = QStringLiteral("there is no folder for saved base transfer tables");
        return false;
    }
    const QString name = fileNameFor(display);
    if (const auto it = m_tables.find(name); it != m_tables.end() && it->second == table)
        return true;
    QJsonObject object;
    object.insert(QStringLiteral("scope"), m_scope);
    object.insert(QStringLiteral("displayID"), double(display.id));
    object.insert(QStringLiteral("hardwareIdentity"), display.hardwareIdentity());
    object.insert(QStringLiteral("red"), toArray(table.red()));
    object.insert(QStringLiteral("green"), toArray(table.green()));
    object.insert(QStringLiteral("blue"), toArray(table.blue()));
    QString error;
    if (!m_folder->writeFile(name, json::compact(object), &error)) {
        if (why)
            *why = QStringLiteral("could not save the base transfer table in %1: %2").arg(m_folder->path(), error);
        return false;
    }
    m_tables.insert_or_assign(name, table);
    return true;
}

void BaseTableJournal::remove(const QuenmiraDisplay &display)
{
    const QString name = fileNameFor(display);
    if (m_tables.erase(name) && m_folder)
        m_folder->removeFile(name);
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
