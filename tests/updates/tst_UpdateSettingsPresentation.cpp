/*
 * Brings an UpdateController into the states the update page can show and compares the texts and
 * button states derived from it. The Rig supplies the controller, its clock and its settings, and
 * plays the other side: answerFeed() ends a running check, and the callback kept in rig.downloads
 * ends a download. A check or download therefore stays in progress until the test answers it. The
 * presentation functions are given the controller and return plain values, which have to be
 * fetched again after a change of state.
 */
#include "support/UpdateControllerRig.h"
#include "updates/UpdateSettingsPresentation.h"

#include <QTest>

using namespace quenmira;
using namespace quenmira::test;
namespace P = UpdateSettingsPresentation;

// Qt Test keeps table cells by meta type, so these types must be declared before addColumn and
// QFETCH use them. The macro specialises a template and has to stand outside any namespace.
Q_DECLARE_METATYPE(quenmira::UpdateSettingsPresentation::StatusBlock)
Q_DECLARE_METATYPE(quenmira::UpdateSettingsPresentation::ActionRow)

namespace {

// Handed to statusBlock() as its date formatter. UTC and a fixed pattern keep the expected text
// the same in any time zone or locale.
QString fixedDate(const QDateTime &when)
{
    return when.toUTC().toString(QStringLiteral("yyyy-MM-dd HH:mm"));
}

// Brings a fresh controller into a page state.
using Scenario = std::function<void(Rig &)>;

// The usual offer with its glibc requirement raised to 2.40, which the rig's system does not meet.
// The version stays 1.5, so compatibility is the one thing that differs.
UpdateRelease needsNewerGlibc()
{
    UpdateRelease r = offer();
    r.minimumGlibc = QStringLiteral("2.40");
    return r;
}

} // namespace

// Has to follow the alias above and come before the first table that uses it.
Q_DECLARE_METATYPE(Scenario)

