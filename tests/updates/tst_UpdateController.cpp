#include "support/UnreadableSettingsFile.h"
#include "support/UpdateControllerRig.h"

#include <QFile>
#include <QLoggingCategory>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <deque>

using namespace quenmira;
using namespace quenmira::test;
using namespace std::chrono_literals;

namespace {

using Status = UpdateController::Status;
using Prompt = UpdateController::Prompt;
using DownloadStatus = UpdateController::DownloadStatus;

} // namespace

class TestUpdateController : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void firstLaunchAsksOnceAndRequestsNothing()
    {
        Rig rig;
        UpdateController &c = rig.make();
        QSignalSpy prompts(&c, &UpdateController::promptChanged);
        c.start();
        c.start();
        c.checkIfDue();
        QCOMPARE(c.prompt(), (Prompt{Prompt::permission, std::nullopt}));
        QCOMPARE(prompts.count(), 1);
        QVERIFY(rig.feedRequests.empty());
        QVERIFY(!rig.defaults.contains(QStringLiteral("updates.permissionAnswered")));
        QVERIFY(!c.hasScheduledCheck());
    }

    void answeringNoIsRememberedAndNeverChecks()
    {
        Rig rig;
        rig.make().start();
        rig.controller->dismissPrompt(); // closing the question means no
        QCOMPARE(rig.defaults.boolValue(QStringLiteral("updates.permissionAnswered")), true);
        QCOMPARE(rig.defaults.boolValue(QStringLiteral("updates.automatic")), false);
        QCOMPARE(rig.controller->prompt(), std::nullopt);

        UpdateController &next = rig.make();
        next.start();
        rig.pass(3 * day);
        QCOMPARE(next.prompt(), std::nullopt);
        QVERIFY(rig.feedRequests.empty());
    }

    void answeringYesRunsTheDueTest_data()
    {
        QTest::addColumn<std::optional<qint64>>("lastAttemptAgo"); // seconds before now
        QTest::addColumn<bool>("checksNow");
        QTest::addColumn<qint64>("nextDueIn"); // seconds until the next due test
        QTest::newRow("never attempted") << std::optional<qint64>() << true << day;
        QTest::newRow("10 hours ago") << std::optional<qint64>(10 * hour) << false << 14 * hour;
        QTest::newRow("a day ago") << std::optional<qint64>(day) << true << day;
        QTest::newRow("tomorrow (clock set back)") << std::optional<qint64>(-day) << true << day;
        QTest::newRow("a second short of a day") << std::optional<qint64>(day - 1) << false << qint64(1);
    }

    void answeringYesRunsTheDueTest()
    {
        QFETCH(std::optional<qint64>, lastAttemptAgo);
        QFETCH(bool, checksNow);
        QFETCH(qint64, nextDueIn);
        Rig rig;
        if (lastAttemptAgo)
            rig.defaults.setDate(QStringLiteral("updates.lastAttempt"), rig.now().addSecs(-*lastAttemptAgo));
        UpdateController &c = rig.make();
        c.start();
        c.setAutomaticChecks(true);
        QCOMPARE(rig.feedRequests.size(), size_t(checksNow ? 1 : 0));
        QCOMPARE(c.status().kind, checksNow ? Status::checking : Status::idle);
        QCOMPARE(rig.scheduler.nextDueIn(), Duration(nextDueIn * 1000));
        if (checksNow)
            QCOMPARE(rig.defaults.dateValue(QStringLiteral("updates.lastAttempt")), rig.now());

        // The scheduled due test runs the next check on time.
        if (checksNow)
            rig.answerFeed(UpdateCheckError::serverUnavailable);
        const size_t before = rig.feedRequests.size();
        rig.pass(nextDueIn - 1);
        QCOMPARE(rig.feedRequests.size(), before);
        rig.pass(1);
        QCOMPARE(rig.feedRequests.size(), before + 1);
    }

    void wakeAfterSleepChecksWhatFellDue()
    {
        Rig rig;
        rig.allowAutomaticChecks();
        rig.defaults.setDate(QStringLiteral("updates.lastAttempt"), rig.now().addSecs(-10 * hour));
        UpdateController &c = rig.make();
        c.start();
        QVERIFY(rig.feedRequests.empty());
        // Asleep for 30 hours: the wall clock moved, the monotonic timer did not.
        rig.scheduler.setWallNow(rig.now().addSecs(30 * hour));
        c.checkIfDue();
        QCOMPARE(rig.feedRequests.size(), size_t(1));
    }

    // A settings file read only after start: its answer, switch and last attempt are in use.
    void settingsFileReadLaterTakesOverTheSchedule()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("settings.json"));
        const QDateTime start(QDate(2026, 3, 2), QTime(9, 0), QTimeZone::utc());
        {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(UserDefaults::encode({{QStringLiteral("updates.permissionAnswered"), true},
                                          {QStringLiteral("updates.automatic"), true},
                                          {QStringLiteral("updates.lastAttempt"), start.addSecs(-10 * hour)}}));
        }
        testing::UnreadableSettingsFile file;
        QLoggingCategory::setFilterRules(QStringLiteral("ApplicationState.critical=false"));
        Rig rig(path, file.open());
        QLoggingCategory::setFilterRules(QString());
        UpdateController &c = rig.make();
        c.start();
        QVERIFY(!c.automaticallyChecks());
        QCOMPARE(c.prompt(), (Prompt{Prompt::permission, std::nullopt}));
        QSignalSpy switched(&c, &UpdateController::automaticallyChecksChanged);

        file.closed = false;
        rig.defaults.setBool(QStringLiteral("other"), true);
        QVERIFY(c.automaticallyChecks());
        QCOMPARE(switched.count(), 1);
        QCOMPARE(c.prompt(), std::nullopt);
        QVERIFY(rig.feedRequests.empty());
        QCOMPARE(rig.scheduler.nextDueIn(), Duration(14 * hour * 1000));
    }

    void aCheckInFlightBlocksEveryOther()
    {
        Rig rig;
        rig.allowAutomaticChecks();
        UpdateController &c = rig.make();
        c.start();
        QCOMPARE(rig.feedRequests.size(), size_t(1));
        QSignalSpy reveals(&c, &UpdateController::revealsSkippedReleaseChanged);
        c.checkForUpdates(true);
        c.checkIfDue();
        QCOMPARE(rig.feedRequests.size(), size_t(1));
        QCOMPARE(reveals.count(), 0);
    }

    void manualCheckWithAutomaticOffStampsButSchedulesNothing()
    {
        Rig rig;
        UpdateController &c = rig.make();
        c.checkForUpdates(false);
        QVERIFY(rig.feedRequests.empty());
        c.checkForUpdates(true);
        QCOMPARE(rig.feedRequests.size(), size_t(1));
        QCOMPARE(rig.defaults.dateValue(QStringLiteral("updates.lastAttempt")), rig.now());
        QVERIFY(!c.hasScheduledCheck());
        QVERIFY(c.revealsSkippedRelease());
    }

    void switchingOnDuringAManualCheckSchedulesFromIt()
    {
        Rig rig;
        UpdateController &c = rig.make();
        c.checkForUpdates(true);
        rig.pass(hour);
        c.setAutomaticChecks(true);
        QCOMPARE(rig.feedRequests.size(), size_t(1));
        rig.answerFeed(feedOf({offer()}));
        QCOMPARE(rig.scheduler.nextDueIn(), Duration((day - hour) * 1000));
        rig.pass(day - hour);
        QCOMPARE(rig.feedRequests.size(), size_t(2));
    }

    void switchingOffStopsOnlyAnAutomaticCheck_data()
    {
        QTest::addColumn<bool>("manual");
        QTest::addColumn<bool>("succeededBefore");
        QTest::addColumn<int>("statusAfter");
        QTest::newRow("automatic, never succeeded") << false << false << int(Status::idle);
        QTest::newRow("automatic, succeeded before") << false << true << int(Status::checked);
        QTest::newRow("manual goes on") << true << false << int(Status::checking);
    }

    void switchingOffStopsOnlyAnAutomaticCheck()
    {
        QFETCH(bool, manual);
        QFETCH(bool, succeededBefore);
        QFETCH(int, statusAfter);
        Rig rig;
        rig.allowAutomaticChecks();
        if (succeededBefore)
            rig.defaults.setDate(QStringLiteral("updates.lastSuccess"), rig.now().addSecs(-2 * day));
        UpdateController &c = rig.make();
        c.checkForUpdates(manual);
        c.setAutomaticChecks(false);
        QCOMPARE(int(c.status().kind), statusAfter);
        QCOMPARE(rig.cancelled.front(), !manual);
        QVERIFY(!c.hasScheduledCheck());
        // The late result of a dropped check changes nothing; a running manual one lands.
        rig.answerFeed(feedOf({offer()}));
        QCOMPARE(c.release().has_value(), manual);
        QCOMPARE(rig.defaults.contains(QStringLiteral("updates.cachedFeed")), manual);
    }

    void failedCheckKeepsWhatWasKnown_data()
    {
        QTest::addColumn<int>("error");
        QTest::addColumn<QString>("text");
        QTest::newRow("offline") << int(UpdateCheckError::connection) << "Check your internet connection and try again.";
        QTest::newRow("server") << int(UpdateCheckError::serverUnavailable) << "Update information is unavailable. Try again later.";
        QTest::newRow("feed") << int(UpdateCheckError::invalidFeed) << "Update information is unavailable. Try again later.";
    }

    void failedCheckKeepsWhatWasKnown()
    {
        QFETCH(int, error);
        QFETCH(QString, text);
        Rig rig;
        rig.allowAutomaticChecks();
        UpdateController &c = rig.make();
        rig.automaticCheckFinds(offer());
        const QByteArray cache = *rig.defaults.dataValue(QStringLiteral("updates.cachedFeed"));
        const QDateTime success = *c.lastSuccessfulCheck();
        const auto prompt = c.prompt();
        QVERIFY(prompt.has_value());

        rig.pass(2 * hour);
        c.checkForUpdates(true);
        rig.answerFeed(UpdateCheckError(error));
        QCOMPARE(c.status(), (Status{Status::failed, text}));
        QCOMPARE(c.release(), offer());
        QCOMPARE(c.prompt(), prompt);
        QCOMPARE(c.lastSuccessfulCheck(), success);
        QCOMPARE(*rig.defaults.dataValue(QStringLiteral("updates.cachedFeed")), cache);
        // Not retried early: the next automatic check is a day after this attempt.
        QCOMPARE(rig.scheduler.nextDueIn(), Duration(day * 1000));
    }

    void checkFindingNothingNewerClearsTheOffer()
    {
        Rig rig;
        rig.allowAutomaticChecks();
        UpdateController &c = rig.make();
        rig.automaticCheckFinds(offer());
        c.downloadRelease();
        QCOMPARE(c.downloadStatus().kind, DownloadStatus::downloading);

        rig.pass(day);
        rig.answerFeed(feedOf({offer(QStringLiteral("1.4"), 12), offer(QStringLiteral("1.3"), 40)}));
        QCOMPARE(c.release(), std::nullopt);
        QCOMPARE(c.prompt(), std::nullopt);
        QCOMPARE(c.status().kind, Status::checked);
        QCOMPARE(c.downloadStatus().kind, DownloadStatus::idle);
        QVERIFY(rig.cancelled.at(1)); // the download's task
    }

    void reEncodedFeedMustFitTheCap()
    {
        // Fifty releases of eight 300-character lines: fine as values, too large once encoded.
        std::vector<UpdateRelease> many;
        for (int i = 0; i < 50; ++i) {
            UpdateRelease r = offer(QStringLiteral("1.%1").arg(i + 5));
            r.summary = QStringList(8, QString(300, QLatin1Char('x')));
            many.push_back(r);
        }
        Rig rig;
        UpdateController &c = rig.make();
        c.checkForUpdates(true);
        rig.answerFeed(feedOf(many));
        QCOMPARE(c.status(), (Status{Status::failed, QStringLiteral("Update information is unavailable. Try again later.")}));
        QVERIFY(!rig.defaults.contains(QStringLiteral("updates.cachedFeed")));
        QCOMPARE(c.release(), std::nullopt);
    }

    void cachedFeedIsRestoredAtLaunch_data()
    {
        QTest::addColumn<QByteArray>("cache");
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("offers");
        QTest::newRow("newer release") << feedOf({offer()}).encode() << int(Status::checked) << true;
        QTest::newRow("already installed") << feedOf({offer(QStringLiteral("1.4"), 12)}).encode() << int(Status::checked) << false;
        QTest::newRow("no longer valid") << QByteArray("{\"schemaVersion\":2}") << int(Status::idle) << false;
    }

    void cachedFeedIsRestoredAtLaunch()
    {
        QFETCH(QByteArray, cache);
        QFETCH(int, status);
        QFETCH(bool, offers);
        Rig rig;
        rig.defaults.setData(QStringLiteral("updates.cachedFeed"), cache);
        UpdateController &c = rig.make();
        QCOMPARE(int(c.status().kind), status);
        QCOMPARE(c.release().has_value(), offers);
        QCOMPARE(c.prompt(), std::nullopt); // only a check opens the offer
        QCOMPARE(*rig.defaults.dataValue(QStringLiteral("updates.cachedFeed")), cache);
    }

    void offerComesBackAWeekAfterItWasLastSeen()
    {
        Rig rig;
        rig.allowAutomaticChecks();
        UpdateController &c = rig.make();
        rig.automaticCheckFinds(offer());
        QCOMPARE(c.prompt(), (Prompt{Prompt::update, offer()}));
        QCOMPARE(rig.defaults.stringValue(QStringLiteral("updates.reminderVersion")), QStringLiteral("1.5#1"));

        // Left open until Wednesday, then dismissed: quiet until the Wednesday after.
        rig.pass(day);
        rig.answerFeed(feedOf({offer()}));
        rig.pass(day);
        rig.answerFeed(feedOf({offer()}));
        QCOMPARE(c.prompt(), (Prompt{Prompt::update, offer()}));
        c.dismissPrompt();
        const QDateTime wednesday = rig.now();
        QCOMPARE(rig.defaults.dateValue(QStringLiteral("updates.remindAfter")), wednesday.addSecs(7 * day));
        for (int i = 0; i < 6; ++i) {
            rig.pass(day);
            rig.answerFeed(feedOf({offer()}));
            QCOMPARE(c.prompt(), std::nullopt);
        }
        rig.pass(day);
        rig.answerFeed(feedOf({offer()}));
        QCOMPARE(c.prompt(), (Prompt{Prompt::update, offer()}));

        // A manual check never opens the prompt, and one that brings another release closes it.
        c.checkForUpdates(true);
        rig.answerFeed(feedOf({offer(QStringLiteral("1.6"))}));
        QCOMPARE(c.prompt(), std::nullopt);
        QCOMPARE(c.release(), offer(QStringLiteral("1.6")));
        // A new release key is offered at the next automatic check whatever the old reminder.
        rig.pass(day);
        rig.answerFeed(feedOf({offer(QStringLiteral("1.6"))}));
        QCOMPARE(c.prompt(), (Prompt{Prompt::update, offer(QStringLiteral("1.6"))}));
    }

    void skippedReleaseStaysAwayUntilRevealed()
    {
        Rig rig;
        rig.allowAutomaticChecks();
        UpdateController &c = rig.make();
        rig.automaticCheckFinds(offer());
        c.skipRelease();
        QCOMPARE(c.prompt(), std::nullopt);
        QVERIFY(c.isSkipped());
        QCOMPARE(rig.defaults.stringValue(QStringLiteral("updates.skipped")), QStringLiteral("1.5#1"));

        rig.pass(30 * day);
        rig.answerFeed(feedOf({offer()}));
        QCOMPARE(c.prompt(), std::nullopt);

        c.checkForUpdates(true); // the user asked: the skipped release shows on the page again
        rig.answerFeed(feedOf({offer()}));
        QVERIFY(!c.isSkipped());
        QCOMPARE(c.prompt(), std::nullopt);
        rig.pass(day);
        QVERIFY(!c.revealsSkippedRelease()); // the next automatic check hides it again
        rig.answerFeed(feedOf({offer()}));
        QVERIFY(c.isSkipped());
        QCOMPARE(c.prompt(), std::nullopt);
    }

    void incompatibleReleaseIsOfferedButNeverPrompted()
    {
        Rig rig;
        rig.allowAutomaticChecks();
        UpdateController &c = rig.make(QStringLiteral("1.4"), 12, QStringLiteral("2.30"));
        rig.automaticCheckFinds(offer());
        QCOMPARE(c.release(), offer());
        QVERIFY(!c.isCompatible());
        QCOMPARE(c.prompt(), std::nullopt);
        c.downloadRelease();
        QVERIFY(rig.downloads.empty());
        QCOMPARE(c.downloadStatus().kind, DownloadStatus::idle);
    }

    void versionLabels_data()
    {
        QTest::addColumn<QString>("installed");
        QTest::addColumn<std::optional<UpdateRelease>>("release");
        QTest::addColumn<QString>("available");
        QTest::addColumn<QString>("installedLabel");
        QTest::newRow("rebuild") << "1.4" << std::optional(offer(QStringLiteral("1.4"), 13)) << "1.4 (build 13)" << "1.4 (build 12)";
        QTest::newRow("rebuild written longer") << "1.4" << std::optional(offer(QStringLiteral("1.4.0"), 13)) << "1.4.0 (build 13)" << "1.4 (build 12)";
        QTest::newRow("new version") << "1.4" << std::optional(offer(QStringLiteral("1.5"), 1)) << "1.5" << "1.4";
        QTest::newRow("no offer") << "1.4" << std::optional<UpdateRelease>() << "" << "1.4";
    }

    void versionLabels()
    {
        QFETCH(QString, installed);
        QFETCH(std::optional<UpdateRelease>, release);
        QFETCH(QString, available);
        QFETCH(QString, installedLabel);
        Rig rig;
        if (release)
            rig.defaults.setData(QStringLiteral("updates.cachedFeed"), feedOf({*release}).encode());
        UpdateController &c = rig.make(installed, 12);
        QCOMPARE(c.availableVersionLabel(), available);
        QCOMPARE(c.installedVersionLabel(), installedLabel);
    }

    void downloadRunsOnceAndCanBeCancelled()
    {
        Rig rig;
        rig.defaults.setData(QStringLiteral("updates.cachedFeed"), feedOf({offer()}).encode());
        UpdateController &c = rig.make();
        QCOMPARE(c.downloadButtonTitle(), QStringLiteral("Download 1.5"));
        c.downloadRelease();
        c.downloadRelease();
        QCOMPARE(rig.downloads.size(), size_t(1));
        QCOMPARE(c.downloadButtonTitle(), QStringLiteral("Downloading\u2026"));

        c.cancelDownload();
        QCOMPARE(c.downloadButtonTitle(), QStringLiteral("Download 1.5"));
        QVERIFY(rig.cancelled.back());
        rig.downloads.back().second(QStringLiteral("/tmp/late/Quenmira-1.5.AppImage"));
        QCOMPARE(c.downloadStatus().kind, DownloadStatus::idle);
    }

    void downloadFailuresShowTheirText_data()
    {
        QTest::addColumn<int>("error");
        QTest::addColumn<QString>("text");
        QTest::newRow("too large") << int(UpdateDownloadError::tooLarge) << "The download exceeds the allowed size. Nothing was installed.";
        QTest::newRow("digest") << int(UpdateDownloadError::checksumMismatch)
                                << "The download failed its SHA-256 check. Nothing was installed. Please try again.";
        QTest::newRow("response") << int(UpdateDownloadError::invalidResponse)
                                  << "The download service couldn\u2019t provide the update. Please try again.";
        QTest::newRow("network") << int(UpdateDownloadError::connection)
                                 << "Couldn\u2019t download the update. Check your connection and available disk space, then retry.";
        QTest::newRow("disk") << int(UpdateDownloadError::fileSystem)
                              << "Couldn\u2019t download the update. Check your connection and available disk space, then retry.";
    }

    void downloadFailuresShowTheirText()
    {
        QFETCH(int, error);
        QFETCH(QString, text);
        Rig rig;
        rig.defaults.setData(QStringLiteral("updates.cachedFeed"), feedOf({offer()}).encode());
        UpdateController &c = rig.make();
        c.downloadRelease();
        rig.downloads.back().second(UpdateDownloadError(error));
        QCOMPARE(c.downloadStatus(), (DownloadStatus{DownloadStatus::failed, {}, text}));
        QCOMPARE(c.downloadButtonTitle(), QStringLiteral("Retry Download"));
        c.downloadRelease();
        QCOMPARE(rig.downloads.size(), size_t(2));
    }

    void releaseWithoutChecksumFailsWithoutARequest()
    {
        Rig rig;
        UpdateRelease r = offer();
        r.sha256.reset();
        rig.defaults.setData(QStringLiteral("updates.cachedFeed"), feedOf({r}).encode());
        UpdateController &c = rig.make();
        c.downloadRelease();
        QVERIFY(rig.downloads.empty());
        QCOMPARE(c.downloadStatus().message,
                 QStringLiteral("This release has no download checksum. Check for updates again later."));
    }

    void savedImageIsCheckedAgainBeforeItIsShown()
    {
        Rig rig;
        rig.allowAutomaticChecks();
        UpdateController &c = rig.make();
        rig.automaticCheckFinds(offer());
        c.downloadRelease();
        const QString file = QStringLiteral("/home/u/Downloads/Quenmira Update X/Quenmira-1.5.AppImage");
        rig.downloads.back().second(file);
        QCOMPARE(c.downloadStatus(), (DownloadStatus{DownloadStatus::ready, file, {}}));
        QCOMPARE(c.downloadButtonTitle(), QStringLiteral("Open AppImage"));

        // The browser-like opener fails once: the text says so and the image stays ready.
        rig.opens = false;
        c.downloadRelease();
        c.downloadRelease(); // pressed again while the check runs
        QCOMPARE(rig.verifications.size(), size_t(1));
        rig.verifications.back()(std::nullopt);
        QCOMPARE(c.linkError(), QStringLiteral("Couldn\u2019t open the AppImage. Try again, or find it in Downloads."));
        QCOMPARE(c.downloadStatus().kind, DownloadStatus::ready);

        // Shown in its folder, never run; the offer closes and stays quiet for a week.
        rig.opens = true;
        rig.pass(hour);
        c.downloadRelease();
        rig.verifications.back()(std::nullopt);
        QCOMPARE(rig.opened.back(), QUrl::fromLocalFile(QStringLiteral("/home/u/Downloads/Quenmira Update X")));
        QCOMPARE(c.linkError(), std::nullopt);
        QCOMPARE(c.prompt(), std::nullopt);
        QCOMPARE(rig.defaults.dateValue(QStringLiteral("updates.remindAfter")), rig.now().addSecs(7 * day));

        // The file went away: the next press says so and offers a new download.
        c.downloadRelease();
        rig.verifications.back()(UpdateDownloadError::fileSystem);
        QCOMPARE(c.downloadStatus().message, QStringLiteral("The saved download is missing or has changed. Download it again."));
        QCOMPARE(c.downloadButtonTitle(), QStringLiteral("Retry Download"));
    }

    void linksOpenTheServicePages()
    {
        Rig rig;
        rig.defaults.setData(QStringLiteral("updates.cachedFeed"), feedOf({offer()}).encode());
        UpdateController &c = rig.make();
        rig.opens = false;
        c.openReleaseNotes(false);
        QCOMPARE(c.linkError(), QStringLiteral("Couldn\u2019t open your browser. Please try again."));
        rig.opens = true;
        c.openReleaseNotes(true);
        QCOMPARE(c.linkError(), std::nullopt);
        c.openDownloadWebsite();
        QCOMPARE(rig.opened, (QList<QUrl>{QUrl(QStringLiteral("https://quenmira.app/releases/1.5/")),
                                          QUrl(QStringLiteral("https://quenmira.app/releases/1.4/")),
                                          QUrl(QStringLiteral("https://quenmira.app/#download"))}));

        UpdateController &odd = rig.make(QStringLiteral("1.4 beta"));
        QCOMPARE(odd.currentReleaseNotesURL(), std::nullopt);
        odd.openReleaseNotes(true);
        QCOMPARE(rig.opened.size(), 3);
    }

    void teardownCancelsRunningWork()
    {
        Rig rig;
        rig.allowAutomaticChecks();
        rig.defaults.setData(QStringLiteral("updates.cachedFeed"), feedOf({offer()}).encode());
        rig.make().start();
        rig.controller->downloadRelease();
        rig.controller.reset();
        QVERIFY(rig.cancelled == (std::deque<bool>{true, true}));
        QCOMPARE(rig.scheduler.pendingCount(), 0);
    }
};

QTEST_GUILESS_MAIN(TestUpdateController)
#include "tst_UpdateController.moc"
