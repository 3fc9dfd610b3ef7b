/*
 * Connects the store's change signals to the daily cycle's update methods and tags the updates
 * that take a policy with m_policy as it stands when the signal arrives. withPolicy swaps that
 * member for the length of a call, and handingOver adds counters to detect which inputs went
 * unpublished. Connecting sends nothing by itself, so the cycle gets its starting values from
 * handOverStoredSettings.
 */
#include "dailycycle/DailyCycleSettingsFlow.h"

#include "core/QuenmiraState.h"

#include <utility>

namespace quenmira {

DailyCycleSettingsFlow::DailyCycleSettingsFlow(QuenmiraState &state, DailyCycleSettingsReceiving &cycle, QObject *parent)
    : QObject(parent), m_state(state), m_cycle(cycle)
{
    follow();
}

DailyCycleSettingsFlow::~DailyCycleSettingsFlow() = default;

void DailyCycleSettingsFlow::follow()
{
    // The switch goes with the comfort settings as the store holds them when it publishes.
    connect(&m_state, &QuenmiraState::isEnabledChanged, this, [this](bool enabled) {
        // A running count lets nested handingOver calls each compare with their own starting
        // value, where a shared flag would need resetting.
        ++m_switchPublications;
        m_cycle.setEnabled(enabled, m_state.comfortSettings());
    });
    connect(&m_state, &QuenmiraState::comfortSettingsChanged, this, [this](const DailyCycleSettings &settings) {
        ++m_comfortPublications;
        m_cycle.updateSettings(settings, m_policy);
    });
    connect(&m_state, &QuenmiraState::isLearningEnabledChanged, this, &DailyCycleSettingsFlow::pushLearning);
    connect(&m_state, &QuenmiraState::learningExamplesChanged, this, &DailyCycleSettingsFlow::pushLearning);
    connect(&m_state, &QuenmiraState::learningModelConfigurationChanged, this, &DailyCycleSettingsFlow::pushLearning);
    connect(&m_state, &QuenmiraState::ambientLightSettingsChanged, this,
            [this](const AmbientLightSettings &settings) { m_cycle.updateAmbientLightSettings(settings, m_policy); });
    connect(&m_state, &QuenmiraState::solarLocationChanged, this,
            [this](const SolarLocationSettings &location) { m_cycle.updateSolarCoordinates(location.coordinates); });
}

// Serves three signals with different arguments, so it takes none and reads all three values from
// the store; two of them changing means two calls.
void DailyCycleSettingsFlow::pushLearning()
{
    m_cycle.updateLearning(m_state.isLearningEnabled(), m_state.learningExamples(), m_state.learningModelConfiguration(),
                           m_policy);
}

void DailyCycleSettingsFlow::withPolicy(DailyCycleUpdatePolicy policy, const std::function<void()> &change)
{
    // The policy before is back however change ends.
    struct Restore {
        DailyCycleUpdatePolicy &policy;
        // Members initialize in declaration order: policy binds to m_policy first, then the
        // exchange stores the new value and yields the old one for the destructor.
        const DailyCycleUpdatePolicy previous;
        ~Restore() { policy = previous; }
    } const restore{m_policy, std::exchange(m_policy, policy)};
    change();
}

void DailyCycleSettingsFlow::handingOver(std::initializer_list<Input> inputs, DailyCycleUpdatePolicy policy,
                                         const std::function<void()> &change)
{
    const quint64 switchBefore = m_switchPublications;
    const quint64 comfortBefore = m_comfortPublications;
    withPolicy(policy, change);
    for (const Input input : inputs) {
        switch (input) {
        case Input::onOffSwitch:
            if (m_switchPublications == switchBefore)
                m_cycle.setEnabled(m_state.isEnabled(), m_state.comfortSettings());
            break;
        case Input::comfortSettings:
            // m_policy is already restored here, so the requested policy is passed explicitly.
            if (m_comfortPublications == comfortBefore)
                m_cycle.updateSettings(m_state.comfortSettings(), policy);
            break;
        }
    }
}

void DailyCycleSettingsFlow::handOverStoredSettings()
{
    m_cycle.updateSolarCoordinates(m_state.solarLocation().coordinates);
    // pushLearning takes its policy from m_policy, hence the wrapper although nothing is written
    // to the store.
    withPolicy(DailyCycleUpdatePolicy::animated, [this] { pushLearning(); });
    m_cycle.updateAmbientLightSettings(m_state.ambientLightSettings(), DailyCycleUpdatePolicy::animated);
    // The comfort settings travel with the switch, so no separate updateSettings call is needed.
    m_cycle.setEnabled(m_state.isEnabled(), m_state.comfortSettings());
}

} // namespace quenmira
