#include "display/BaseTableJournal.h"

#include "foundation/Json.h"
#include "foundation/Logging.h"

#include <QCryptographicHash>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QtEndian>

#include <algorithm>
#include <cmath>
#include <cstring>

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

// A written table may differ from the one composed in floats by the rounding of the 16-bit ramp
// (half a step), and by float noise in another build's composing: one step covers both, while any
// other level or another program's table sits many steps away.
constexpr double kRampRounding = 1.0 / 65535.0;

// A scaling as [red, green, blue]: numbers within 0...1, as every scale is clamped.
std::optional<TableScaling> scalingFrom(const QJsonValue &value)
{
    const QJsonArray a = value.toArray();
    if (!value.isArray() || a.size() != 3)
        return std::nullopt;
    double s[3];
    for (int c = 0; c < 3; ++c) {
        if (!a.at(c).isDouble())
            return std::nullopt;
        s[c] = a.at(c).toDouble();
        if (!std::isfinite(s[c]) || s[c] < 0 || s[c] > 1)
            return std::nullopt;
    }
    return TableScaling{s[0], s[1], s[2]};
}

QByteArray contentOf(const QString &scope, uint32_t displayID, const QString &hardwareIdentity,
                     const DisplayTransferTable &table, const std::optional<std::vector<TableScaling>> &written)
{
    QJsonObject object;
    object.insert(QStringLiteral("scope"), scope);
    object.insert(QStringLiteral("displayID"), double(displayID));
    object.insert(QStringLiteral("hardwareIdentity"), hardwareIdentity);
    object.insert(QStringLiteral("red"), toArray(table.red()));
    object.insert(QStringLiteral("green"), toArray(table.green()));
    object.insert(QStringLiteral("blue"), toArray(table.blue()));
    if (written) {
        QJsonArray scalings;
        for (const TableScaling &s : *written)
            scalings.append(QJsonArray{s.red, s.green, s.blue});
        object.insert(QStringLiteral("written"), scalings);
    }
    return json::compact(object);
}

// The record of the scalings written over a base, all little-endian: the magic, a hash of the base
// file's name (the display it belongs to), a hash of the base it belongs to, the number of
// scalings, each as three doubles (red, green, blue), then a hash of all that. Bytes past it are
// left from a longer record and ignored.
constexpr char kRecordMagic[8] = {'Q', 'M', 'J', 'W', 'R', 'I', 'T', '2'};
constexpr qint64 kLargestRecord = 4096;

quint64 fnv1a(const char *data, size_t size, quint64 hash = 14695981039346656037ULL)
{
    for (size_t i = 0; i < size; ++i)
        hash = (hash ^ static_cast<unsigned char>(data[i])) * 1099511628211ULL;
    return hash;
}

quint64 tagOf(const QString &fileName)
{
    const QByteArray bytes = fileName.toUtf8();
    return fnv1a(bytes.constData(), size_t(bytes.size()));
}

quint64 tagOf(const DisplayTransferTable &base)
{
    quint64 hash = fnv1a(nullptr, 0);
    for (const std::vector<float> *channel : {&base.red(), &base.green(), &base.blue()}) {
        for (float v : *channel) {
            quint32 bits;
            std::memcpy(&bits, &v, sizeof bits);
            const quint32 le = qToLittleEndian(bits);
            hash = fnv1a(reinterpret_cast<const char *>(&le), sizeof le, hash);
        }
        hash = fnv1a("|", 1, hash); // the channels' lengths count too
    }
    return hash;
}

void append64(QByteArray &out, quint64 value)
{
    const quint64 le = qToLittleEndian(value);
    out.append(reinterpret_cast<const char *>(&le), sizeof le);
}

quint64 read64(const char *p)
{
    quint64 value;
    std::memcpy(&value, p, sizeof value);
    return qFromLittleEndian(value);
}

