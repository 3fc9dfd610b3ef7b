#pragma once

#include "core/LearningModelConfiguration.h"
#include "learningviews/ConfidenceInfluenceChart.h"
#include "learningviews/LatestCalculation.h"

#include <QObject>
#include <QTimeZone>

#include <optional>

namespace quenmira {

class LearningHistoryModel;

// What the learning-model settings page edits and shows, without widgets. Every edit goes
// copy → set field → store (which normalises and writes only a change) → hand-over to the daily
// cycle, the hand-over also when the store changed nothing. Main thread only.
class LearningModelSettingsModel : public QObject
{
    Q_OBJECT
public:
    using Field = double LearningModelConfiguration::*;

    explicit LearningModelSettingsModel(LearningHistoryModel &history, QObject *parent = nullptr);

    const LearningModelConfiguration &configuration() const;
    // The zone dates are shown in.
    QTimeZone zone() const;
    double value(Field field) const;
    void setValue(Field field, double value);

    // Enabled while any of the 25 fields differs from its default.
    bool canRestoreDefaults() const;
    void restoreDefaults();

    // The effect both the confidence chart and the latest calculation show; Warmth at first.
    LearningPreviewEffect previewEffect() const { return m_previewEffect; }
    void setPreviewEffect(LearningPreviewEffect effect);

    // The chart of the selected effect with the model's current confidence for it.
    ConfidenceInfluenceChart chart() const;
    // The latest learning step of the selected effect, or nothing.
    std::optional<LatestCalculation> latestCalculation() const;

Q_SIGNALS:
    // Something the page shows changed (configuration, examples, settings).
    void changed();
    void previewEffectChanged(quenmira::LearningPreviewEffect effect);

private:
    LearningHistoryModel &m_history;
    LearningPreviewEffect m_previewEffect = LearningPreviewEffect::warmth;
};

} // namespace quenmira
