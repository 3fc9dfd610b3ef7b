#include "platform/linux/IioAmbientLightProvider.h"

#include "foundation/NaturalOrder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QPointer>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>

namespace quenmira {

namespace {

// Longest content a sysfs attribute can have (one page).
constexpr qint64 kAttributeLimit = 4096;

std::optional<QByteArray> readAttribute(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray content = file.read(kAttributeLimit);
    if (file.error() != QFileDevice::NoError)
        return std::nullopt;
    return content.trimmed();
}

std::optional<QString> readText(const QString &path)
{
    const std::optional<QByteArray> content = readAttribute(path);
    if (!content)
        return std::nullopt;
    return QString::fromUtf8(*content);
}

// A finite number, or nothing for a missing file, unreadable content or garbage.
std::optional<double> readNumber(const QString &path)
{
    const std::optional<QByteArray> content = readAttribute(path);
    if (!content || content->isEmpty())
        return std::nullopt;
    bool ok = false;
    const double value = content->toDouble(&ok); // C locale
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return value;
}

// One illuminance channel file of a device, ranked: plain channels before "clear" ones, values in
// lux (_input) before raw counts, then by channel index (none first).
struct Channel {
    QString prefix; // e.g. "in_illuminance0" or "in_illuminance_clear"
    bool clear = false;
    bool input = false;
    int index = -1;
};

QList<Channel> illuminanceChannels(const QDir &device)
{
    static const QRegularExpression pattern(
        QStringLiteral("^(in_illuminance(\\d*)(_clear)?)_(input|raw)$"));
    QList<Channel> channels;
    const QStringList files = device.entryList(QStringList{QStringLiteral("in_illuminance*")}, QDir::Files | QDir::System);
    for (const QString &file : files) {
        const QRegularExpressionMatch m = pattern.match(file);
        if (!m.hasMatch())
            continue;
        Channel c;
        c.prefix = m.captured(1);
        c.index = m.captured(2).isEmpty() ? -1 : m.captured(2).toInt();
        c.clear = !m.captured(3).isEmpty();
        c.input = m.captured(4) == QLatin1String("input");
        channels.append(c);
    }
    std::sort(channels.begin(), channels.end(), [](const Channel &x, const Channel &y) {
        if (x.clear != y.clear)
            return !x.clear;
        if (x.input != y.input)
            return x.input;
        return x.index < y.index;
    });
    return channels;
}

// A channel's modifier (_offset, _scale) of its own, else the one shared by all illuminance channels.
std::optional<QString> modifierPath(const QDir &device, const Channel &channel, QLatin1String suffix)
{
    const QString own = device.filePath(channel.prefix + suffix);
    if (QFileInfo::exists(own))
        return own;
    const QString shared = device.filePath(QLatin1String("in_illuminance") + suffix);
    if (QFileInfo::exists(shared))
        return shared;
    return std::nullopt;
}

// The device's light level: the first channel that gives a number; (raw + offset) * scale for
// raw channels. A modifier that exists but cannot be read makes the channel unusable.
std::optional<double> readLevel(const QDir &device, const QList<Channel> &channels)
{
    for (const Channel &channel : channels) {
        if (channel.input) {
            if (const auto lux = readNumber(device.filePath(channel.prefix + QLatin1String("_input"))))
                return lux;
            continue;
        }
        const std::optional<double> raw = readNumber(device.filePath(channel.prefix + QLatin1String("_raw")));
        if (!raw)
            continue;
        double offset = 0, scale = 1;
        if (const auto path = modifierPath(device, channel, QLatin1String("_offset"))) {
            const auto value = readNumber(*path);
            if (!value)
                continue;
            offset = *value;
        }
        if (const auto path = modifierPath(device, channel, QLatin1String("_scale"))) {
            const auto value = readNumber(*path);
            if (!value)
                continue;
            scale = *value;
        }
        return (*raw + offset) * scale;
    }
    return std::nullopt;
}

struct Identity {
    QString id;
    QString name;
};

// Identity from what the device tells about itself: its label, else its driver's name, and where
// it hangs in the device tree (the folder its iio:deviceN entry resolves into), which stays the
// same across boots while the N may not.
Identity sensorIdentity(const QDir &device, const QString &sysfsRoot)
{
    std::optional<QString> product;
    const std::optional<QString> driver = readText(device.filePath(QStringLiteral("name")));
    if (const auto label = readText(device.filePath(QStringLiteral("label"))); label && !label->isEmpty())
        product = label;
    else
        product = driver;

    // Where the device hangs in the device tree (its iio:deviceN entry resolved).
    const QString canonical = QFileInfo(device.absolutePath()).canonicalFilePath();

    // The computer's own sensor: one that says so in its name, a laptop's light sensor driver, or a
    // device under the ACPI ambient-light-sensor node (ACPI0008).
    static const QStringList builtInDrivers{QStringLiteral("acpi-als"), QStringLiteral("als"),
                                            QStringLiteral("cros-ec-light")};
    const QString lowered = product ? product->toLower() : QString();
    const bool builtIn = (product && (lowered.contains(QLatin1String("internal")) || lowered.contains(QLatin1String("apple"))))
        || (driver && builtInDrivers.contains(driver->trimmed().toLower()))
        || canonical.contains(QLatin1String("/ACPI0008:"));

    QString name;
    if (product && !product->isEmpty())
        name = builtIn ? QStringLiteral("Built-in display sensor · ") + *product : *product;
    else
        name = builtIn ? QStringLiteral("Built-in display sensor") : QStringLiteral("Ambient light sensor");

    QString location;
    if (!canonical.isEmpty()) {
        const QString parent = QFileInfo(canonical).path();
        const QString root = QFileInfo(sysfsRoot).canonicalFilePath();
        location = root.isEmpty() ? parent : QDir(root).relativeFilePath(parent);
    }

    const QStringList parts{
        builtIn ? QStringLiteral("built-in") : QStringLiteral("external"),
        product ? *product : QStringLiteral("ambient-light-sensor"),
        QString(), // serial number: not published by IIO devices
        QString(), // vendor ID
        QString(), // product ID
        location,
    };
    return {QStringLiteral("als:") + parts.join(QLatin1Char('|')), name};
}

} // namespace

std::optional<IioLightSensorSystem> IioLightSensorSystem::open(const QString &sysfsRoot)
{
    const QFileInfo devices(sysfsRoot + QStringLiteral("/bus/iio/devices"));
    if (!devices.isDir() || !devices.isReadable())
        return std::nullopt;
    return IioLightSensorSystem(sysfsRoot);
}

bool IioLightSensorSystem::builtInDisplayIsOnline(const QString &sysfsRoot)
{
    static const QRegularExpression panel(QStringLiteral("^card\\d+-(eDP|LVDS|DSI)-"));
    const QDir drm(sysfsRoot + QStringLiteral("/class/drm"));
    const QStringList connectors = drm.entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    return std::any_of(connectors.cbegin(), connectors.cend(), [&](const QString &connector) {
        if (!panel.match(connector).hasMatch())
            return false;
        const auto enabled = readText(drm.filePath(connector + QStringLiteral("/enabled")));
        return enabled && *enabled == QLatin1String("enabled");
    });
}

AmbientLightProviderResult IioLightSensorSystem::read() const
{
    const QDir devicesDir(m_root + QStringLiteral("/bus/iio/devices"));
    QStringList devices = devicesDir.entryList(QStringList{QStringLiteral("iio:device*")}, QDir::Dirs | QDir::NoDotAndDotDot);
    std::sort(devices.begin(), devices.end(), [](const QString &a, const QString &b) { return naturalCompare(a, b) < 0; });

    std::optional<bool> builtInOnline; // asked at most once per read
    QHash<QString, int> seen;
    QList<AmbientLightSensorReading> readings;
    for (const QString &entry : devices) {
        const QDir device(devicesDir.filePath(entry));
        const QList<Channel> channels = illuminanceChannels(device);
        if (channels.isEmpty())
            continue; // not a light sensor

        Identity identity = sensorIdentity(device, m_root);
        const int count = ++seen[identity.id];
        if (count > 1)
            identity.id += QStringLiteral("#") + QString::number(count);

        std::optional<double> lux = readLevel(device, channels);
        if (lux && *lux == 0) {
            if (!builtInOnline)
                builtInOnline = builtInDisplayIsOnline(m_root);
            if (!*builtInOnline)
                lux.reset();
        } else if (lux && !(std::isfinite(*lux) && *lux > 0)) {
            lux.reset();
        }
        readings.append({identity.id, identity.name, lux});
    }

    std::stable_sort(readings.begin(), readings.end(), [](const AmbientLightSensorReading &a, const AmbientLightSensorReading &b) {
        return naturalCompare(a.name, b.name) < 0;
    });
    return AmbientLightProviderResult::sensors(std::move(readings));
}

// Touched only by the worker thread, one read at a time.
struct IioAmbientLightProvider::State {
    QString root;
    std::optional<IioLightSensorSystem> system;
    int consecutiveEmptyReads = 0;

