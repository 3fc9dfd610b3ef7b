#include "display/BaseTableJournal.h"

#include "foundation/Json.h"
#include "foundation/Logging.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonObject>

#include <algorithm>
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

QByteArray contentOf(const QString &scope, uint32_t displayID, const QString &hardwareIdentity,
                     const DisplayTransferTable &table)
{
    QJsonObject object;
    object.insert(QStringLiteral("scope"), scope);
    object.insert(QStringLiteral("displayID"), double(displayID));
    object.insert(QStringLiteral("hardwareIdentity"), hardwareIdentity);
    object.insert(QStringLiteral("red"), toArray(table.red()));
    object.insert(QStringLiteral("green"), toArray(table.green()));
    object.insert(QStringLiteral("blue"), toArray(table.blue()));
    return json::compact(object);
}

// Dimming only ever lowers entries: of two bases saved for one display, the one with the larger
// sum is the less dimmed.
double sumOf(const DisplayTransferTable &table)
{
    double sum = 0;
    for (const std::vector<float> *channel : {&table.red(), &table.green(), &table.blue()})
        for (float v : *channel)
            sum += v;
    return sum;
}

} // namespace

BaseTableJournal::BaseTableJournal(std::optional<RuntimeFolder> folder, QString scope,
                                   std::function<bool(const QString &recordedScope)> isSameDisplay)
    : m_folder(std::move(folder)), m_scope(std::move(scope)), m_isSameDisplay(std::move(isSameDisplay))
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
    // Bases saved under another name of this X display, by the file name this scope gives them.
    struct Earlier {
        QString name;
        uint32_t displayID;
        QString hardwareIdentity;
        DisplayTransferTable table;
    };
    std::map<QString, std::vector<Earlier>> earlier;
    for (const QString &name : m_folder->fileNames()) {
        if (!name.startsWith(QStringLiteral("base-")) || !name.endsWith(QStringLiteral(".json")))
            continue;
        QString why;
        const std::optional<QByteArray> data = m_folder->readFile(name, kLargestFile, &why);
        const auto object = data ? json::parseObject(*data) : std::nullopt;
        std::optional<DisplayTransferTable> table;
        QString scope, identity;
        uint32_t displayID = 0;
        if (object) {
            scope = json::string(*object, u"scope").valueOr(QString());
            const double id = json::number(*object, u"displayID").valueOr(-1);
            identity = json::string(*object, u"hardwareIdentity").valueOr(QString());
            const bool validID = id >= 0 && id <= 4294967295.0 && id == std::floor(id);
            if (validID)
                displayID = static_cast<uint32_t>(id);
            // The content must name the file it is in: a file copied or renamed is not a base.
            if (validID && fileNameFor(scope, displayID, identity) == name) {
                auto red = channelFrom(*object, u"red");
                auto green = channelFrom(*object, u"green");
                auto blue = channelFrom(*object, u"blue");
                if (red && green && blue)
                    table = DisplayTransferTable::make(std::move(*red), std::move(*green), std::move(*blue));
            }
        }
        if (table && scope != m_scope && m_isSameDisplay && m_isSameDisplay(scope)) {
            earlier[fileNameFor(m_scope, displayID, identity)].push_back({name, displayID, identity, std::move(*table)});
        } else if (table) {
            m_tables.insert_or_assign(name, std::move(*table));
        } else {
            qCCritical(lcDimming, "Ignoring unreadable saved base transfer table %s%s", qPrintable(name),
                       why.isEmpty() ? "" : qPrintable(QStringLiteral(": ") + why));
            m_folder->removeFile(name);
        }
    }

    for (auto &[name, candidates] : earlier) {
        QStringList names;
        for (const Earlier &candidate : candidates)
            names << candidate.name;
        if (m_tables.count(name)) {
            // The base saved under this scope wins: that run ended without giving the display
            // back, so a run under another name since then took a dimmed table for its base.
            qCInfo(lcDimming, "Removing saved base transfer tables under an earlier name of this X display: %s",
                   qPrintable(names.join(QStringLiteral(", "))));
            for (const QString &stale : std::as_const(names))
                m_folder->removeFile(stale);
            continue;
        }
        const auto chosen = std::max_element(candidates.begin(), candidates.end(), [](const Earlier &a, const Earlier &b) {
            return sumOf(a.table) < sumOf(b.table);
        });
        QString why;
        if (m_folder->writeFile(name, contentOf(m_scope, chosen->displayID, chosen->hardwareIdentity, chosen->table), &why)) {
            qCInfo(lcDimming, "Moved the saved base transfer table %s of display ID %u under this X display's name %s",
                   qPrintable(chosen->name), chosen->displayID, qPrintable(name));
            for (const QString &moved : std::as_const(names))
                m_folder->removeFile(moved);
        } else {
            // Still found under its earlier name by the next start; used from memory meanwhile.
            qCCritical(lcDimming, "Could not move the saved base transfer table %s of display ID %u: %s",
                       qPrintable(chosen->name), chosen->displayID, qPrintable(why));
            m_earlierFiles.insert_or_assign(name, names);
        }
        m_tables.insert_or_assign(name, std::move(chosen->table));
    }
}

void BaseTableJournal::removeEarlierFiles(const QString &name)
{
    const auto it = m_earlierFiles.find(name);
    if (it == m_earlierFiles.end())
        return;
    for (const QString &stale : std::as_const(it->second))
        m_folder->removeFile(stale);
    m_earlierFiles.erase(it);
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
    QString error;
    if (!m_folder->writeFile(name, contentOf(m_scope, display.id, display.hardwareIdentity(), table), &error)) {
        if (why)
            *why = QStringLiteral("could not save the base transfer table in %1: %2").arg(m_folder->path(), error);
        return false;
    }
    m_tables.insert_or_assign(name, table);
    removeEarlierFiles(name);
    return true;
}

void BaseTableJournal::remove(const QuenmiraDisplay &display)
{
    const QString name = fileNameFor(display);
    if (m_tables.erase(name) && m_folder) {
        m_folder->removeFile(name);
        removeEarlierFiles(name);
    }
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
