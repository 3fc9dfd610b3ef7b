/*
 * Checks the About window through its labels, its version text and its user guide link. Each test
 * builds its own view, from fixed version details where the text matters and from the current ones
 * elsewhere. The link tests pass in a function that takes the place of the browser, and its return
 * value decides whether the view reports a failure. One of them also collects that report; the
 * other passes no such function and examines the message box found among the view's children.
 */
#include "app/ui/AboutQuenmiraView.h"

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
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
        // The list is searched for a whole entry, so a longer label that merely includes the name
        // does not count.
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
        // A widget that has not been shown or resized still reports a default size, so the width
        // is read only after this.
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
        // Emitting the label's signal stands in for a click, with no need to find the link's
        // position.
        Q_EMIT link->linkActivated(AboutQuenmiraView::userGuideUrl().toString());
        QCOMPARE(opened.size(), 1);
        QCOMPARE(opened.first().scheme(), QStringLiteral("https"));
        QCOMPARE(opened.first().path(), QStringLiteral("/user-guide/"));
        // Title and text are joined by a bar, so one comparison covers both, as well as how many
        // messages came.
        const QStringList expected =
            browserOpens ? QStringList()
                         : QStringList{QStringLiteral("User Guide|Couldn\u2019t open your browser. The User Guide is at:\n"
                                                      "https://quenmira.app/user-guide/")};
        QCOMPARE(messages, expected);
    }

    // The message box a click shows when no browser opens the guide: the address is a line of its
    // own, whole and with nothing after it, so that it can be read and copied as it is.
    void theGuidesAddressIsShownWhole()
    {
        AboutQuenmiraView view(ApplicationInfo::current(), [](const QUrl &) { return false; });
        view.show();
        view.openUserGuide();
        auto *box = view.findChild<QMessageBox *>();
        QVERIFY(box);
        // Runs the event loop until the box is up, so it need not be visible as soon as
        // openUserGuide returns.
        QTRY_VERIFY(box->isVisible());
        const QString address = AboutQuenmiraView::userGuideUrl().toString();
        QLabel *text = nullptr;
        for (QLabel *label : box->findChildren<QLabel *>())
            if (label->text().contains(address))
                text = label;
        QVERIFY(text);

        // The label's text laid out at the label's width, line by line.
        QTextDocument document;
        // Reads the text as the label would: parsed as plain text, markup would put its tags into
        // the lines.
        if (Qt::mightBeRichText(text->text()) && text->textFormat() != Qt::PlainText)
            document.setHtml(text->text());
        else
            document.setPlainText(text->text());
        document.setDefaultFont(text->font());
        document.setDocumentMargin(0);
        document.setTextWidth(text->contentsRect().width());
        // Layout is lazy, and asking for the size forces it; the line counts below depend on that.
        QVERIFY(document.size().height() > 0); // laid out
        QStringList lines;
        for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
            QTextLayout *layout = block.layout();
            // A line's start counts from its block, not from the document.
            for (int i = 0; i < layout->lineCount(); ++i)
                lines << block.text().mid(layout->lineAt(i).textStart(), layout->lineAt(i).textLength()).trimmed();
        }
        // An address wrapped over two lines, or followed by a full stop, would equal no entry.
        QVERIFY2(lines.contains(address), qPrintable(lines.join(u'|')));
        box->close();
    }
};

QTEST_MAIN(TestAboutQuenmiraView)
#include "tst_AboutQuenmiraView.moc"
