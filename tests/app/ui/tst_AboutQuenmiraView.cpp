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

    void userGuideLinkOpensTheHttpsPage()
    {
        QList<QUrl> opened;
        AboutQuenmiraView view(ApplicationInfo::current(), [&](const QUrl &url) { opened << url; });
        auto *link = view.findChild<QLabel *>(QStringLiteral("userGuideLink"));
        QVERIFY(link);
        QVERIFY(link->text().contains(QStringLiteral("User Guide")));
        Q_EMIT link->linkActivated(AboutQuenmiraView::userGuideUrl().toString());
        QCOMPARE(opened.size(), 1);
        QCOMPARE(opened.first().scheme(), QStringLiteral("https"));
        QCOMPARE(opened.first().path(), QStringLiteral("/user-guide/"));
    }
};

QTEST_MAIN(TestAboutQuenmiraView)
#include "tst_AboutQuenmiraView.moc"
