/*
 * Checks the model behind an application chooser: how its list is filled, filtered, sorted and
 * searched, and which desktop files it accepts from outside the list. The model gets its
 * applications from a provider that replies through a callback. Rig keeps that callback, so a test
 * first calls load(), then sends the reply when it wants, then reads applications(), matches() and
 * placeholderText(). The rules for one entry and for one file are static functions, tested without
 * a loaded model. Files for those checks are written below one temporary directory that the whole
 * run shares.
 */
#include "settingswindows/advancedsettings/ApplicationChooserModel.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace quenmira;

namespace {

// Makes an entry the chooser would list: both flags are false and the path follows from the ID.
// Tests that need another kind of entry change the flags afterwards.
InstalledApplication app(const QString &id, const QString &name, const QString &icon = {})
{
    // The braces fill the fields by position, so a field added or moved in InstalledApplication
    // must be followed here.
    return {id, name, icon, QStringLiteral("/usr/share/applications/") + id, false, false};
}

// What a desktop installs: launchable entries in no order, plus entries kept out of menus, one
// without a name and this application's own.
QList<InstalledApplication> installed()
{
    // The name matters too: the search row for "keyboard" would find this entry if noDisplay did
    // not keep it out.
    InstalledApplication settingsPanel = app(QStringLiteral("panel-keyboard.desktop"), QStringLiteral("Keyboard Panel"));
    settingsPanel.noDisplay = true;
    InstalledApplication removed = app(QStringLiteral("old-viewer.desktop"), QStringLiteral("Old Viewer"));
    removed.hidden = true;
    // Ten entries, of which four must drop out, leaving the six that the tests count. "Atlas"
    // (b-atlas) stands before "atlas" (a-atlas) on purpose: a sort that ignored the ID on equal
    // names and kept the input order would leave them the wrong way round.
    return {app(QStringLiteral("org.example.Viewer.desktop"), QStringLiteral("Image Viewer"), QStringLiteral("org.example.viewer")),
            app(QStringLiteral("zebra.desktop"), QStringLiteral("zebra")),
            app(QStringLiteral("cafe-timer.desktop"), QStringLiteral("Café Timer"), QStringLiteral("/opt/cafe/icon.png")),
            settingsPanel,
            removed,
            app(QStringLiteral("quenmira.desktop"), QStringLiteral("Quenmira")),
            app(QStringLiteral("nameless.desktop"), QStringLiteral("  ")),
            app(QStringLiteral("b-atlas.desktop"), QStringLiteral("Atlas")),
            app(QStringLiteral("a-atlas.desktop"), QStringLiteral("atlas")),
            app(QStringLiteral("terminal.desktop"), QStringLiteral("Terminal"), QStringLiteral("utilities-terminal"))};
}

// Keeps the order of the list, so comparing the result checks the sorting as well as the content.
QStringList names(const QList<InstalledApplication> &applications)
{
    QStringList out;
    for (const InstalledApplication &a : applications)
        out.append(a.name);
    return out;
}

// A model over a provider that answers when the test says so.
struct Rig {
    // Empty until load() has called the provider; calling it earlier throws
    // std::bad_function_call. Both fields stand before the model, so they exist when it is built
    // and outlive it.
    std::function<void(QList<InstalledApplication>)> answer;
    int asked = 0;
    // The lambda holds the address of this Rig, so a Rig must not be copied or moved. The fixed
    // locale keeps the results the same on machines with other language settings.
    ApplicationChooserModel model{[this](std::function<void(QList<InstalledApplication>)> reply) {
                                      ++asked;
                                      answer = std::move(reply);
                                  },
                                  QLocale(QLocale::English, QLocale::UnitedStates)};

    // Relies on load() calling the provider before it returns, because that call is what sets
    // answer.
    void loaded()
    {
        model.load();
        answer(installed());
    }
};

} // namespace

// Slots that need a loaded list build their own Rig, so no search text or list carries over from
// one row to the next.
class TestApplicationChooserModel : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

    // Creates the parent directories first, since the rows use names such as apps/viewer.desktop.
    // The QFile closes when it leaves scope, so the content is on disk before the caller uses the
    // path. A failure ends the run with qFatal, because QVERIFY returns without a value and cannot
    // be used in a function that returns a string.
    QString file(const QString &name, const QByteArray &content)
    {
        const QString path = m_dir.filePath(name);
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            qFatal("cannot write %s", qPrintable(path));
        f.write(content);
        return path;
    }