    AmbientLightProviderResult read()
    {
        if (!system)
            return AmbientLightProviderResult::unsupported();
        AmbientLightProviderResult result = system->read();
        if (result.hasUsableReading()) {
            consecutiveEmptyReads = 0;
            return result;
        }
        if (++consecutiveEmptyReads < 2)
            return result;
        system = IioLightSensorSystem::open(root);
        consecutiveEmptyReads = 0;
        return system ? system->read() : AmbientLightProviderResult::unsupported();
    }
};

IioAmbientLightProvider::IioAmbientLightProvider(const QString &sysfsRoot)
    : m_state(std::make_shared<State>())
    , m_delivery(std::make_unique<QObject>())
{
    m_state->root = sysfsRoot;
    m_state->system = IioLightSensorSystem::open(sysfsRoot);
    m_pool.setMaxThreadCount(1);
    m_pool.setObjectName(QStringLiteral("ambient-light"));
}

IioAmbientLightProvider::~IioAmbientLightProvider()
{
    m_pool.clear();
    m_pool.waitForDone();
}

void IioAmbientLightProvider::readAmbientLight(QObject *receiver, Completion completion)
{
    QObject *delivery = m_delivery.get();
    m_pool.start([state = m_state, delivery, guard = QPointer<QObject>(receiver),
                  completion = std::move(completion)]() mutable {
        AmbientLightProviderResult result = state->read();
        // The guard is only dereferenced back on the delivering thread.
        QMetaObject::invokeMethod(
            delivery,
            [guard = std::move(guard), completion = std::move(completion), result = std::move(result)] {
                if (guard)
                    completion(result);
            },
            Qt::QueuedConnection);
    });
}

} // namespace quenmira
