#include "foundation/UserDefaults.h"

#include "foundation/HomeFolder.h"
#include "foundation/Logging.h"

#include <QFileInfo>
#include <QFileSystemWatcher>

#include <charconv>
#include <cmath>

namespace quenmira {

namespace {


bool isSupported(const QVariant &v)
{
    switch (v.metaType().id()) {
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::Double:
    case QMetaType::QString:
    case QMetaType::QByteArray:
    case QMetaType::QDateTime:
        return true;
    case QMetaType::Float:
        return true;
    case QMetaType::QVariantList:
    case QMetaType::QStringList:
        for (const QVariant &e : v.toList())
            if (!isSupported(e))
                return false;
        return true;
    case QMetaType::QVariantMap: {
        const QVariantMap m = v.toMap();
        for (const QVariant &e : m)
            if (!isSupported(e))
                return false;
        return true;
    }
    default:
        return false;
    }
}

// Normalises a value to the types the store hands out.
QVariant normalised(const QVariant &v)
{
    switch (v.metaType().id()) {
    case QMetaType::Int:
    case QMetaType::UInt:
        return QVariant(v.toLongLong());
    case QMetaType::Float:
        return QVariant(v.toDouble());
    case QMetaType::QDateTime:
        return QVariant(v.toDateTime().toUTC());
    case QMetaType::QStringList:
    case QMetaType::QVariantList: {
        QVariantList l;
        for (const QVariant &e : v.toList())
            l.append(normalised(e));
        return l;
    }
    case QMetaType::QVariantMap: {
        QVariantMap m = v.toMap();
        for (auto it = m.begin(); it != m.end(); ++it)
            it.value() = normalised(it.value());
        return m;
    }
    default:
        return v;
    }
}

// A number written as text, in the C locale whatever the user's locale: optional spaces around, an
// optional sign, decimal digits with an optional fraction and exponent. Finite values only.
std::optional<double> numberFromText(const QString &text)
{
    QByteArray bytes = text.trimmed().toLatin1();
    if (bytes.startsWith('+'))
        bytes.remove(0, 1);
    if (bytes.isEmpty())
        return std::nullopt;
    double value = 0;
    const char *end = bytes.constData() + bytes.size();
    const auto result = std::from_chars(bytes.constData(), end, value, std::chars_format::general);
    if (result.ec != std::errc() || result.ptr != end || !std::isfinite(value))
        return std::nullopt;
    return value;
}

std::optional<qint64> integerFromDouble(double value)
{
    const double d = std::trunc(value);
    if (std::isfinite(d) && d >= -9.2e18 && d <= 9.2e18)
        return static_cast<qint64>(d);
    return std::nullopt;
}

} // namespace

UserDefaults::UserDefaults() = default;

UserDefaults::UserDefaults(const QString &path, OpenFunction open)
{
    if (path.isEmpty())
        return;
    m_file.emplace(path, std::move(open), [this] { Q_EMIT fileProblemsChanged(); });
    UserDefaultsFile::Content content = m_file->load();
    // Changes that copies quitting without the lock left waiting are newer than the file.
    const std::vector<UserDefaultsFile::Changes> waiting = m_file->waitingChanges();
    for (const UserDefaultsFile::Changes &changes : waiting)
        changes.layOver(content.document);
    m_values = UserDefaultsFile::valuesOf(content.document);
    m_waitingChangesFound = !waiting.empty();
    // An unreadable file is read at the first save that can read it, tried whenever its folder
    // changes.
    m_fileUnread = content.outcome == UserDefaultsFile::Content::Outcome::unreadable;
    if (m_fileUnread)
        followUnreadFile();
}

UserDefaults::~UserDefaults()
{
    flush();
}

void UserDefaults::setSaveInterval(Scheduler *scheduler, Duration interval)
{
    flush();
    m_saveScheduler = scheduler;
    m_saveInterval = interval;
    m_lastWriteAt.reset();
    // Changes left waiting reach the file now (or as soon as the lock is free), not only with the
    // next change.
    if (m_saveScheduler && m_waitingChangesFound)
        save();
}

void UserDefaults::flush()
{
    m_deferredSave.cancel();
    if (!m_pendingSave)
        return;
    m_pendingSave = false;
    write(false);
}

QString UserDefaults::defaultDirectory()
{
    const QString base = configHome();
    return base.isEmpty() ? QString() : base + QStringLiteral("/quenmira");
}

QString UserDefaults::defaultPath()
{
    const QString directory = defaultDirectory();
    return directory.isEmpty() ? QString() : directory + QStringLiteral("/settings.json");
}

QByteArray UserDefaults::encode(const QVariantMap &values)
{
    return UserDefaultsFile::encode(values);
}

std::optional<QVariantMap> UserDefaults::decode(const QByteArray &json, QString *error)
{
    return UserDefaultsFile::decode(json, error);
}

void UserDefaults::save()
{
    if (!m_file)
        return;
    if (m_batchDepth > 0) {
        m_batchDirty = true;
        return;
    }
    // A save already waiting (for its interval or for the lock) carries this change too.
    if (m_pendingSave)
        return;
    if (m_saveScheduler && m_saveInterval > Duration::zero()) {
        // Within the interval of the last write the change waits; one deferred write carries
        // every change made until it runs.
        const Duration now = m_saveScheduler->monotonicNow();
        if (m_lastWriteAt && now - *m_lastWriteAt < m_saveInterval) {
            saveLater(*m_lastWriteAt + m_saveInterval - now);
            return;
        }
    }
    write(true);
}

void UserDefaults::saveLater(Duration delay)
{
    m_pendingSave = true;
    m_deferredSave = m_saveScheduler->after(delay, [this] {
        m_pendingSave = false;
        write(true);
    });
}

void UserDefaults::write(bool mayPostpone)
{
    const QStringList reloaded = writeUnderLock(mayPostpone);
    // Told once the lock is released: a listener may change values again, which saves again.
    if (!reloaded.isEmpty())
        Q_EMIT valuesReloaded(reloaded);
}

QStringList UserDefaults::writeUnderLock(bool mayPostpone)
{
    using Outcome = UserDefaultsFile::Content::Outcome;
    Scheduler *waitOn = mayPostpone ? m_saveScheduler : nullptr;
    Duration retryAfter{0};
    const std::optional<UserDefaultsFile::Lock> lock = m_file->lockForSave(waitOn, &retryAfter);
    if (!lock) {
        if (waitOn)
            saveLater(retryAfter);
        else
            leaveChangesWaiting();
        return {};
    }
    if (m_saveScheduler)
        m_lastWriteAt = m_saveScheduler->monotonicNow();

    // This store's changes, laid over the file as it is now.
    UserDefaultsFile::Content content = m_file->read();
    // A try at reading a file that still cannot be read, with nothing of this store's to save.
    if (content.outcome == Outcome::unreadable && m_changedKeys.isEmpty())
        return {};
    // A file that could not be read at load is read now as the load would have read it: its
    // values become this store's, and of the changes made meanwhile only those a person made
    // are laid over them.
    const bool readAtLast = m_fileUnread && (content.outcome == Outcome::values || content.outcome == Outcome::missing);
    if (m_fileUnread && content.outcome != Outcome::unreadable) {
        m_fileUnread = false;
        if (readAtLast)
            m_changedKeys.subtract(m_filledInKeys);
        m_filledInKeys.clear();
        if (m_unreadFileWatcher)
            m_unreadFileWatcher->deleteLater(); // this may run in its signal
        m_unreadFileWatcher = nullptr;
    }
    if (!m_file->makeWayForSave(content))
        return {};
    // Every entry stays as written except the keys changed: those another copy left waiting, in
    // the order it left them, then this store's. A spoilt file, moved aside now, is replaced by
    // everything this store holds.
    QJsonObject merged =
        content.outcome == Outcome::unparsable ? UserDefaultsFile::toJson(m_values).toObject() : std::move(content.document);
    const std::vector<UserDefaultsFile::Changes> waiting = m_file->waitingChanges();
    m_waitingChangesFound = false;
    for (const UserDefaultsFile::Changes &changes : waiting)
        changes.layOver(merged);
    changesOf(m_changedKeys).layOver(merged);

    // The keys whose values the file's replace, told once the save is over.
    QStringList reloaded;
    if (readAtLast) {
        const QVariantMap values = UserDefaultsFile::valuesOf(merged);
        QSet<QString> keys(m_values.keyBegin(), m_values.keyEnd());
        keys.unite(QSet<QString>(values.keyBegin(), values.keyEnd()));
        for (const QString &key : std::as_const(keys))
            if (m_values.value(key) != values.value(key) || m_values.contains(key) != values.contains(key))
                reloaded.append(key);
        reloaded.sort();
        m_values = values;
        qCInfo(lcState, "Read settings file %s at last; its settings are in use, with the changes made since",
               qUtf8Printable(m_file->path()));
    }

    // A file that only had to be read is left as it is, byte for byte.
    if (!m_changedKeys.isEmpty() || !waiting.empty() || content.outcome == Outcome::unparsable) {
        if (!m_file->replace(merged))
            return reloaded;
        m_file->removeWaiting(waiting);
        m_changedKeys.clear();
    }
    m_file->saved();
    return reloaded;
}

UserDefaultsFile::Changes UserDefaults::changesOf(const QSet<QString> &keys) const
{
    UserDefaultsFile::Changes changes;
    for (const QString &key : keys) {
        if (const auto it = m_values.constFind(key); it != m_values.cend())
            changes.set.insert(key, UserDefaultsFile::toJson(*it));
        else
            changes.removed.append(key);
    }
    changes.removed.sort();
    return changes;
}

void UserDefaults::leaveChangesWaiting()
{
    // Of a file not read yet only what a person changed waits: values filled in stand on nothing.
    QSet<QString> keys = m_changedKeys;
    if (m_fileUnread)
        keys.subtract(m_filledInKeys);
    if (keys.isEmpty())
        return;
    const std::optional<QString> waiting = m_file->leaveWaiting(changesOf(keys));
    if (!waiting)
        return;
    m_changedKeys.subtract(keys);
    qCWarning(lcState, "The folder of settings file %s stayed locked for over a second; left the changes in %s for the "
              "next save that holds the lock", qUtf8Printable(m_file->path()), qUtf8Printable(*waiting));
}

void UserDefaults::followUnreadFile()
{
    // Its mode, owner or ACL changed, or another file put in its place: each is an event on the
    // folder (a watch on the file itself needs the read access it lacks). Where the path is a
    // link, the folder of the file it leads to is watched too.
    m_unreadFileWatcher = new QFileSystemWatcher(this);
    const QString folder = QFileInfo(m_file->path()).absolutePath();
    m_unreadFileWatcher->addPath(folder);
    const QString target = QFileInfo(m_file->path()).canonicalFilePath();
    if (!target.isEmpty() && QFileInfo(target).absolutePath() != folder)
        m_unreadFileWatcher->addPath(QFileInfo(target).absolutePath());
    connect(m_unreadFileWatcher, &QFileSystemWatcher::directoryChanged, this, [this] {
        // Saved (and so read) only once it can be read: the events of a file still closed cost a
        // look, never a told failure.
        if (m_fileUnread && m_file->read().outcome != UserDefaultsFile::Content::Outcome::unreadable)
            save();
    });
}

bool UserDefaults::contains(const QString &key) const
{
    return m_values.contains(key);
}

QVariant UserDefaults::object(const QString &key) const
{
    return m_values.value(key);
}

QStringList UserDefaults::keys() const
{
    return m_values.keys();
}

std::optional<qint64> UserDefaults::integerValue(const QString &key) const
{
    const QVariant v = m_values.value(key);
    if (v.metaType().id() == QMetaType::LongLong)
        return v.toLongLong();
    if (v.metaType().id() == QMetaType::Double)
        return integerFromDouble(v.toDouble());
    return std::nullopt;
}

std::optional<bool> UserDefaults::boolValue(const QString &key) const
{
    const QVariant v = m_values.value(key);
    switch (v.metaType().id()) {
    case QMetaType::Bool:
        return v.toBool();
    case QMetaType::LongLong:
        return v.toLongLong() != 0;
    case QMetaType::Double:
        return v.toDouble() != 0;
    case QMetaType::QString: {
        const QString word = v.toString().trimmed().toLower();
        if (word == QLatin1String("true") || word == QLatin1String("yes") || word == QLatin1String("on"))
            return true;
        if (word == QLatin1String("false") || word == QLatin1String("no") || word == QLatin1String("off"))
            return false;
        if (const auto number = numberFromText(word))
            return *number != 0;
        return std::nullopt;
    }
    default:
        return std::nullopt;
    }
}

std::optional<qint64> UserDefaults::convertedIntegerValue(const QString &key) const
{
    const QVariant v = m_values.value(key);
    switch (v.metaType().id()) {
    case QMetaType::Bool:
        return v.toBool() ? 1 : 0;
    case QMetaType::QString:
        if (const auto number = numberFromText(v.toString()))
            return integerFromDouble(*number);
        return std::nullopt;
    default:
        return integerValue(key);
    }
}

std::optional<double> UserDefaults::convertedDoubleValue(const QString &key) const
{
    const QVariant v = m_values.value(key);
    switch (v.metaType().id()) {
    case QMetaType::Bool:
        return v.toBool() ? 1.0 : 0.0;
    case QMetaType::QString:
        return numberFromText(v.toString());
    default:
        return doubleValue(key);
    }
}

UserDefaults::Batch::Batch(UserDefaults *defaults) : m_defaults(defaults)
{
    if (m_defaults)
        ++m_defaults->m_batchDepth;
}

UserDefaults::Batch::~Batch()
{
    if (!m_defaults || --m_defaults->m_batchDepth > 0 || !m_defaults->m_batchDirty)
        return;
    m_defaults->m_batchDirty = false;
    m_defaults->save();
}

UserDefaults::FillIn::FillIn(UserDefaults *defaults) : m_defaults(defaults)
{
    if (m_defaults)
        ++m_defaults->m_fillInDepth;
}

UserDefaults::FillIn::~FillIn()
{
    if (m_defaults)
        --m_defaults->m_fillInDepth;
}

std::optional<double> UserDefaults::doubleValue(const QString &key) const
{
    const QVariant v = m_values.value(key);
    if (v.metaType().id() == QMetaType::Double || v.metaType().id() == QMetaType::LongLong)
        return v.toDouble();
    return std::nullopt;
}

std::optional<QString> UserDefaults::stringValue(const QString &key) const
{
    const QVariant v = m_values.value(key);
    if (v.metaType().id() == QMetaType::QString)
        return v.toString();
    return std::nullopt;
}

std::optional<QByteArray> UserDefaults::dataValue(const QString &key) const
{
    const QVariant v = m_values.value(key);
    if (v.metaType().id() == QMetaType::QByteArray)
        return v.toByteArray();
    return std::nullopt;
}

std::optional<QDateTime> UserDefaults::dateValue(const QString &key) const
{
    const QVariant v = m_values.value(key);
    if (v.metaType().id() == QMetaType::QDateTime)
        return v.toDateTime();
    return std::nullopt;
}

std::optional<QVariantList> UserDefaults::arrayValue(const QString &key) const
{
    const QVariant v = m_values.value(key);
    if (v.metaType().id() == QMetaType::QVariantList)
        return v.toList();
    return std::nullopt;
}

std::optional<QStringList> UserDefaults::stringArrayValue(const QString &key) const
{
    const auto list = arrayValue(key);
    if (!list)
        return std::nullopt;
    QStringList out;
    for (const QVariant &e : *list) {
        if (e.metaType().id() != QMetaType::QString)
            return std::nullopt;
        out.append(e.toString());
    }
    return out;
}

std::optional<QVariantMap> UserDefaults::dictionaryValue(const QString &key) const
{
    const QVariant v = m_values.value(key);
    if (v.metaType().id() == QMetaType::QVariantMap)
        return v.toMap();
    return std::nullopt;
}

void UserDefaults::store(const QString &key, QVariant value)
{
    m_values.insert(key, normalised(value));
    changed(key);
}

void UserDefaults::changed(const QString &key)
{
    m_changedKeys.insert(key);
    if (m_fileUnread && m_fillInDepth > 0)
        m_filledInKeys.insert(key);
    else
        m_filledInKeys.remove(key);
    save();
}

void UserDefaults::setBool(const QString &key, bool value) { store(key, value); }
void UserDefaults::setInteger(const QString &key, qint64 value) { store(key, QVariant::fromValue(value)); }
void UserDefaults::setDouble(const QString &key, double value)
{
    if (!std::isfinite(value)) {
        qCCritical(lcState, "Refused to store a non-finite number under %s", qUtf8Printable(key));
        return;
    }
    store(key, value);
}
void UserDefaults::setString(const QString &key, const QString &value) { store(key, value); }
void UserDefaults::setData(const QString &key, const QByteArray &value) { store(key, value); }
void UserDefaults::setDate(const QString &key, const QDateTime &value) { store(key, value); }
void UserDefaults::setArray(const QString &key, const QVariantList &value) { setObject(key, value); }
void UserDefaults::setStringArray(const QString &key, const QStringList &value) { store(key, QVariant(value)); }
void UserDefaults::setDictionary(const QString &key, const QVariantMap &value) { setObject(key, value); }

bool UserDefaults::setObject(const QString &key, const QVariant &value)
{
    if (!isSupported(value)) {
        qCCritical(lcState, "Refused to store a value of unsupported type %s under %s", value.typeName(),
                   qUtf8Printable(key));
        return false;
    }
    store(key, value);
    return true;
}

void UserDefaults::remove(const QString &key)
{
    m_values.remove(key);
    changed(key);
}

std::optional<QVariantMap> UserDefaults::persistentDomain(const QString &name) const
{
    return m_file ? m_file->readSibling(name) : std::nullopt;
}

} // namespace quenmira
