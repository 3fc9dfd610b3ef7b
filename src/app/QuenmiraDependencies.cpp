#include "app/QuenmiraDependencies.h"

namespace quenmira {

QuenmiraDependencies::QuenmiraDependencies()
    : m_userDefaults(std::make_unique<UserDefaults>(UserDefaults::defaultPath()))
{
}

QuenmiraDependencies::~QuenmiraDependencies() = default;

} // namespace quenmira
