#pragma once

#include <QAbstractButton>

namespace quenmira {

// A small circular "?" button, as beside a page title; keyboard reachable, with a focus ring.
class HelpButton : public QAbstractButton
{
public:
    explicit HelpButton(QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
};

} // namespace quenmira
