#pragma once

#include <QColor>
#include <QWidget>

class QLabel;

namespace quenmira {

// "WHAT THIS CHANGES", the selected setting's title and its explanation, in its accent colour.
class AutomaticExplanationPanel : public QWidget
{
    Q_OBJECT
public:
    explicit AutomaticExplanationPanel(QWidget *parent = nullptr);

    void present(const QString &title, const QString &explanation, const QColor &accent);
    QString titleText() const;
    QString explanationText() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void applyColors();

    QColor m_accent;
    QWidget *m_bar = nullptr;
    QLabel *m_caption = nullptr;
    QLabel *m_title = nullptr;
    QLabel *m_explanation = nullptr;
};

} // namespace quenmira
