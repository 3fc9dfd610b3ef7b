/*
 * Provides a task that does no work and reports on a later turn of the event loop, which gives the
 * caller time to store the task or cancel it.
 */
#include "updates/UpdateTask.h"

#include <QTimer>

namespace quenmira {

namespace {

class DeferredTask final : public UpdateTask
{
public:
    explicit DeferredTask(std::function<void()> report) : m_report(std::move(report))
    {
        QTimer::singleShot(0, this, [this] {
            // Moved to a local so that the function stays alive while it runs, even if the report
            // cancels this task.
            auto report = std::move(m_report);
            m_report = nullptr;
            deleteLater();
            if (report)
                report();
        });
    }

    void cancel() override
    {
        m_report = nullptr;
        deleteLater();
    }

private:
    std::function<void()> m_report;
};

} // namespace

UpdateTask *deferredUpdateTask(std::function<void()> report)
{
    return new DeferredTask(std::move(report));
}

} // namespace quenmira
