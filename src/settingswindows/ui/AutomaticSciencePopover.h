#pragma once

#include <QAbstractButton>
#include <QFrame>
#include <QList>
#include <QUrl>

#include <functional>

class QLabel;
class QVBoxLayout;

namespace quenmira {

// The disclosure row of the research popover: a chevron (pointing down while expanded) and its
// text across the whole width; its accessibility value is "Expanded" or "Collapsed".
class DisclosureButton : public QAbstractButton
{
    Q_OBJECT
public:
    explicit DisclosureButton(const QString &text, QWidget *parent = nullptr);

    bool isExpanded() const { return isChecked(); }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void checkStateSet() override;
    void nextCheckState() override;
};

// Where the initial Automatic profile comes from, with four research articles behind a
// disclosure row. A popup: it opens collapsed each time it is built, and a click outside closes it.
class AutomaticSciencePopover : public QFrame
{
    Q_OBJECT
public:
    using UrlOpener = std::function<void(const QUrl &)>;

    explicit AutomaticSciencePopover(UrlOpener openUrl, QWidget *parent = nullptr);

    bool showsResearch() const { return m_showsResearch; }
    void setShowsResearch(bool shows);
    DisclosureButton *disclosure() const { return m_disclosure; }
    // The research links (shown only while expanded).
    QList<QLabel *> links() const { return m_links; }

    // Shows the popup below anchor, centred on it and kept on anchor's screen.
    void popUp(QWidget *anchor);

Q_SIGNALS:
    void closed();

protected:
    void paintEvent(QPaintEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    UrlOpener m_openUrl;
    bool m_showsResearch = false;
    DisclosureButton *m_disclosure = nullptr;
    QWidget *m_research = nullptr;
    QList<QLabel *> m_links;
};

} // namespace quenmira
