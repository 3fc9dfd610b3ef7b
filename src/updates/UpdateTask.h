#pragma once

#include <QObject>
#include <QPointer>

#include <functional>

namespace quenmira {

// One piece of update work in flight (a feed fetch, a download, a file check). It reports once
// through the completion it was started with and then deletes itself.
class UpdateTask : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
    // Stops the work; the completion is never called afterwards. The task deletes itself later.
    virtual void cancel() = 0;
};

// Owns a running task: dropping or replacing the handle cancels it. A finished task is gone,
// so cancelling through its handle then does nothing.
class UpdateTaskHandle
{
public:
    UpdateTaskHandle() = default;
    explicit UpdateTaskHandle(UpdateTask *task) : m_task(task) {}
    UpdateTaskHandle(const UpdateTaskHandle &) = delete;
    UpdateTaskHandle &operator=(const UpdateTaskHandle &) = delete;
    UpdateTaskHandle(UpdateTaskHandle &&other) noexcept : m_task(other.m_task) { other.m_task = nullptr; }
    UpdateTaskHandle &operator=(UpdateTaskHandle &&other) noexcept
    {
        if (this != &other) {
            cancel();
            m_task = other.m_task;
            other.m_task = nullptr;
        }
        return *this;
    }
    ~UpdateTaskHandle() { cancel(); }

    void cancel()
    {
        if (m_task)
            m_task->cancel();
        m_task = nullptr;
    }
    // Lets the task run on without this handle.
    void release() { m_task = nullptr; }
    bool isRunning() const { return !m_task.isNull(); }

private:
    QPointer<UpdateTask> m_task;
};

} // namespace quenmira

namespace quenmira {

// A task that only reports on a later turn of the event loop, unless cancelled first: for work
// that is refused before it starts.
UpdateTask *deferredUpdateTask(std::function<void()> report);

} // namespace quenmira
