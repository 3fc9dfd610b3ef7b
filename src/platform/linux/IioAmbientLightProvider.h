#pragma once

#include "dailycycle/AmbientLightProviding.h"

#include <QObject>
#include <QString>
#include <QThreadPool>

#include <memory>
#include <optional>

namespace quenmira {

// The kernel's IIO light sensors as seen in sysfs: every <sysfs>/bus/iio/devices/iio:deviceN with
// an illuminance channel. Opening succeeds when the IIO device folder exists; each read lists the
// devices again and reads one value per sensor.
class IioLightSensorSystem
{
public:
    // Nothing when <sysfsRoot>/bus/iio/devices is not a readable folder (no IIO in this kernel).
    static std::optional<IioLightSensorSystem> open(const QString &sysfsRoot);

    // One synchronous read: sensors sorted by name, or unavailable when there is no light sensor
    // (never unsupported). Blocking file I/O: call it off the main thread.
    AmbientLightProviderResult read() const;

    // Whether a built-in panel (eDP, LVDS or DSI connector) is enabled in <sysfs>/class/drm.
    static bool builtInDisplayIsOnline(const QString &sysfsRoot);

private:
    explicit IioLightSensorSystem(QString sysfsRoot) : m_root(std::move(sysfsRoot)) {}
    QString m_root;
};

// The production ambient-light provider on Linux. Reads run on a worker thread of its own, one at
// a time in the order asked; results come back through the event loop of the thread that created
// the provider (the main thread, where the receivers live).
//
// Two unusable reads in a row (no sensor with a usable lux) reopen the sensor system and answer
// with the reopened system's read; when it cannot be reopened, every later read is unsupported.
class IioAmbientLightProvider final : public AmbientLightProviding
{
public:
    explicit IioAmbientLightProvider(const QString &sysfsRoot = QStringLiteral("/sys"));
    // Waits for a read that is running (a few small sysfs reads); results not yet delivered are dropped.
    ~IioAmbientLightProvider() override;

    void readAmbientLight(QObject *receiver, Completion completion) override;

    // True only for sensors with at least one reading whose lux is present, finite and >= 0.
    static bool hasUsableReading(const AmbientLightProviderResult &result) { return result.hasUsableReading(); }

private:
    struct State;
    std::shared_ptr<State> m_state;
    // Lives on the constructing thread; results are posted to it and dropped with it.
    std::unique_ptr<QObject> m_delivery;
    // Declared last so it is destroyed (and waited for) first.
    QThreadPool m_pool;
};

} // namespace quenmira
