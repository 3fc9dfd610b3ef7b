// Times one table read plus its distance check, and one table write, on every display of $DISPLAY.
// Run by hand against a private X server, e.g.
//   Xvfb :99 -screen 0 800x600x24 -screen 1 1024x768x24 -noreset &
//   DISPLAY=:99 build/bench_display_tables [iterations]
#include "display/DisplayTransferTable.h"
#include "display/QuenmiraDisplay.h"
#include "platform/linux/X11DisplayBackend.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace quenmira;

namespace {

// Measures, for each connected display in turn, how long one table read with its comparison and
// one table write take, in microseconds. For each display, main keeps the table it finds, writes
// an identity table and then a scaled one, times reads compared with that scaled table, and then
// times repeated writes of it. The samples go through summarise and print, and the kept table is
// written back at the end of the display's turn. A failed write ends the program with status 1.
struct Figures {
    double median = 0, mean = 0, p99 = 0;
};

Figures summarise(std::vector<double> us)
{
    std::sort(us.begin(), us.end());
    Figures f;
    // For an even count this is the upper of the two middle samples, e.g. index 1000 of 2000.
    f.median = us[us.size() / 2];
    // 2000 samples give index 1980; up to 100 samples the index is the last one, so the figure is
    // the maximum.
    f.p99 = us[std::min(us.size() - 1, us.size() * 99 / 100)];
    double sum = 0;
    for (double v : us)
        sum += v;
    f.mean = sum / static_cast<double>(us.size());
    return f;
}

void print(const char *what, uint32_t id, const Figures &f)
{
    std::printf("%-34s display %-6u median %8.1f us  mean %8.1f us  p99 %8.1f us\n", what, id, f.median, f.mean, f.p99);
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    // An argument that is not a number reads as 0 and is raised to 10, so summarise never indexes
    // an empty vector.
    const int iterations = argc > 1 ? std::max(10, std::atoi(argv[1])) : 2000;
    X11DisplayBackend backend;
    if (!backend.isConnected()) {
        std::fprintf(stderr, "No X display with RandR 1.3 (set DISPLAY)\n");
        return 1;
    }
    const std::vector<QuenmiraDisplay> displays = connectedDisplays(backend);
    std::printf("%zu displays, %d iterations each\n", displays.size(), iterations);
    for (const QuenmiraDisplay &d : displays) {
        auto base = DisplayTransferTable::read(backend, d.id);
        if (!base.ok()) {
            std::printf("display %u: %s\n", d.id, qPrintable(base.error->text()));
            continue;
        }
        const DisplayTransferTable identity = DisplayTransferTable::identity(base.table->size());
        if (identity.apply(backend, d.id))
            return 1;
        const DisplayTransferTable written = identity.applyingChannelScales(0.75, 0.4875, 0.4875);
        if (written.apply(backend, d.id))
            return 1;

        std::vector<double> readTimes, writeTimes;
        double sink = 0;
        QElapsedTimer t;
        for (int i = 0; i < iterations; ++i) {
            t.start();
            const auto r = DisplayTransferTable::read(backend, d.id);
            // Summing the distances and printing their mean below keeps the comparison's result in
            // use.
            sink += r.table->maximumAbsoluteDifference(written);
            readTimes.push_back(static_cast<double>(t.nsecsElapsed()) / 1000.0);
        }
        for (int i = 0; i < iterations; ++i) {
            t.start();
            if (written.apply(backend, d.id))
                return 1;
            writeTimes.push_back(static_cast<double>(t.nsecsElapsed()) / 1000.0);
        }
        std::printf("%s (%d entries), mean distance %.2g\n", qPrintable(d.description()), base.table->size(),
                    sink / iterations);
        print("read + maximumAbsoluteDifference", d.id, summarise(readTimes));
        print("write", d.id, summarise(writeTimes));
        if (base.table->apply(backend, d.id))
            return 1;
    }
    return 0;
}
