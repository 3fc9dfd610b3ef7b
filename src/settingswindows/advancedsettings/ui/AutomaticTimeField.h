#pragma once

#include <QAbstractSpinBox>
#include <QList>
#include <QTime>

namespace quenmira {

// A time of day as text the user edits freely, in the look of a spin box. It shows the time given
// with setTime in the locale's short format. An edit begins with the first change the user makes to
// the text (typing, deleting, pasting) and ends with Return or when the focus leaves; its end hands
// over the text the field then shows, exactly, and nothing else. Tab, a click from elsewhere and
// Ctrl+A select the whole time, so what is typed next replaces it; a drag from elsewhere selects
// what it goes over. Up, Down, Page Up and Page Down,
// the arrow buttons and the wheel (once the field has the focus) step the hour, the minutes or the
// half of the day at the start of the selection or at the caret, and hand over the result at once.
class AutomaticTimeField : public QAbstractSpinBox
{
    Q_OBJECT
public:
    explicit AutomaticTimeField(QWidget *parent = nullptr);

    QTime time() const { return m_time; }
    // Shows the time, unless the user is editing the field: then the text stays as it is.
    void setTime(QTime time);
    QString displayFormat() const { return m_format; }
    QString textOf(QTime time) const;
    bool isEditing() const { return m_editing; }

    void stepBy(int steps) override;
    QValidator::State validate(QString &input, int &pos) const override;
    void fixup(QString &input) const override;
    void clear() override;

Q_SIGNALS:
    // The user changed the text after the last edit ended.
    void editStarted();
    // The edit ended (Return, or the focus left) with this text shown.
    void editFinished(const QString &shown);
    // A step picked this time.
    void stepped(QTime time);

protected:
    StepEnabled stepEnabled() const override;
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    enum class Section { hour, minute, half };
    struct Span {
        Section section;
        int start;
        int length;
    };
    QList<Span> spans(const QString &text) const;
    Section sectionAt(const QString &text, int position) const;
    void finishEdit();

    QString m_format;
    QTime m_time{0, 0};
    bool m_editing = false;
    bool m_clickedIn = false;
    bool m_focusClick = false;
    bool m_selectOnRelease = false;
    QPoint m_pressedAt;
};

} // namespace quenmira
