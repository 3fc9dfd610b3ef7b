// Times one ambient-light read (listing the IIO devices, reading names and channels, sorting) on a
// fake sysfs tree with a given number of light sensors, and the round trip of a read through the
// provider's worker thread back to the event loop.
//   build/bench_ambient_read [sensors] [iterations]
#include "platform/linux/IioAmbientLightProvider.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace quenmira;

namespace {

// Creates or overwrites one attribute file and ends it with a newline, as sysfs does. A failure
// ends the program, since timings on an incomplete tree would mean nothing.
void write(const QString &path, const QByteArray &content)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        qFatal("cannot write %s", qPrintable(path));
    f.write(content + '\n');
}

// Sorts its own copy, so the caller's samples keep their order. It needs at least one sample. With
// 2000 samples the median is the one at index 1000 and the p99 the one at index 1980.
void report(const char *what, std::vector<double> us)
{
    std::sort(us.begin(), us.end());
    double sum = 0;
    for (double v : us)
        sum += v;
    std::printf("%-28s median %8.1f us  mean %8.1f us  p99 %8.1f us\n", what, us[us.size() / 2],
                sum / static_cast<double>(us.size()), us[std::min(us.size() - 1, us.size() * 99 / 100)]);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // Text that is not a number counts as 0 and is raised to 1, so there is a sensor to find and a
    // sample to report.
    const int sensors = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    const int iterations = argc > 2 ? std::max(1, std::atoi(argv[2])) : 2000;

    QTemporaryDir root;
    for (int i = 0; i < sensors; ++i) {
        // arg() fills both places: i = 2 gives als2/iio:device2.
        const QString device = root.path() + QStringLiteral("/devices/platform/als%1/iio:device%1").arg(i);
        QDir().mkpath(device);
        QDir().mkpath(root.path() + QStringLiteral("/bus/iio/devices"));
        QFile::link(device, root.path() + QStringLiteral("/bus/iio/devices/iio:device%1").arg(i));
        write(device + QStringLiteral("/name"), "als");
        // Each sensor gets a value of its own. By the kernel's (raw + offset) * scale, raw values
        // 100, 101 and 102 mean 25, 25.25 and 25.5 lux.
        write(device + QStringLiteral("/in_illuminance_raw"), QByteArray::number(100 + i));
        write(device + QStringLiteral("/in_illuminance_scale"), "0.250000");
        write(device + QStringLiteral("/in_illuminance_offset"), "0");
    }

    const auto system = IioLightSensorSystem::open(root.path());
    if (!system)
        qFatal("no sensor system");
    std::vector<double> direct;
    QElapsedTimer timer;
    for (int i = 0; i < iterations; ++i) {
        timer.start();
        const AmbientLightProviderResult r = system->read();
        direct.push_back(static_cast<double>(timer.nsecsElapsed()) / 1000.0);
        // Checked after the time is taken, so it adds nothing to the sample. Each fake device must
        // yield one reading.
        if (r.readings.size() != qsizetype(sensors))
            qFatal("unexpected result");
    }
    std::printf("%d sensors, %d reads\n", sensors, iterations);
    report("read on the calling thread", direct);

    // One provider serves all the iterations, so its construction stays out of the samples.
    IioAmbientLightProvider provider(root.path());
    QObject receiver;
    std::vector<double> roundTrip;
    for (int i = 0; i < iterations; ++i) {
        QEventLoop loop;
        timer.start();
        // The completion has to arrive while exec() runs: a quit() before that would be lost and
        // the loop would wait on. As exec() returns only after it, the captured loop is still
        // alive when the completion runs.
        provider.readAmbientLight(&receiver, [&](const AmbientLightProviderResult &) { loop.quit(); });
        loop.exec();
        roundTrip.push_back(static_cast<double>(timer.nsecsElapsed()) / 1000.0);
    }
    report("round trip via the worker", roundTrip);
    return 0;
}
