#include "app/ui/AboutQuenmiraView.h"

#include <QApplication>
#include <QLabel>
#include <QTest>

using namespace quenmira;

class TestAboutQuenmiraView : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void showsNameTaglineAndVersion()
    {
        AboutQuenmiraView view(ApplicationInfo{QStringLiteral("1.4.0"), QStringLiteral("88")});
        QCOMPARE(view.windowTitle(), QStringLiteral("About Quenmira"));
        QStringList texts;
        for (QLabel *label : view.findChildren<QLabel *>())
            texts << label->text();
        QVERIFY(texts.contains(QStringLiteral("Quenmira")));
        QVERIFY(texts.contains(QStringLiteral("A gentler screen for your evenings.")));
        QCOMPARE(view.versionText(), QStringLiteral("Version 1.4.0 (88)"));
    }

    void absentBuildShowsAnEmDash()
    {
        AboutQuenmiraView view(ApplicationInfo{QStringLiteral("1.4.0"), std::nullopt});
        QCOMPARE(view.versionText(), QStringLiteral("Version 1.4.0 (\u2014)"));
    }

    void takesTheWidthOfItsContent()
    {
        AboutQuenmiraView view(ApplicationInfo::current());
        view.show();
        QCOMPARE(view.width(), 340);
    }

    // The link opens the HTTPS page in the browser; when no browser takes it, the user is told so
    // and where the guide is, once per click.
    void userGuideLinkOpensTheHttpsPageOrSaysWhyNot_data()
    {
        QTest::addColumn<bool>("browserOpens");
        QTest::newRow("a browser opens it") << true;
        QTest::newRow("no browser") << false;
    }
    void userGuideLinkOpensTheHttpsPageOrSaysWhyNot()
    {
        QFETCH(bool, browserOpens);
        QList<QUrl> opened;
        QStringList messages;
        AboutQuenmiraView view(
            ApplicationInfo::current(),
            [&](const QUrl &url) {
                opened << url;
                return browserOpens;
            },
            [&](const QString &title, const QString &text) { messages << title + QLatin1Char('|') + text; });
        auto *link = view.findChild<QLabel *>(QStringLiteral("userGuideLink"));
        QVERIFY(link);
        QVERIFY(link->text().contains(QStringLiteral("User Guide")));
        Q_EMIT link->linkActivated(AboutQuenmiraView::userGuideUrl().toString());
        QCOMPARE(opened.size(), 1);
        QCOMPARE(opened.first().scheme(), QStringLiteral("https"));
        QCOMPARE(opened.first().path(), QStringLiteral("/user-guide/"));
        const QStringList expected =
            browserOpens ? QStringList()
                         : QStringList{QStringLiteral("User Guide|Couldn\u2019t open your browser. The User Guide is at "
                                                      "https://quenmira.app/user-guide/.")};
        QCOMPARE(messages, expected);
    }
};

QTEST_MAIN(TestAboutQuenmiraView)
#include "tst_AboutQuenmiraView.moc"
