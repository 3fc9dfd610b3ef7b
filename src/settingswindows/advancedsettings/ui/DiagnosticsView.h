#pragma once

#include "settingswindows/advancedsettings/DiagnosticsModel.h"

#include <QWidget>

#include <memory>

class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace quenmira {

// The Diagnostics tab: the report in a scrolling, selectable monospaced text, and "Copy
// Diagnostics" (also Ctrl+Shift+C) with its "Copied" caption. A thin view over DiagnosticsModel;
// the text is rebuilt whenever an observed object publishes.
class DiagnosticsView : public QWidget
{
    Q_OBJECT
public:
    // copyToClipboard absent in services: the system clipboard, emptied and given the text.
    DiagnosticsView(QuenmiraState &state, DailyCycleController &dailyCycleController,
                    UniformDisplayDimmingController *displayDimmingController, UpdateController *updateController,
                    DiagnosticsModel::Services services, QWidget *parent = nullptr);
    ~DiagnosticsView() override;

    DiagnosticsModel &model() { return *m_model; }
    QPlainTextEdit *reportText() const { return m_report; }
    QLabel *captionLabel() const { return m_caption; }
    QPushButton *copyButton() const { return m_copy; }

    static void copyToSystemClipboard(const QString &text);

private:
    void showReport();

    std::unique_ptr<DiagnosticsModel> m_model;
    QPlainTextEdit *m_report = nullptr;
    QLabel *m_caption = nullptr;
    QPushButton *m_copy = nullptr;
};

} // namespace quenmira
