#pragma once

#include "foundation/Clock.h"
#include "foundation/Scheduler.h"
#include "settingswindows/advancedsettings/DiagnosticsReport.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <vector>

namespace quenmira {

class QuenmiraState;
class DailyCycleController;
class UniformDisplayDimmingController;
class UpdateController;
class UserDefaults;

// The Diagnostics tab without its widgets: the report built from the current values of the store,
// the daily cycle, the display engine and the update controller, and the copy with its "Copied"
// caption. It changes no setting.
class DiagnosticsModel : public QObject
{
    Q_OBJECT
public:
    static constexpr Duration copiedDuration = std::chrono::seconds(2);

    struct Services {
        Clock clock;                          // empty: the system clock
        std::function<QTimeZone()> timeZone;  // empty: the system zone
        QLocale locale = QLocale::system();
        Scheduler *scheduler = nullptr;       // null: the production scheduler
        // Replaces the clipboard's whole content with one plain text.
        std::function<void(const QString &)> copyToClipboard;
        // The settings file's store, whose problems the report shows (null: none shown).
        UserDefaults *userDefaults = nullptr;
    };

    // The engine and the update controller may be null (no displays; no update checks).
    DiagnosticsModel(QuenmiraState &state, DailyCycleController &dailyCycleController,
                     UniformDisplayDimmingController *displayDimmingController, UpdateController *updateController,
                     Services services, QObject *parent = nullptr);

    // The values the report reads, now.
    DiagnosticsReportInputs inputs() const;
    // Built anew on every call.
    QString report() const;

    // Puts the report, built now, on the clipboard and shows "Copied" for two seconds. Every copy
    // starts its own reset; none cancels another, so the first reset ends the caption.
    void copyDiagnostics();
    bool isCopied() const { return m_copied; }
    // "Copied" after a copy, else "No screen content is captured".
    QString caption() const;

Q_SIGNALS:
    // One of the observed objects published: the report is to be rebuilt.
    void changed();
    void copiedChanged(bool copied);

private:
    void setCopied(bool copied);

    QuenmiraState &m_state;
    DailyCycleController &m_dailyCycleController;
    QPointer<UniformDisplayDimmingController> m_displayDimmingController;
    QPointer<UpdateController> m_updateController;
    QPointer<UserDefaults> m_userDefaults;
    Services m_services;
    bool m_copied = false;
    std::vector<ScheduledCall> m_resets; // dropped (cancelled) with the page
};

} // namespace quenmira
