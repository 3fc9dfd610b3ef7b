#pragma once

#include "settingswindows/advancedsettings/AutomaticSettingsModel.h"

#include <QList>
#include <QWidget>

namespace quenmira {

// The automatic day: "Your automatic day" over a band with the five moments evenly spaced in
// their order after the wake time, each a coloured dot, its title and its time.
class AutomaticTimelineView : public QWidget
{
    Q_OBJECT
public:
    explicit AutomaticTimelineView(QWidget *parent = nullptr);

    void setEvents(const QList<AutomaticSettingsModel::TimelineEvent> &events);
    const QList<AutomaticSettingsModel::TimelineEvent> &events() const { return m_events; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QList<AutomaticSettingsModel::TimelineEvent> m_events;
};

} // namespace quenmira
