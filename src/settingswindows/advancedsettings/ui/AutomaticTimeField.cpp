#include "settingswindows/advancedsettings/ui/AutomaticTimeField.h"

#include "settingswindows/advancedsettings/AutomaticSettingsModel.h"
#include "widgets/SettingsControls.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QLocale>
#include <QMouseEvent>

namespace quenmira {

AutomaticTimeField::AutomaticTimeField(QWidget *parent) : QAbstractSpinBox(parent)
{
    m_format = AutomaticSettingsModel::timeFormat(locale());
    // Long enough for any time, short enough that a stray paste cannot flood the note.
    lineEdit()->setMaxLength(32);
    lineEdit()->installEventFilter(this);
    setWrapping(true);
    setAccelerated(false);
    leaveWheelToPage(this);
    connect(lineEdit(), &QLineEdit::textEdited, this, [this] {
        if (m_editing)
            return;
        m_editing = true;
        Q_EMIT editStarted();
    });
    lineEdit()->setText(textOf(m_time));
}

QString AutomaticTimeField::textOf(QTime time) const
{
    return locale().toString(time, m_format);
}

void AutomaticTimeField::setTime(QTime time)
{
    m_time = time;
    if (!m_editing && lineEdit()->text() != textOf(time))
        lineEdit()->setText(textOf(time));
}

// Anything may be typed: the text is read only when the edit ends, and said to be no time then.
QValidator::State AutomaticTimeField::validate(QString &, int &) const
{
    return QValidator::Acceptable;
}

void AutomaticTimeField::fixup(QString &) const {}

// Ctrl+U empties the field as the user's own edit.
void AutomaticTimeField::clear()
{
    lineEdit()->selectAll();
    lineEdit()->del();
}

QAbstractSpinBox::StepEnabled AutomaticTimeField::stepEnabled() const
{
    return StepUpEnabled | StepDownEnabled;
}

// The runs of digits and of letters in a time as shown: the hour, the minutes, the am/pm marker.
QList<AutomaticTimeField::Span> AutomaticTimeField::spans(const QString &text) const
{
    QList<Span> found;
    int digitRuns = 0;
    for (int i = 0; i < text.size();) {
        const bool digit = text.at(i).isDigit();
        if (!digit && !text.at(i).isLetter()) {
            ++i;
            continue;
        }
        int end = i;
        while (end < text.size() && (digit ? text.at(end).isDigit() : text.at(end).isLetter()))
            ++end;
        if (digit)
            found.append({digitRuns++ == 0 ? Section::hour : Section::minute, i, end - i});
        else
            found.append({Section::half, i, end - i});
        i = end;
    }
    return found;
}

AutomaticTimeField::Section AutomaticTimeField::sectionAt(const QString &text, int position) const
{
    const QList<Span> all = spans(text);
    for (const Span &span : all) {
        if (position <= span.start + span.length) {
            // "2130": the last two digits of one run are the minutes.
            if (span.section == Section::hour && span.length > 2 && all.size() < 2 + (all.back().section == Section::half))
                return position <= span.start + span.length - 2 ? Section::hour : Section::minute;
            return span.section;
        }
    }
    return all.isEmpty() ? Section::hour : all.back().section;
}

void AutomaticTimeField::stepBy(int steps)
{
    if (steps == 0)
        return;
    const QString shown = lineEdit()->text();
    const int at = lineEdit()->hasSelectedText() ? lineEdit()->selectionStart() : lineEdit()->cursorPosition();
    const Section section = sectionAt(shown, at);
    QTime from = m_time;
    if (m_editing || shown != textOf(m_time)) {
        // A step goes on from the time being typed; text that is no time ends the edit instead.
        const AutomaticSettingsModel::TypedTime read = AutomaticSettingsModel::readTypedTime(shown, locale());
        if (!read.minutes) {
            finishEdit();
            return;
        }
        from = QTime(*read.minutes / 60, *read.minutes % 60);
    }
    m_editing = false;
    int hour = from.hour();
    int minute = from.minute();
    switch (section) {
    case Section::hour:
        hour = ((hour + steps) % 24 + 24) % 24;
        break;
    case Section::minute:
        minute = ((minute + steps) % 60 + 60) % 60;
        break;
    case Section::half:
        if (steps % 2 != 0)
            hour = (hour + 12) % 24;
        break;
    }
    const QTime to(hour, minute);
    lineEdit()->setText(textOf(to));
    Q_EMIT stepped(to);
    // The stored time is shown again; the stepped part stays selected for the next step.
    const QString now = lineEdit()->text();
    for (const Span &span : spans(now)) {
        if (span.section == section) {
            lineEdit()->setSelection(span.start, span.length);
            break;
        }
    }
}

void AutomaticTimeField::finishEdit()
{
    const QString shown = lineEdit()->text();
    const bool changed = m_editing || shown != textOf(m_time);
    m_editing = false;
    if (changed)
        Q_EMIT editFinished(shown);
    setTime(m_time);
}

void AutomaticTimeField::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
        finishEdit();
    QAbstractSpinBox::keyPressEvent(event);
}

void AutomaticTimeField::focusInEvent(QFocusEvent *event)
{
    m_clickedIn = event->reason() == Qt::MouseFocusReason;
    QAbstractSpinBox::focusInEvent(event);
}

void AutomaticTimeField::focusOutEvent(QFocusEvent *event)
{
    // A menu opened from the field (its context menu, to paste) does not end the edit: the focus
    // comes back when it closes. Some platforms make the menu the active window as well.
    if (!QApplication::activePopupWidget())
        finishEdit();
    m_clickedIn = false;
    QAbstractSpinBox::focusOutEvent(event);
}

void AutomaticTimeField::mousePressEvent(QMouseEvent *event)
{
    m_clickedIn = false;
    QAbstractSpinBox::mousePressEvent(event);
}

bool AutomaticTimeField::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != lineEdit())
        return QAbstractSpinBox::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::MouseButtonPress:
        // The press that brought the focus places the caret as any press does, so that a drag
        // from it selects what it goes over.
        m_focusClick = m_clickedIn;
        m_selectOnRelease = m_clickedIn;
        m_clickedIn = false;
        m_pressedAt = static_cast<QMouseEvent *>(event)->position().toPoint();
        break;
    case QEvent::MouseMove:
        if (m_selectOnRelease
            && (static_cast<QMouseEvent *>(event)->position().toPoint() - m_pressedAt).manhattanLength()
                >= QApplication::startDragDistance())
            m_selectOnRelease = false;
        break;
    case QEvent::MouseButtonRelease:
        if (m_selectOnRelease) {
            // A click that brought the focus, no drag: it selects the whole time, as Tab does;
            // later clicks place the caret.
            m_selectOnRelease = false;
            static_cast<QObject *>(lineEdit())->event(event);
            selectAll();
            return true;
        }
        break;
    case QEvent::MouseButtonDblClick:
        // Nor is that click the second half of a double click begun outside the field.
        if (m_focusClick) {
            m_focusClick = false;
            return true;
        }
        break;
    default:
        break;
    }
    return QAbstractSpinBox::eventFilter(watched, event);
}

} // namespace quenmira
