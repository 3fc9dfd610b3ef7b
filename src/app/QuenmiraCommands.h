#pragma once

#include <functional>

namespace quenmira {

// The application's commands: quitting. terminate ends the application (production: the Qt
// event loop's quit, which runs the termination path).
class QuenmiraCommands
{
public:
    explicit QuenmiraCommands(std::function<void()> terminate);
    void quit();

private:
    std::function<void()> m_terminate;
};

} // namespace quenmira
