#pragma once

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

private:
    std::unique_ptr<UserDefaults> m_userDefaults;
};

} // namespace quenmira
