#pragma once

#include "dailycycle/DailyCycleSettingsReceiving.h"

#include <QList>
#include <QObject>

#include <functional>
#include <initializer_list>
#include <optional>

namespace quenmira {

class QuenmiraState;

// The one way the user's settings reach the daily cycle, which never reads the store itself. It
// follows the store's publications and hands each one on at once, inside the writer's call to the
// setter, so a writer of a setting only calls the store:
//   on/off switch                              -> setEnabled(switch, comfort settings)
//   comfort settings                           -> updateSettings
//   Learning switch, examples, configuration   -> updateLearning with all three
//   ambient-light settings                     -> updateAmbientLightSettings
//   saved location                             -> updateSolarCoordinates (its coordinates)
// Every publication is handed on, also one of a setter that publishes on every call. A change is
// shown at once (the immediate policy); a writer whose change should fade in makes it inside
// withPolicy(DailyCycleUpdatePolicy::animated, ...). A writer whose write acts on the daily cycle
// also when the store finds nothing to change (switching off ends a preview even while off) makes
// it inside handingOver(...), which hands over what the store did not publish.
//
// Whatever must hear a change before the daily cycle (the learning session, which drops a pending
// correction) subscribes to the store before the flow is built. Main thread only.
class DailyCycleSettingsFlow final : public QObject
{
public:
    DailyCycleSettingsFlow(QuenmiraState &state, DailyCycleSettingsReceiving &cycle, QObject *parent = nullptr);
    ~DailyCycleSettingsFlow() override;

    // Runs change; the settings it publishes reach the daily cycle with policy. Nests: the policy
    // in force before is back afterwards.
    void withPolicy(DailyCycleUpdatePolicy policy, const std::function<void()> &change);
    DailyCycleUpdatePolicy policy() const { return m_policy; }

    // What handingOver hands over when the store published nothing for it.
    enum class Input { onOffSwitch, comfortSettings };
    // Runs change with policy like withPolicy; afterwards each of inputs that the store did not
    // publish during change (the value was already stored) is handed over as the store holds it,
    // so the daily cycle receives it exactly once either way.
    void handingOver(std::initializer_list<Input> inputs, DailyCycleUpdatePolicy policy,
                     const std::function<void()> &change);

    // The launch hands every stored value over: the saved coordinates, learning and ambient light
    // (these two with the animated policy), and the switch last, so the effect
    // comes on with everything else in place.
    void handOverStoredSettings();

private:
    void follow();
    void pushLearning();

    QuenmiraState &m_state;
    DailyCycleSettingsReceiving &m_cycle;
    DailyCycleUpdatePolicy m_policy = DailyCycleUpdatePolicy::immediate;
    // Publications handed on so far, per input: handingOver compares them before and after.
    quint64 m_switchPublications = 0;
    quint64 m_comfortPublications = 0;
};

} // namespace quenmira