QByteArray recordOf(const QString &fileName, const DisplayTransferTable &base, const std::vector<TableScaling> &written)
{
    QByteArray out(kRecordMagic, sizeof kRecordMagic);
    append64(out, tagOf(fileName));
    append64(out, tagOf(base));
    append64(out, written.size());
    for (const TableScaling &s : written) {
        for (double v : {s.red, s.green, s.blue}) {
            quint64 bits;
            std::memcpy(&bits, &v, sizeof bits);
            append64(out, bits);
        }
    }
    append64(out, fnv1a(out.constData(), size_t(out.size())));
    return out;
}

// What a record file says about a base.
struct RecordRead {
    enum Outcome { garbled, otherDisplay, otherBase, found } outcome = garbled;
    std::vector<TableScaling> written;
};

RecordRead recordFrom(const QByteArray &data, const QString &fileName, const DisplayTransferTable &base)
{
    constexpr qsizetype header = sizeof kRecordMagic + 24;
    RecordRead read{RecordRead::garbled, {}};
    // A null array's constData() is a shared byte of Qt's, not the array's own: nothing is read
    // through it (the size check alone does not tell the compiler so).
    if (data.isNull() || data.size() < header + 8
        || std::memcmp(data.constData(), kRecordMagic, sizeof kRecordMagic) != 0)
        return read;
    const quint64 count = read64(data.constData() + sizeof kRecordMagic + 16);
    if (count > quint64((data.size() - header - 8) / 24))
        return read;
    const qsizetype end = header + qsizetype(count) * 24;
    if (read64(data.constData() + end) != fnv1a(data.constData(), size_t(end)))
        return read;
    if (read64(data.constData() + sizeof kRecordMagic) != tagOf(fileName))
        return RecordRead{RecordRead::otherDisplay, {}};
    if (read64(data.constData() + sizeof kRecordMagic + 8) != tagOf(base))
        return RecordRead{RecordRead::otherBase, {}};
    for (quint64 i = 0; i < count; ++i) {
        double s[3];
        for (int c = 0; c < 3; ++c) {
            const quint64 bits = read64(data.constData() + header + qsizetype(i) * 24 + c * 8);
            std::memcpy(&s[c], &bits, sizeof bits);
            if (!std::isfinite(s[c]) || s[c] < 0 || s[c] > 1)
                return read;
        }
        read.written.push_back(TableScaling{s[0], s[1], s[2]});
    }
    read.outcome = RecordRead::found;
    return read;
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

BaseTableJournal::BaseTableJournal(BaseTableJournalFolders folders, QString scope,
                                   std::function<bool(const QString &recordedScope)> isSameDisplay)
    : m_folders(std::move(folders))
    , m_scope(std::move(scope))
    , m_isSameDisplay(std::move(isSameDisplay))
{
    readFiles(m_folders.takeEarlier());
}

QString BaseTableJournal::fileNameFor(const QString &scope, uint32_t displayID, const QString &hardwareIdentity)
{
    const QString key = scope + QLatin1Char('\n') + QString::number(displayID) + QLatin1Char('\n') + hardwareIdentity;
    const QByteArray hash = QCryptographicHash::hash(key.toUtf8(), QCryptographicHash::Sha1).toHex();
    return QStringLiteral("base-") + QString::fromLatin1(hash) + QStringLiteral(".json");
}

QString BaseTableJournal::recordNameFor(const QString &fileName)
{
    QString name = fileName;
    if (name.endsWith(QStringLiteral(".json")))
        name.chop(5);
    return name + QStringLiteral(".written");
}

QString BaseTableJournal::fileNameFor(const QuenmiraDisplay &display) const
{
    return fileNameFor(m_scope, display.id, display.hardwareIdentity());
}

void BaseTableJournal::readFiles(const std::vector<RuntimeFolder> &earlierFolders)
{
    if (!m_folders.folder())
        return;
    const RuntimeFolder journalFolder = *m_folders.folder();
    // Saves cut short by the end of an earlier process; a minute old, so no save in flight.
    journalFolder.removeLeftoverTemporaryFiles(60);

    struct Saved {
        QString scope;
        uint32_t displayID;
        QString hardwareIdentity;
        Entry entry;
    };
    // A file's content, when it is a base and names the file it is in (a file copied or renamed is
    // not a base), with the scalings of its record when that is there and of the same base.
    const auto read = [](const RuntimeFolder &folder, const QString &name, const QStringList &names,
                         QString *why) -> std::optional<Saved> {
        const std::optional<QByteArray> data = folder.readFile(name, kLargestFile, why);
        const auto object = data ? json::parseObject(*data) : std::nullopt;
        if (!object)
            return std::nullopt;
        const QString scope = json::string(*object, u"scope").valueOr(QString());
        const double id = json::number(*object, u"displayID").valueOr(-1);
        const QString identity = json::string(*object, u"hardwareIdentity").valueOr(QString());
        if (!(id >= 0 && id <= 4294967295.0 && id == std::floor(id)))
            return std::nullopt;
        const auto displayID = static_cast<uint32_t>(id);
        if (fileNameFor(scope, displayID, identity) != name)
            return std::nullopt;
        auto red = channelFrom(*object, u"red");
        auto green = channelFrom(*object, u"green");
        auto blue = channelFrom(*object, u"blue");
        if (!red || !green || !blue)
            return std::nullopt;
        auto table = DisplayTransferTable::make(std::move(*red), std::move(*green), std::move(*blue));
        if (!table)
            return std::nullopt;
        std::optional<std::vector<TableScaling>> written;
        const auto field = json::array(*object, u"written");
        if (field.invalid())
            return std::nullopt;
        if (field.present()) {
            written.emplace();
            for (const QJsonValue &v : field.value) {
                const std::optional<TableScaling> scaling = scalingFrom(v);
                if (!scaling)
                    return std::nullopt;
                written->push_back(*scaling);
            }
        }
        // Only a record of this display and this base says which scalings were written last. One of
        // an older base means the process ended between writing the new base and its record, so
        // the base file's scalings are in force. Without a record of this display (none, another
        // display's, garbled), those are not known: the rule of the earlier versions applies.
        const QString recordName = recordNameFor(name);
        const std::optional<QByteArray> record =
            names.contains(recordName) ? folder.readFile(recordName, kLargestRecord) : std::nullopt;
        RecordRead recorded = record ? recordFrom(*record, name, *table) : RecordRead{RecordRead::garbled, {}};
        if (recorded.outcome == RecordRead::found) {
            written = std::move(recorded.written);
        } else if (recorded.outcome != RecordRead::otherBase && written) {
            qCWarning(lcDimming, "Ignoring the %s record %s of the tables written over a saved base",
                      !record ? "missing" : recorded.outcome == RecordRead::otherDisplay ? "other display's" : "unreadable",
                      qPrintable(recordName));
            written.reset();
        }
        return Saved{scope, displayID, identity, Entry{displayID, identity, std::move(*table), std::move(written)}};
    };
    const auto isBaseFileName = [](const QString &name) {
        return name.startsWith(QStringLiteral("base-")) && name.endsWith(QStringLiteral(".json"));
    };
    // Bases saved under another name of this X display or in an earlier folder, by the file name
    // this scope gives them.
    struct Earlier {
        FileRef file;
        Saved saved;
    };
    std::map<QString, std::vector<Earlier>> earlier;
    const QStringList names = journalFolder.fileNames();
    for (const QString &name : names) {
        // A record whose base is gone: the process ended while removing both.
        if (name.startsWith(QStringLiteral("base-")) && name.endsWith(QStringLiteral(".written"))
            && !names.contains(name.chopped(8) + QStringLiteral(".json")))
            journalFolder.removeFile(name);
        if (!isBaseFileName(name))
            continue;
        QString why;
        std::optional<Saved> saved = read(journalFolder, name, names, &why);
        if (saved && saved->scope != m_scope && m_isSameDisplay && m_isSameDisplay(saved->scope)) {
            const QString target = fileNameFor(m_scope, saved->displayID, saved->hardwareIdentity);
            earlier[target].push_back({FileRef{journalFolder, name}, std::move(*saved)});
        } else if (saved) {
            m_entries.insert_or_assign(name, std::move(saved->entry));
        } else {
            qCCritical(lcDimming, "Ignoring unreadable saved base transfer table %s%s", qPrintable(name),
                       why.isEmpty() ? "" : qPrintable(QStringLiteral(": ") + why));
            removeFiles(journalFolder, name);
        }
    }
    // In an earlier folder, only this X display's files are touched; the rest belong to other
    // displays, whose next start takes them.
    for (const RuntimeFolder &folder : earlierFolders) {
        if (folder.isSameFolder(journalFolder))
            continue;
        const QStringList earlierNames = folder.fileNames();
        for (const QString &name : earlierNames) {
            if (!isBaseFileName(name))
                continue;
            std::optional<Saved> saved = read(folder, name, earlierNames, nullptr);
            if (!saved || (saved->scope != m_scope && !(m_isSameDisplay && m_isSameDisplay(saved->scope))))
                continue;
            const QString target = fileNameFor(m_scope, saved->displayID, saved->hardwareIdentity);
            earlier[target].push_back({FileRef{folder, name}, std::move(*saved)});
        }
    }

    const auto where = [&journalFolder](const FileRef &file) {
        return file.folder.isSameFolder(journalFolder) ? file.name : file.folder.path() + QLatin1Char('/') + file.name;
    };
    for (auto &[name, candidates] : earlier) {
        QStringList names;
        std::vector<FileRef> files;
        for (const Earlier &candidate : candidates) {
            names << where(candidate.file);
            files.push_back(candidate.file);
        }
        if (const auto here = m_entries.find(name); here != m_entries.end()) {
            // The same base in both places: a run moved it into the runtime folder and could not
            // remove it here (a read-only disk). Which scalings came last is not known, so the
            // rule of the earlier versions applies, here too from now on.
            const bool moved = std::any_of(candidates.begin(), candidates.end(), [&](const Earlier &candidate) {
                return candidate.saved.entry.base == here->second.base && candidate.saved.entry.written != here->second.written;
            });
            if (moved) {
                here->second.written.reset();
                if (!journalFolder.removeFile(recordNameFor(name)))
                    continue; // both stay, and the next start does the same
            }
            // Otherwise the base saved under this scope here wins: that run ended without giving the
            // display back, so a run under another name or folder since then took a dimmed table for
            // its base.
            qCInfo(lcDimming, "Removing saved base transfer tables under an earlier name or folder of this X display: %s",
                   qPrintable(names.join(QStringLiteral(", "))));
            for (const FileRef &stale : files)
                removeFiles(stale.folder, stale.name);
            continue;
        }
        const auto chosen = std::max_element(candidates.begin(), candidates.end(), [](const Earlier &a, const Earlier &b) {
            return sumOf(a.saved.entry.base) < sumOf(b.saved.entry.base);
        });
        const Saved &saved = chosen->saved;
        QString why;
        if (journalFolder.writeFile(name, contentOf(m_scope, saved.displayID, saved.hardwareIdentity, saved.entry.base,
                                                saved.entry.written),
                                &why)) {
            // The record goes along, naming its new file; without one the earlier rule applies.
            if (saved.entry.written)
                journalFolder.writeFile(recordNameFor(name), recordOf(name, saved.entry.base, *saved.entry.written), nullptr,
                                    false);
            qCInfo(lcDimming, "Moved the saved base transfer table %s of display ID %u under this X display's name %s",
                   qPrintable(where(chosen->file)), saved.displayID, qPrintable(name));
            for (const FileRef &moved : files)
                removeFiles(moved.folder, moved.name);
        } else {
            // Still found where it is by the next start; used from memory meanwhile.
            qCCritical(lcDimming, "Could not move the saved base transfer table %s of display ID %u: %s",
                       qPrintable(where(chosen->file)), saved.displayID, qPrintable(why));
            m_earlierFiles.insert_or_assign(name, files);
        }
        m_entries.insert_or_assign(name, std::move(chosen->saved.entry));
    }
}

void BaseTableJournal::removeEarlierFiles(const QString &name)
{
    const auto it = m_earlierFiles.find(name);
    if (it == m_earlierFiles.end())
        return;
    for (const FileRef &stale : std::as_const(it->second)) {
        // Not the file just saved: the journal may keep its files in that folder now.
        if (stale.name == name && m_folders.folder() && stale.folder.isSameFolder(*m_folders.folder()))
            continue;
        removeFiles(stale.folder, stale.name);
    }
    m_earlierFiles.erase(it);
}

std::optional<DisplayTransferTable> BaseTableJournal::load(const QuenmiraDisplay &display) const
{
    const auto it = m_entries.find(fileNameFor(display));
    if (it == m_entries.end())
        return std::nullopt;
    return it->second.base;
}

bool BaseTableJournal::contains(const QuenmiraDisplay &display) const
{
    return m_entries.count(fileNameFor(display)) > 0;
}

bool BaseTableJournal::save(const QuenmiraDisplay &display, const DisplayTransferTable &base,
                            const std::vector<TableScaling> &written, QString *why)
{
    if (!m_folders.folder()) {
        if (why)
            *why = QStringLiteral("there is no folder for saved base transfer tables");
        return false;
    }
    std::vector<TableScaling> scalings;
    for (const TableScaling &s : written)
        if (std::find(scalings.begin(), scalings.end(), s) == scalings.end())
            scalings.push_back(s);
    const QString name = fileNameFor(display);
    const auto it = m_entries.find(name);
    const bool sameBase = it != m_entries.end() && it->second.base == base;
    if (sameBase && it->second.written == scalings)
        return true;
    Entry entry{display.id, display.hardwareIdentity(), base, std::move(scalings)};
    // A new base, with the scalings of this moment, must outlive the machine. The record that
    // follows says the same, or is of the old base when the process ends in between: either way
    // the next process reads these scalings. The scalings of one base change with every frame of a
    // fade: one short write in place.
    QString error;
    if (writeEntry(*m_folders.folder(), name, entry, !sameBase, m_folders.record(name), &error)) {
        if (!sameBase)
            removeEarlierFiles(name);
        m_entries.insert_or_assign(name, std::move(entry));
        m_failingSaves.erase(name);
        return true;
    }
    // A display whose saves keep failing is tried again and again: told at the first failure.
    const bool told = m_failingSaves.count(name) > 0;
    if (!told)
        qCWarning(lcDimming, "Could not save the base transfer table of display ID %u in %s: %s", display.id,
                  qPrintable(m_folders.folder()->path()), qPrintable(error));
    QString reasons = m_folders.folder()->path() + QStringLiteral(": ") + error;
    if (moveEntries(name, entry, &reasons)) {
        removeEarlierFiles(name);
        m_entries.insert_or_assign(name, std::move(entry));
        m_failingSaves.erase(name);
        return true;
    }
    m_failingSaves.insert(name);
    if (why)
        *why = QStringLiteral("no folder can hold the saved base transfer tables (%1)").arg(reasons);
    return false;
}

bool BaseTableJournal::writeEntry(const RuntimeFolder &folder, const QString &name, const Entry &entry, bool withBase,
                                  BaseTableJournalFolders::RecordFile &record, QString *why)
{
    if (withBase
        && !writeInto(
            folder, name,
            [&](QString *w) {
                return folder.writeFile(
                    name, contentOf(m_scope, entry.displayID, entry.hardwareIdentity, entry.base, entry.written), w);
            },
            why))
        return false;
    const QString recordName = recordNameFor(name);
    const QByteArray content = recordOf(name, entry.base, entry.written.value_or(std::vector<TableScaling>()));
    bool written = false;
    if (record && !withBase) {
        written = writeInto(folder, recordName, [&](QString *w) { return record->overwrite(content, w); }, why);
        // Written into a file nobody finds any more: the folder or the file was removed.
        if (written && record->isRemoved()) {
            written = false;
            if (why)
                *why = QStringLiteral("the record file was removed");
        }
    } else {
        std::unique_ptr<RuntimeFolder::RecordFile> opened;
        written = writeInto(
            folder, recordName,
            [&](QString *w) { return bool(opened = folder.openRecordFile(recordName, content, w)); }, why);
        record = std::move(opened);
    }
    if (!written)
        record.reset(); // made anew by the next save
    return written;
}

bool BaseTableJournal::moveEntries(const QString &saving, const std::optional<Entry> &entry, QString *why)
{
    std::map<QString, Entry> entries = m_entries;
    if (entry)
        entries.insert_or_assign(saving, *entry);
    std::vector<QString> names;
    for (const auto &[name, kept] : entries)
        names.push_back(name);
    return m_folders.moveEntries(
        names, saving, entry && !m_entries.count(saving),
        [&](const RuntimeFolder &folder, const QString &name, BaseTableJournalFolders::RecordFile &record, QString *w) {
            return writeEntry(folder, name, entries.at(name), true, record, w);
        },
        &BaseTableJournal::removeFiles, why);
}

void BaseTableJournal::removeFiles(const RuntimeFolder &folder, const QString &name)
{
    folder.removeFile(name);
    folder.removeFile(recordNameFor(name));
}

bool BaseTableJournal::remakeRemovedFiles(QString *why)
{
    if (!m_folders.folder() || m_entries.empty() || !m_folders.anyRecordRemoved())
        return true;
    QString reasons = m_folders.folder()->path() + QStringLiteral(": files were removed");
    if (moveEntries(QString(), std::nullopt, &reasons)) {
        m_remakeFailed = false;
        return true;
    }
    if (!m_remakeFailed)
        qCCritical(lcDimming, "Could not write the removed saved base transfer tables again (%s)", qPrintable(reasons));
    m_remakeFailed = true;
    if (why)
        *why = QStringLiteral("no folder can hold the saved base transfer tables (%1)").arg(reasons);
    return false;
}

void BaseTableJournal::remove(const QuenmiraDisplay &display)
{
    const QString name = fileNameFor(display);
    m_folders.closeRecord(name);
    m_failingSaves.erase(name);
    if (m_entries.erase(name) && m_folders.folder()) {
        // The base first: a record left alone is removed at the next start.
        removeFiles(*m_folders.folder(), name);
        removeEarlierFiles(name);
    }
}

std::optional<BaseTableJournal::Leftover> BaseTableJournal::leftoverOn(const QuenmiraDisplay &display,
                                                                       const DisplayTransferTable &current) const
{
    const auto it = m_entries.find(fileNameFor(display));
    if (it == m_entries.end() || current == it->second.base)
        return std::nullopt;
    const Entry &entry = it->second;
    const std::optional<TableScaling> scaling =
        entry.written ? matchingScaling(current, entry.base, *entry.written) : levelScaling(current, entry.base);
    if (!scaling)
        return std::nullopt;
    return Leftover{entry.base, *scaling};
}

std::optional<TableScaling> BaseTableJournal::matchingScaling(const DisplayTransferTable &current,
                                                              const DisplayTransferTable &base,
                                                              const std::vector<TableScaling> &written)
{
    for (const TableScaling &s : written)
        if (current.maximumAbsoluteDifference(base.applyingChannelScales(s.red, s.green, s.blue)) <= kRampRounding)
            return s;
    return std::nullopt;
}

std::optional<TableScaling> BaseTableJournal::levelScaling(const DisplayTransferTable &current,
                                                           const DisplayTransferTable &base)
{
    if (current.size() != base.size())
        return std::nullopt;
    const std::vector<float> *currentChannels[] = {&current.red(), &current.green(), &current.blue()};
    const std::vector<float> *baseChannels[] = {&base.red(), &base.green(), &base.blue()};
    double factors[3];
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
        if (!std::isfinite(factor) || factor > 1 + kRampRounding || factor < 0)
            return std::nullopt;
        for (size_t i = 0; i < cur.size(); ++i)
            if (!(std::fabs(double(cur[i]) - factor * b[i]) <= kRampRounding))
                return std::nullopt;
        factors[c] = std::min(factor, 1.0);
    }
    // Warmth lowers green and blue below red; no level raises them above it.
    if (factors[1] > factors[0] + kRampRounding || factors[2] > factors[0] + kRampRounding)
        return std::nullopt;
    return TableScaling{factors[0], factors[1], factors[2]};
}

} // namespace quenmira
