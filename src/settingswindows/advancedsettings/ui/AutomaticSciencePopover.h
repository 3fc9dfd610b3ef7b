#pragma once

#include <QAbstractButton>
#include <QFrame>
#include <QList>
#include <QPointer>
#include <QUrl>

#include <functional>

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

    // Where the popup goes for a button (all rectangles in global coordinates): below the button,
    // centred on it but moved sideways to stay inside the window, or inside the screen when the
    // window is narrower than the popup; above the button when the screen has no room below. The
    // arrow points at the button's centre, as far as the rounded corners let it.
    struct Placement {
        QPoint topLeft;
        int arrowX = 0;         // from the popup's left edge
        bool arrowOnTop = true; // the popup hangs below the button
        bool operator==(const Placement &) const = default;
    };
    static Placement place(QSize size, const QRect &anchor, const QRect &window, const QRect &screen);
    static constexpr int windowMargin = 8;
    static constexpr int arrowHeight = 8;
    static constexpr int cornerRadius = 10;

    // Shows the popup at its place for anchor (see place()); it moves when it grows.
    void popUp(QWidget *anchor);
    const Placement &placement() const { return m_placement; }

Q_SIGNALS:
    void closed();

protected:
    void paintEvent(QPaintEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void reposition();

    UrlOpener m_openUrl;
    QPointer<QWidget> m_anchor;
    Placement m_placement;
    bool m_showsResearch = false;
    DisclosureButton *m_disclosure = nullptr;
    QWidget *m_research = nullptr;
};

} // namespace quenmira
