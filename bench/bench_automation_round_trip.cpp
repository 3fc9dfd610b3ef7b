// Times one automation request round trip through the file inbox: the client writes a finished
// request into the folder, the inbox (on the main thread's event loop, woken by inotify) answers
// through the automation service over a daily cycle on a recording engine, and the client (its own
// thread, blocked on inotify) reads and removes the reply. The folder is made where the inbox lives
// in use, on the tmpfs of $XDG_RUNTIME_DIR (else /dev/shm): on a disk, every reply's fsync dominates.
//   build/bench_automation_round_trip [iterations]
#include "automation/AutomationCommandInbox.h"
#include "automation/AutomationFolder.h"
#include "automation/QuenmiraAutomationRequest.h"
#include "automation/QuenmiraAutomationResponse.h"
#include "automation/QuenmiraAutomationService.h"
#include "core/QuenmiraState.h"
#include "dailycycle/AmbientLightProviding.h"
#include "dailycycle/DailyCycleController.h"
#include "dailycycle/DailyCycleSettingsFlow.h"
#include "dailycycle/EffectSuppressionController.h"
#include "dailycycle/LearningAdjustmentSession.h"
#include "display/DisplayDimmingControlling.h"
#include "foundation/RuntimeFolder.h"
#include "foundation/UserDefaults.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <sys/inotify.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace quenmira;
using namespace std::chrono_literals;