private Q_SLOTS:
    // The list waits for the provider, then holds what users launch, sorted by name regardless of
    // case (ties by ID), each with its icon and its file; entries kept out of menus, without a
    // name, or this application's own, are left out.
    void listsLaunchableApplicationsByName()
    {
        Rig rig;
        QSignalSpy changed(&rig.model, &ApplicationChooserModel::changed);
        QVERIFY(!rig.model.isLoading());
        rig.model.load();
        rig.model.load(); // asked once
        QCOMPARE(rig.asked, 1);
        QVERIFY(rig.model.isLoading());
        QCOMPARE(rig.model.placeholderText(), QStringLiteral("Looking for installed applications\u2026"));
        QVERIFY(rig.model.matches().isEmpty());

        rig.answer(installed());
        QVERIFY(!rig.model.isLoading());
        QVERIFY(rig.model.isLoaded());
        // At least two signals over the load and its answer. The exact number is left open, so an
        // additional redraw does not break the test.
        QVERIFY(changed.count() >= 2);
        // A plain comparison by character code would put "Atlas" first and "atlas" and "zebra"
        // after "Terminal", since capitals sort before small letters there.
        QCOMPARE(names(rig.model.applications()),
                 (QStringList{"atlas", "Atlas", "Café Timer", "Image Viewer", "Terminal", "zebra"}));
        QCOMPARE(rig.model.applications().at(0).id, QStringLiteral("a-atlas.desktop"));
        // Without a search text the matches are the whole list, in the same order.
        QCOMPARE(rig.model.matches(), rig.model.applications());
        QCOMPARE(rig.model.placeholderText(), QString());

        // Positions 3, 2 and 5 below are those of the sorted list above: Image Viewer, Café Timer
        // and zebra. Adding an entry to installed() may shift them.
        const InstalledApplication &viewer = rig.model.applications().at(3);
        QCOMPARE(viewer.id, QStringLiteral("org.example.Viewer.desktop"));
        QCOMPARE(viewer.icon, QStringLiteral("org.example.viewer"));
        QCOMPARE(viewer.path, QStringLiteral("/usr/share/applications/org.example.Viewer.desktop"));
        QCOMPARE(rig.model.applications().at(2).icon, QStringLiteral("/opt/cafe/icon.png"));
        QCOMPARE(rig.model.applications().at(5).icon, QString()); // none: the view shows the generic icon

        // A late second answer changes nothing.
        rig.answer({app(QStringLiteral("late.desktop"), QStringLiteral("Late"))});
        // The callback from the one load is called a second time here. Seven entries would mean
        // the late answer was appended, one that it replaced the list.
        QCOMPARE(rig.model.applications().size(), 6);
    }

    // Either flag alone is enough to keep an entry out.
    void hiddenAndNoDisplayEntriesAreNotListed_data()
    {
        QTest::addColumn<bool>("noDisplay");
        QTest::addColumn<bool>("hidden");
        QTest::addColumn<bool>("listed");
        QTest::newRow("launchable") << false << false << true;
        QTest::newRow("NoDisplay=true") << true << false << false;
        QTest::newRow("Hidden=true") << false << true << false;
    }
    void hiddenAndNoDisplayEntriesAreNotListed()
    {
        QFETCH(bool, noDisplay);
        QFETCH(bool, hidden);
        QFETCH(bool, listed);
        InstalledApplication a = app(QStringLiteral("tool.desktop"), QStringLiteral("Tool"));
        a.noDisplay = noDisplay;
        a.hidden = hidden;
        // Asks about a single entry directly, so a failure points at the flags and not at loading
        // or sorting.
        QCOMPARE(ApplicationChooserModel::isListed(a), listed);
    }

    // The expected names are in list order, so a search must keep the sorting.
    void searchNarrowsTheList_data()
    {
        QTest::addColumn<QString>("search");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("empty") << QString() << QStringList{"atlas", "Atlas", "Café Timer", "Image Viewer", "Terminal", "zebra"};
        // Blanks alone count as no search and not as a word that nothing contains.
        QTest::newRow("blank") << QStringLiteral("   ") << QStringList{"atlas", "Atlas", "Café Timer", "Image Viewer", "Terminal", "zebra"};
        QTest::newRow("part of a word, any case") << QStringLiteral("VIEW") << QStringList{"Image Viewer"};
        QTest::newRow("without accents") << QStringLiteral("cafe") << QStringList{"Café Timer"};
        QTest::newRow("with accents") << QStringLiteral("Café") << QStringList{"Café Timer"};
        // The name "Image Viewer" does not contain this text, so matching names alone would find
        // nothing.
        QTest::newRow("by ID") << QStringLiteral("org.example") << QStringList{"Image Viewer"};
        // The two spaces leave an empty piece between the words, which must not spoil the match.
        QTest::newRow("every word must match") << QStringLiteral("image  viewer") << QStringList{"Image Viewer"};
        // Both words occur in the list, but in different entries: "image" in Image Viewer,
        // "terminal" in Terminal. A search that accepted either word would show two results.
        QTest::newRow("one word missing") << QStringLiteral("image terminal") << QStringList{};
        QTest::newRow("entries kept out of menus stay out") << QStringLiteral("keyboard") << QStringList{};
        QTest::newRow("nothing") << QStringLiteral("zzz") << QStringList{};
    }
    void searchNarrowsTheList()
    {
        QFETCH(QString, search);
        QFETCH(QStringList, expected);
        Rig rig;
        rig.loaded();
        QSignalSpy changed(&rig.model, &ApplicationChooserModel::changed);
        rig.model.setSearchText(search);
        QCOMPARE(names(rig.model.matches()), expected);
        QCOMPARE(rig.model.applications().size(), 6); // the list itself stays whole
        // The text appears just when nothing is left to show, and it quotes the search without its
        // outer blanks; for "zzz" it reads: No application matches “zzz”.
        QCOMPARE(rig.model.placeholderText(),
                 expected.isEmpty() ? QStringLiteral("No application matches \u201c%1\u201d.").arg(search.trimmed()) : QString());
        rig.model.setSearchText(QString());
        QCOMPARE(rig.model.matches().size(), 6);
    }

    // Without a provider, or when it finds nothing, the list says how to go on.
    void nothingInstalled()
    {
        // With no provider there is nobody to wait for, so load() must finish by itself; otherwise
        // the chooser would stay at its loading text.
        ApplicationChooserModel none({});
        none.load();
        QVERIFY(none.isLoaded());
        QVERIFY(none.applications().isEmpty());
        QVERIFY(none.placeholderText().contains(QStringLiteral("Choose File")));

        Rig rig;
        rig.model.load();
        // An empty answer still ends the loading, and the text must then differ from the one for a
        // search without matches.
        rig.answer({});
        QVERIFY(rig.model.placeholderText().startsWith(QStringLiteral("No installed applications were found.")));
    }

    // The provider may answer after the chooser is gone.
    void answerAfterTheModelIsGone()
    {
        // Declared before the model and captured by reference, so the reply outlives the model it
        // came from.
        std::function<void(QList<InstalledApplication>)> answer;
        auto model = std::make_unique<ApplicationChooserModel>(
            [&answer](std::function<void(QList<InstalledApplication>)> reply) { answer = std::move(reply); });
        model->load();
        model.reset();
        // No check follows: the test passes when this call returns normally. The reply must notice
        // that its model is gone and not write into it.
        answer(installed());
    }

    // "Choose File…": an application's desktop entry is accepted wherever it lies, also one kept out
    // of menus; anything else says why it is refused.
    void fileFallbackIsChecked_data()
    {
        // The expected refusals name the file without its directory, as the user would recognise
        // it.
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("refusal"); // empty: accepted
        QTest::newRow("application") << "apps/viewer.desktop" << QByteArray("[Desktop Entry]\nType=Application\nName=Viewer\n")
                                     << QString();
        QTest::newRow("Hidden=true") << "apps/tray.desktop"
                                     << QByteArray("[Desktop Entry]\nType=Application\nName=Tray\nHidden=true\n") << QString();
        QTest::newRow("NoDisplay=true") << "apps/helper.desktop"
                                        << QByteArray("[Desktop Entry]\nType=Application\nName=Helper\nNoDisplay=true\n")
                                        << QString();
        QTest::newRow("a link") << "apps/site.desktop" << QByteArray("[Desktop Entry]\nType=Link\nName=Site\nURL=x\n")
                                << QStringLiteral("\u201csite.desktop\u201d is not the desktop entry of an application.");
        QTest::newRow("no entry group") << "apps/broken.desktop" << QByteArray("just text\n")
                                        << QStringLiteral("\u201cbroken.desktop\u201d is not the desktop entry of an application.");
        // The content is the same as in the accepted first row, so here the file name alone
        // decides.
        QTest::newRow("not a desktop file") << "apps/viewer.txt"
                                            << QByteArray("[Desktop Entry]\nType=Application\nName=Viewer\n")
                                            << QStringLiteral("\u201cviewer.txt\u201d is not the desktop entry of an application.");
        // An empty name tells the slot to write nothing and to use the path of missing.desktop,
        // which no row creates.
        QTest::newRow("missing") << "" << QByteArray() << QStringLiteral("\u201cmissing.desktop\u201d cannot be read.");
        // A complete application entry that would be accepted under another name; it is refused
        // for being this application's own.
        QTest::newRow("this application") << "applications/quenmira.desktop"
                                          << QByteArray("[Desktop Entry]\nType=Application\nName=Quenmira\n")
                                          << QStringLiteral("Quenmira cannot be excluded from its own effects.");
    }
    void fileFallbackIsChecked()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, content);
        QFETCH(QString, refusal);
        const QString path = name.isEmpty() ? m_dir.filePath(QStringLiteral("missing.desktop")) : file(name, content);
        // No value means the file is accepted; value_or turns that into the empty string used in
        // the table.
        const std::optional<QString> why = ApplicationChooserModel::refusalForFile(path);
        QCOMPARE(why.value_or(QString()), refusal);
    }
};

// Runs the slots with a QCoreApplication, so no display is needed. The .moc include after it is
// required because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TestApplicationChooserModel)
#include "tst_ApplicationChooserModel.moc"