class TestUpdateSettingsPresentation : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Every status block and action row the page shows, by controller state.
    void statusBlockAndActions_data()
    {
        // The values streamed into a row must follow this column order and have exactly these
        // types; Qt Test checks the types when the row is built.
        QTest::addColumn<Scenario>("scenario");
        QTest::addColumn<P::StatusBlock>("block");
        QTest::addColumn<P::ActionRow>("row");
        using B = P::StatusBlock;
        // The rig's clock at the start, as fixedDate() prints it. A check answered before the
        // clock is moved carries this time.
        const QString checkedAt = QStringLiteral("2026-03-02 09:00");
        // The values are the title of the check button, whether it is enabled, whether Skip is
        // shown, and whether the notes of the installed version can be opened.
        const P::ActionRow plain{QStringLiteral("Check for Updates"), true, false, true};
        P::ActionRow withSkip = plain;
        withSkip.showsSkip = true;

        QTest::newRow("never checked, automatic checks off")
            << Scenario([](Rig &r) { r.make(); })
            << B{B::notChecked, QStringLiteral("Not checked yet"),
                 {QStringLiteral("Current version: 1.4"), QStringLiteral("Automatic checks are off.")}, {}, {}, {}}
            << plain;
        QTest::newRow("never checked, automatic checks on")
            << Scenario([](Rig &r) {
                   // The permission is in place before the controller is made. The line saying
                   // that automatic checks are off then drops out, leaving the version alone.
                   r.allowAutomaticChecks();
                   r.make();
               })
            << B{B::notChecked, QStringLiteral("Not checked yet"), {QStringLiteral("Current version: 1.4")}, {}, {}, {}}
            << plain;
        QTest::newRow("checking")
            << Scenario([](Rig &r) { r.make().checkForUpdates(true); })
            << B{B::checking, QStringLiteral("Checking for updates\u2026"),
                 {QStringLiteral("Current version: 1.4"), QStringLiteral("Checking for a newer version.")}, {}, {}, {}}
            << P::ActionRow{QStringLiteral("Checking\u2026"), false, false, true};
        QTest::newRow("up to date")
            << Scenario([](Rig &r) {
                   r.make().checkForUpdates(true);
                   // The feed is valid but its one release, 1.3, is older than the installed 1.4,
                   // so nothing is offered.
                   r.answerFeed(feedOf({offer(QStringLiteral("1.3"))}));
               })
            << B{B::upToDate, QStringLiteral("You\u2019re up to date"), {QStringLiteral("Quenmira 1.4")},
                 QStringLiteral("Last successful check: ") + checkedAt, {}, {}}
            << plain;
        QTest::newRow("release on offer")
            << Scenario([](Rig &r) {
                   r.make().checkForUpdates(true);
                   r.answerFeed(feedOf({offer()}));
               })
            << B{B::available, QStringLiteral("Quenmira 1.5 is available"), {}, {}, {},
                 QStringLiteral("You have 1.4 \u00b7 Checked ") + checkedAt}
            << withSkip;
        QTest::newRow("release that needs a newer C library: no skip")
            << Scenario([](Rig &r) {
                   r.make().checkForUpdates(true);
                   // A release that cannot run here is still reported, but as a block of its own
                   // with a link to the notes in place of an offer.
                   r.answerFeed(feedOf({needsNewerGlibc()}));
               })
            << B{B::incompatible, QStringLiteral("A newer version needs a newer glibc"),
                 {QStringLiteral("Quenmira 1.5 requires glibc 2.40 or later."), QStringLiteral("You can continue using 1.4.")},
                 {}, QStringLiteral("View Release Notes"), {}}
            << plain;
        QTest::newRow("skipped release")
            << Scenario([](Rig &r) {
                   r.make().checkForUpdates(true);
                   r.answerFeed(feedOf({offer()}));
                   // Skipping needs a release on offer, so it comes after the feed has been
                   // answered.
                   r.controller->skipRelease();
               })
            << B{B::skipped, QStringLiteral("Version 1.5 skipped"),
                 {QStringLiteral("You won\u2019t be reminded about this version."), QStringLiteral("A manual check can show it again.")},
                 {}, QStringLiteral("View Update"), {}}
            << plain;
        QTest::newRow("skipped release shown again")
            << Scenario([](Rig &r) {
                   r.make().checkForUpdates(true);
                   r.answerFeed(feedOf({offer()}));
                   r.controller->skipRelease();
                   // Revealing brings back the same block and the Skip button as an offer that was
                   // not skipped.
                   r.controller->setRevealsSkippedRelease(true);
               })
            << B{B::available, QStringLiteral("Quenmira 1.5 is available"), {}, {}, {},
                 QStringLiteral("You have 1.4 \u00b7 Checked ") + checkedAt}
            << withSkip;
        QTest::newRow("failed after an earlier success keeps its date")
            << Scenario([](Rig &r) {
                   r.make().checkForUpdates(true);
                   r.answerFeed(feedOf({offer(QStringLiteral("1.3"))}));
                   // Moves the clock to 10:00 before the failing check. The expected line still
                   // says 09:00, because a failure leaves the date of the last success alone.
                   r.pass(3600);
                   r.controller->checkForUpdates(true);
                   r.answerFeed(UpdateCheckError::serverUnavailable);
               })
            << B{B::failed, QStringLiteral("Couldn\u2019t check for updates"),
                 {QStringLiteral("Update information is unavailable. Try again later.")},
                 QStringLiteral("Last successful check: ") + checkedAt, {}, {}}
            << P::ActionRow{QStringLiteral("Try Again"), true, false, true};
        QTest::newRow("installed version that does not parse: no current notes")
            << Scenario([](Rig &r) { r.make(QStringLiteral("dev")); })
            << B{B::notChecked, QStringLiteral("Not checked yet"),
                 {QStringLiteral("Current version: dev"), QStringLiteral("Automatic checks are off.")}, {}, {}, {}}
            << P::ActionRow{QStringLiteral("Check for Updates"), true, false, false};
    }

    void statusBlockAndActions()
    {
        QFETCH(Scenario, scenario);
        QFETCH(P::StatusBlock, block);
        QFETCH(P::ActionRow, row);
        // A new rig for each row keeps settings and skipped releases from leaking into the next
        // one.
        Rig rig;
        scenario(rig);
        const P::StatusBlock shown = P::statusBlock(*rig.controller, fixedDate);
        // Comparing field by field lets a failure name the text or flag that differs.
        QCOMPARE(shown.kind, block.kind);
        QCOMPARE(shown.headline, block.headline);
        QCOMPARE(shown.lines, block.lines);
        QCOMPARE(shown.lastCheckLine, block.lastCheckLine);
        QCOMPARE(shown.button, block.button);
        QCOMPARE(shown.installedLine, block.installedLine);
        const P::ActionRow actions = P::actionRow(*rig.controller);
        QCOMPARE(actions.checkTitle, row.checkTitle);
        QCOMPARE(actions.checkEnabled, row.checkEnabled);
        QCOMPARE(actions.showsSkip, row.showsSkip);
        QCOMPARE(actions.currentNotesEnabled, row.currentNotesEnabled);
    }

    // The download message and buttons through a download: idle, running, cancelled, failed, ready.
    void downloadFollowsTheController()
    {
        Rig rig;
        UpdateController &c = rig.make();
        c.checkForUpdates(true);
        rig.answerFeed(feedOf({offer()}));
        // A snapshot: it does not follow the controller, so it is taken again after later steps.
        P::Download d = P::download(c);
        QVERIFY(!d.downloading && !d.ready);
        QCOMPARE(d.message, QStringLiteral("Download here, then quit Quenmira and replace it with the new AppImage."));
        QCOMPARE(d.buttonTitle, QStringLiteral("Download 1.5"));

        c.downloadRelease();
        d = P::download(c);
        QVERIFY(d.downloading);
        QCOMPARE(d.message, QStringLiteral("Downloading and checking the AppImage\u2026"));
        // Cancelling is no failure: the title returns to "Download 1.5" and does not become "Retry
        // Download".
        c.cancelDownload();
        QCOMPARE(P::download(c).buttonTitle, QStringLiteral("Download 1.5"));
        QVERIFY(!P::download(c).downloading);

        c.downloadRelease();
        // back() is the download started last, and second is its callback. Calling it with an
        // error plays a failed download.
        rig.downloads.back().second(UpdateDownloadError::checksumMismatch);
        d = P::download(c);
        QCOMPARE(d.message, updateDownloadErrorText(UpdateDownloadError::checksumMismatch));
        QCOMPARE(d.buttonTitle, QStringLiteral("Retry Download"));

        // A retry takes the same call as a first download and replaces the failure message.
        c.downloadRelease();
        // Success is reported as the path of the finished file, through the same callback that
        // takes an error.
        rig.downloads.back().second(QStringLiteral("/home/u/Downloads/Quenmira Update x/Quenmira-1.5.AppImage"));
        d = P::download(c);
        QVERIFY(d.ready && !d.downloading);
        QVERIFY(d.message.startsWith(QStringLiteral("Download complete.")));
        QCOMPARE(d.buttonTitle, QStringLiteral("Open AppImage"));
    }

    // Builds are named only where the versions alone would read the same.
    void offerTitlesNameBuildsOfEqualVersions()
    {
        Rig rig;
        // Version 1.5 is both installed and offered, so build 4 against build 1 makes the offer
        // newer, and both texts have to name the build. With 1.4 installed, the table above
        // expects plain "Quenmira 1.5 is available".
        UpdateController &c = rig.make(QStringLiteral("1.5"), 1);
        c.checkForUpdates(true);
        rig.answerFeed(feedOf({offer(QStringLiteral("1.5"), 4)}));
        QCOMPARE(P::availableHeadline(c), QStringLiteral("Quenmira 1.5 (build 4) is available"));
        QCOMPARE(P::installedLine(c), QStringLiteral("You have 1.5 (build 1)"));
    }
};

// The presentation yields plain values, so the tests run without a GUI application or a display.
QTEST_GUILESS_MAIN(TestUpdateSettingsPresentation)
#include "tst_UpdateSettingsPresentation.moc"
