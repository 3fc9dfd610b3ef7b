#pragma once

#include "core/QuenmiraState.h"
#include "foundation/UserDefaults.h"

#include <memory>

namespace quenmira {

// The composition root: builds every controller and store once, in a fixed order, and holds them
// for the life of the process. Nothing that runs continuously is started here.
class QuenmiraDependencies
{
public:
    QuenmiraDependencies();
    ~QuenmiraDependencies();

    UserDefaults &userDefaults() { return *m_userDefaults; }
    QuenmiraState &state() { return *m_state; }

private:
    std::unique_ptr<UserDefaults> m_userDefaults;
    std::unique_ptr<QuenmiraState> m_state;
};

} // namespace quenmira
