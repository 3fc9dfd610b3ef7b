#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>

namespace quenmira {

class QuenmiraState;
class DailyCycleController;
class SolarLocationController;
class LearningAdjustmentSession;

// Owns the daily-cycle settings window: built on first show() and reused afterwards.
class QuenmiraSettingsWindowController : public QObject
{
    Q_OBJECT
public:
    QuenmiraSettingsWindowController(QuenmiraState *state, DailyCycleController *dailyCycleController,
                                     SolarLocationController *solarLocationController,
                                     LearningAdjustmentSession *learningAdjustmentSession, QObject *parent = nullptr);
    ~QuenmiraSettingsWindowController() override;

    static QString windowTitleText() { return QStringLiteral("Quenmira Settings"); }

    // Builds the window on first use, then brings it to the front.
    void show();
    QWidget *window() const { return m_window; }

private:
    QuenmiraState *m_state;
    DailyCycleController *m_dailyCycleController;
    SolarLocationController *m_solarLocationController;
    LearningAdjustmentSession *m_learningAdjustmentSession;
    QPointer<QWidget> m_window;
};

} // namespace quenmira
