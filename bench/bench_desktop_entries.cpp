// Times what identifying the frontmost application costs on the main thread: the first scan of an
// applications folder with N desktop entries, a cached lookup by ID and by window class (each checks
// the folder's modification time), and a lookup by executable (every entry's Exec resolved once,
// then cached).
//   build/bench_desktop_entries [entries] [iterations]
#include "platform/linux/DesktopEntryIndex.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace quenmira;

namespace {

// Expects at least one sample. With a single one, the median, mean and p99 are all that value.
void report(const char *what, std::vector<double> us)
{
    std::sort(us.begin(), us.end());
    double sum = 0;
    for (double v : us)
        sum += v;
    std::printf("%-30s median %9.1f us  mean %9.1f us  p99 %9.1f us\n", what, us[us.size() / 2],
                sum / static_cast<double>(us.size()), us[std::min(us.size() - 1, us.size() * 99 / 100)]);
}

// Times each call of f by itself and returns microseconds in call order. f receives the
// iteration's index, and whatever it builds and destroys inside counts towards its sample.
template <typename F>
std::vector<double> time(int iterations, F f)
{
    std::vector<double> us;
    QElapsedTimer t;
    for (int i = 0; i < iterations; ++i) {
        t.start();
        f(i);
        us.push_back(double(t.nsecsElapsed()) / 1000.0);
    }
    return us;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    // A missing, zero or unreadable argument still leaves one entry to look up and one sample to
    // report.
    const int entries = argc > 1 ? std::max(1, atoi(argv[1])) : 500;
    const int iterations = argc > 2 ? std::max(1, atoi(argv[2])) : 200;

    QTemporaryDir tmp;
    const QString apps = tmp.filePath(QStringLiteral("applications"));
    QDir().mkpath(apps);
    for (int i = 0; i < entries; ++i) {
        QFile f(QStringLiteral("%1/org.example.App%2.desktop").arg(apps).arg(i));
        if (!f.open(QIODevice::WriteOnly))
            qFatal("cannot write");
        // arg() replaces each %1 and leaves %U, which belongs to the Exec syntax. The second group
        // has a Name and an Exec of its own, so the index has to tell groups apart, as with real
        // entries.
        f.write(QStringLiteral("[Desktop Entry]\nType=Application\nName=App %1\nName[de]=Programm %1\n"
                               "StartupWMClass=AppClass%1\nExec=/opt/app%1/bin/app%1 %U\nIcon=app%1\n"
                               "[Desktop Action New]\nName=New window\nExec=/opt/app%1/bin/app%1 --new\n")
                    .arg(i)
                    .toUtf8());
    }
    // With 500 entries this is App499, the last one written.
    const QString last = QStringLiteral("org.example.App%1").arg(entries - 1);
    const QString lastClass = QStringLiteral("AppClass%1").arg(entries - 1);

    std::printf("%d desktop entries, %d iterations\n", entries, iterations);
    // A new index for each sample makes every one of them a full scan. That is slow, so a tenth of
    // the iterations is used: 200 become 20, and fewer than 10 still give one.
    report("first scan + lookup by ID", time(std::max(1, iterations / 10), [&](int) {
               DesktopEntryIndex index({apps});
               if (!index.entryForId(last))
                   qFatal("lookup failed");
           }));
    DesktopEntryIndex index({apps});
    // This untimed lookup does the first scan, so that the samples below find the index filled.
    index.entryForId(last);
    report("cached lookup by ID", time(iterations, [&](int) { index.entryForId(last); }));
    report("cached lookup by window class", time(iterations, [&](int) { index.entryForWindowClass(QString(), lastClass); }));
    // Runs once, because a second call would be answered from the cache. It must come before the
    // cached row, which uses the same index. The path is this benchmark's own and not one of the
    // /opt/app paths written above, so the lookup is for a program without an entry.
    report("first lookup by executable", time(1, [&](int) { index.entryForExecutable(QCoreApplication::applicationFilePath()); }));
    report("cached lookup by executable",
           time(iterations, [&](int) { index.entryForExecutable(QCoreApplication::applicationFilePath()); }));
    return 0;
}
