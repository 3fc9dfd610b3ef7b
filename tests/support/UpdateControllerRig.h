#pragma once

// An update controller on virtual time with fetches, downloads and link openings the test answers
// by hand.

#include "foundation/UserDefaults.h"
#include "support/VirtualTime.h"
#include "updates/UpdateController.h"

#include <deque>
#include <functional>
#include <memory>

namespace quenmira::test {

const QString origin = QStringLiteral("https://quenmira.app");
const QString digest = QString(64, QLatin1Char('c'));
constexpr qint64 hour = 3600;
constexpr qint64 day = 86400;

UpdateRelease offer(const QString &version = QStringLiteral("1.5"), qint64 build = 1)
{
    UpdateRelease r;
    r.version = version;
    r.build = build;
    r.minimumGlibc = QStringLiteral("2.31");
    r.summary = {QStringLiteral("Smoother fades.")};
    r.releaseNotesURL = origin + UpdateRelease::releaseNotesPath(version);
    r.downloadURL = origin + UpdateRelease::downloadPath(version);
    r.sha256 = digest;
    return r;
}

UpdateFeed feedOf(std::vector<UpdateRelease> releases)
{
    UpdateFeed feed;
    feed.channel = QStringLiteral("stable");
    feed.releases = std::move(releases);
    return feed;
}

// Records whether it was cancelled. Cancelled, it deletes itself as a real task does; the test
// answers for it by hand, so one that finished stays with its owner until the rig goes.
class FakeTask final : public UpdateTask
{
public:
    FakeTask(bool *cancelled, QObject *owner) : UpdateTask(owner), m_cancelled(cancelled) {}
    void cancel() override
    {
        *m_cancelled = true;
        deleteLater();
    }

private:
    bool *m_cancelled;
};

// The controller with fake fetches on virtual time. Each fetch waits until the test answers it.
struct Rig {
    UserDefaults defaults;
    VirtualScheduler scheduler{QDateTime(QDate(2026, 3, 2), QTime(9, 0), QTimeZone::utc())}; // a Monday
    std::vector<std::function<void(UpdateFeedResult)>> feedRequests;
    std::vector<std::pair<UpdateRelease, std::function<void(UpdateDownloadResult)>>> downloads;
    std::vector<std::function<void(std::optional<UpdateDownloadError>)>> verifications;
    std::deque<bool> cancelled; // one flag per task handed out, in order
    QList<QUrl> opened;
    bool opens = true;
    QObject tasks; // every task handed out; goes after the controller
    std::unique_ptr<UpdateController> controller;

    Rig() = default;
    // Settings in the file at path, opened by open.
    Rig(const QString &path, UserDefaults::OpenFunction open) : defaults(path, std::move(open)) {}

    UpdateController &make(const QString &installed = QStringLiteral("1.4"), qint64 build = 12,
                           const QString &glibc = QStringLiteral("2.36"))
    {
        UpdateController::Services services;
        services.now = scheduler.clock();
        services.scheduler = &scheduler;
        services.fetchFeed = [this](std::function<void(UpdateFeedResult)> done) {
            feedRequests.push_back(std::move(done));
            return task();
        };
        services.fetchDownload = [this](const UpdateRelease &r, std::function<void(UpdateDownloadResult)> done) {
            downloads.emplace_back(r, std::move(done));
            return task();
        };
        services.verifyDownload = [this](const QString &, const QString &, std::function<void(std::optional<UpdateDownloadError>)> done) {
            verifications.push_back(std::move(done));
            return task();
        };
        services.openURL = [this](const QUrl &url) {
            opened << url;
            return opens;
        };
        controller = std::make_unique<UpdateController>(defaults, installed, build, glibc, services);
        return *controller;
    }

    UpdateTask *task()
    {
        cancelled.push_back(false);
        return new FakeTask(&cancelled.back(), &tasks);
    }

    QDateTime now() const { return scheduler.wallNow(); }
    void answerFeed(UpdateFeedResult result) { feedRequests.back()(std::move(result)); }
    void allowAutomaticChecks()
    {
        defaults.setBool(QStringLiteral("updates.permissionAnswered"), true);
        defaults.setBool(QStringLiteral("updates.automatic"), true);
    }
    // An automatic check that finds release.
    void automaticCheckFinds(const UpdateRelease &release)
    {
        controller->checkIfDue();
        answerFeed(feedOf({release}));
    }
    // Moves the wall clock and the scheduler on, running due checks.
    void pass(qint64 seconds) { scheduler.advance(std::chrono::seconds(seconds)); }
};


} // namespace quenmira::test