namespace {

// Keeps the last level in memory and hands it back, so the timings hold no display work. It
// reports armed displays although there are none.
class RecordingEngine final : public DisplayDimmingControlling
{
public:
    void activateComfort(double strength, double warmth) override { level = {strength, warmth}; }
    void deactivateComfort() override { level = {}; }
    void refreshAfterSystemEvent() override {}
    ComfortLevel currentLevel() const override { return level; }
    bool hasArmedDisplays() const override { return true; }
    ComfortLevel level;
};

// Drops the completion without calling it, so no light reading changes the cycle during the run.
class SilentAmbientLight final : public AmbientLightProviding
{
public:
    void readAmbientLight(QObject *, Completion) override {}
};

// Needs at least one sample, and sorts its own copy. The count is printed because the two
// operations share the iterations: 1000 of them give 500 samples each.
void report(const char *what, std::vector<double> us)
{
    std::sort(us.begin(), us.end());
    double sum = 0;
    for (double v : us)
        sum += v;
    std::printf("%-24s median %8.1f us  mean %8.1f us  p99 %8.1f us  (n=%zu)\n", what, us[us.size() / 2],
                sum / static_cast<double>(us.size()), us[std::min(us.size() - 1, us.size() * 99 / 100)], us.size());
}

// Writes one request and blocks until its reply has been renamed into place; false on a wrong reply.
bool roundTrip(int notify, const RuntimeFolder &inbox, const QuenmiraAutomationRequest &request)
{
    // The request's ID names both files, which is how a reply is matched to its request. The
    // reply's name is kept as bytes to compare directly with the names inotify delivers.
    const QString id = canonicalUpperText(request.id);
    const QByteArray replyName = (id + QStringLiteral(".response.json")).toUtf8();
    const QString folder = inbox.path();
    if (!inbox.writeFile(id + QStringLiteral(".request.json"), QJsonDocument(request.toJson()).toJson(QJsonDocument::Compact)))
        return false;
    // The events are read in place through a cast, so the buffer needs the alignment of
    // inotify_event.
    alignas(inotify_event) char buffer[4096];
    for (;;) {
        // One read can bring several events, among them renames of other files in the folder, so
        // the whole batch is searched before blocking again.
        const ssize_t n = ::read(notify, buffer, sizeof buffer);
        if (n <= 0)
            return false;
        for (char *p = buffer; p < buffer + n;) {
            const auto *event = reinterpret_cast<const inotify_event *>(p);
            // An event without a name has len 0, and its name must not be read.
            if (event->len > 0 && replyName == event->name) {
                const QString path = folder + QLatin1Char('/') + id + QStringLiteral(".response.json");
                const automationfolder::ReadResult read = automationfolder::readOwnRegularFile(path, 1 << 20);
                ::unlink(QFile::encodeName(path).constData());
                // An unreadable reply and an unparsable one both end up empty here and count as a
                // failed trip. Reading, removing and parsing the reply are part of the measured
                // time.
                const auto reply = read.data ? QuenmiraAutomationResponse::fromJsonText(*read.data) : std::nullopt;
                return reply && reply->success && reply->id == request.id;
            }
            // Events vary in size: len counts the name with its padding, so this lands on the next
            // header.
            p += sizeof(inotify_event) + event->len;
        }
    }
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    // At least 10 iterations give each of the two operations 5 samples, so neither report is
    // empty.
    const int iterations = argc > 1 ? std::max(10, std::atoi(argv[1])) : 1000;

    QString base = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (base.isEmpty())
        base = QStringLiteral("/dev/shm");
    QTemporaryDir home(base + QStringLiteral("/bench-automation-XXXXXX"));
    if (!home.isValid())
        qFatal("cannot make a folder in %s", qPrintable(base));
    std::printf("inbox folder under %s\n", qPrintable(base));
    const QString folder = home.path() + QStringLiteral("/automation");
    // The objects below hold on to ones declared before them. Locals are destroyed in reverse
    // order, so keep each one after those it is given.
    UserDefaults defaults;
    QuenmiraState state(nullptr);
    RecordingEngine engine;
    DailyCycleController cycle(engine, QTimeZone::utc(), systemClock(), defaultScheduler(), 5000ms, Period::perSecond(30), 2.0,
                               std::make_unique<SilentAmbientLight>());
    EffectSuppressionController suppression(state, cycle, nullptr, systemClock());
    LearningAdjustmentSession session(state, cycle, QTimeZone::utc(), systemClock(), 10s, 60s);
    DailyCycleSettingsFlow flow(state, cycle);
    QuenmiraAutomationService service(&state, &cycle, &flow, &suppression, &session);
    state.setEnabled(true);
    AutomationCommandInbox inbox(&service, defaults, folder);
    inbox.setEnabled(true);
    // The inbox must be watching before the client thread writes its first request. Requests are
    // answered once app.exec() runs.
    inbox.start();
    if (!inbox.isWatching())
        qFatal("the inbox did not start: %s", qPrintable(inbox.offReason()));

    const std::optional<RuntimeFolder> clientFolder = RuntimeFolder::open(folder);
    // The watch is set before the client starts, so no reply can arrive unnoticed. Replies appear
    // by rename, hence IN_MOVED_TO alone.
    const int notify = ::inotify_init1(IN_CLOEXEC);
    ::inotify_add_watch(notify, QFile::encodeName(folder).constData(), IN_MOVED_TO);
    // The client thread alone writes these and ok while it runs; the main thread reads them after
    // join(), so they need no lock.
    std::vector<double> status, setLevel;
    bool ok = true;
    std::thread client([&] {
        for (int i = 0; i < iterations && ok; ++i) {
            QuenmiraAutomationRequest request;
            request.token = inbox.token();
            request.id = QUuid::createUuid();
            // Even iterations ask for the status, odd ones set a level. The percentage changes
            // with each setLevel: i = 1 gives 21, i = 3 gives 23, i = 39 gives 59, and i = 41
            // starts again at 21.
            if (i % 2 == 0) {
                request.operation = QuenmiraAutomationOperation::status;
            } else {
                request.operation = QuenmiraAutomationOperation::setLevel;
                request.effect = QuenmiraAutomationEffect::dimming;
                request.percent = 20 + i % 40;
            }
            QElapsedTimer timer;
            timer.start();
            // A failed trip still adds its sample, but it ends the loop and the program stops
            // before any report.
            ok = roundTrip(notify, *clientFolder, request);
            (i % 2 == 0 ? status : setLevel).push_back(static_cast<double>(timer.nsecsElapsed()) / 1000.0);
        }
        // Queued, so that it runs on the main thread inside its event loop. Even if the client
        // ends before app.exec() starts, the call waits in the queue, where a direct quit() could
        // be lost.
        QMetaObject::invokeMethod(&app, &QCoreApplication::quit, Qt::QueuedConnection);
    });
    app.exec();
    // Joined before the descriptor is closed and the results are read, as the thread uses both by
    // reference.
    client.join();
    ::close(notify);
    if (!ok)
        qFatal("a round trip failed");
    report("status round trip", status);
    report("setLevel round trip", setLevel);
    return 0;
}
