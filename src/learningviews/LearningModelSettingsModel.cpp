/*
 * Reads and edits the learning-model configuration through the history model, and keeps only the
 * selected preview effect itself. Edits hand the store a whole configuration inside
 * changeLearning(). The chart and the latest calculation are built from a fresh profile on each
 * call, so a view has to fetch them again after changed() or previewEffectChanged().
 */
#include "learningviews/LearningModelSettingsModel.h"

#include "core/QuenmiraState.h"
#include "learningviews/LearningHistoryModel.h"

namespace quenmira {

LearningModelSettingsModel::LearningModelSettingsModel(LearningHistoryModel &history, QObject *parent)
    : QObject(parent), m_history(history)
{
    connect(&m_history, &LearningHistoryModel::changed, this, &LearningModelSettingsModel::changed);
}

const LearningModelConfiguration &LearningModelSettingsModel::configuration() const
{
    return m_history.state().learningModelConfiguration();
}

QTimeZone LearningModelSettingsModel::zone() const
{
    return m_history.zone();
}

double LearningModelSettingsModel::value(Field field) const
{
    return configuration().*field;
}

void LearningModelSettingsModel::setValue(Field field, double value)
{
    // The store takes a whole configuration, so the other fields travel along unchanged. No range
    // is applied to the value here.
    LearningModelConfiguration copy = configuration();
    copy.*field = value;
    m_history.changeLearning([&] { m_history.state().setLearningModelConfiguration(copy); });
}

bool LearningModelSettingsModel::canRestoreDefaults() const
{
    return !(configuration() == LearningModelConfiguration::defaults());
}

void LearningModelSettingsModel::restoreDefaults()
{
    m_history.changeLearning(
        [this] { m_history.state().setLearningModelConfiguration(LearningModelConfiguration::defaults()); });
}

void LearningModelSettingsModel::setPreviewEffect(LearningPreviewEffect effect)
{
    if (effect == m_previewEffect)
        return;
    m_previewEffect = effect;
    Q_EMIT previewEffectChanged(effect);
}

ConfidenceInfluenceChart LearningModelSettingsModel::chart() const
{
    // Only the confidence and the title depend on the selected effect; the two end multipliers
    // come from the configuration and are the same for warmth and dimming.
    const auto profile = m_history.learningProfile();
    const bool warmth = m_previewEffect == LearningPreviewEffect::warmth;
    const double confidence = warmth ? profile.confidence.warmth.value : profile.confidence.dimming.value;
    return ConfidenceInfluenceChart(configuration().confidenceMultiplierAtZero, configuration().confidenceMultiplierAtFull,
                                    confidence, title(m_previewEffect));
}

std::optional<LatestCalculation> LearningModelSettingsModel::latestCalculation() const
{
    return LatestCalculation::of(m_history.learningProfile().contributions, m_previewEffect, configuration());
}

} // namespace quenmira
