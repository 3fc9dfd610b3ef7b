#pragma once

#include <QString>

namespace quenmira {

// Where the page bridge sends its calls into the page: a web view in the application, a recorder
// in tests. Results and script errors are never reported back.
class PageScriptSink
{
public:
    virtual ~PageScriptSink() = default;

    // Runs one script text in the page.
    virtual void evaluateScript(const QString &script) = 0;
    // The bridge lets go of the page for good: stop loading and stop delivering its messages.
    virtual void detachFromPage() = 0;
};

} // namespace quenmira
