#pragma once

#include <chrono>
#include <functional>
#include <memory>

namespace quenmira {

using Duration = std::chrono::milliseconds;

// A cancellable pending call. Destroying the handle cancels the call, so an owner that holds
// its tasks in fields cancels them by replacing or dropping the handle.
class ScheduledCall
{
public:
    ScheduledCall() = default;
    explicit ScheduledCall(std::shared_ptr<bool> alive) : m_alive(std::move(alive)) {}
    ScheduledCall(const ScheduledCall &) = delete;
    ScheduledCall &operator=(const ScheduledCall &) = delete;
    ScheduledCall(ScheduledCall &&other) noexcept : m_alive(std::move(other.m_alive)) {}
    ScheduledCall &operator=(ScheduledCall &&other) noexcept
    {
        if (this != &other) {
            cancel();
            m_alive = std::move(other.m_alive);
        }
        return *this;
    }
    ~ScheduledCall() { cancel(); }

    void cancel()
    {
        if (m_alive) {
            *m_alive = false;
            m_alive.reset();
        }
    }
    // True while the call is still waiting to run.
    bool isPending() const { return m_alive && *m_alive; }

private:
    std::shared_ptr<bool> m_alive;
};

// Runs calls later on the main thread. Production uses Qt timers on the event loop;
// tests use VirtualScheduler and advance time by hand.
class Scheduler
{
public:
    virtual ~Scheduler() = default;

    // Calls fn once after delay (on the continuous clock) unless the handle is cancelled first.
    [[nodiscard]] virtual ScheduledCall after(Duration delay, std::function<void()> fn) = 0;

    // Continuous (monotonic) time since an arbitrary origin.
    virtual Duration monotonicNow() const = 0;
};

// Scheduler backed by QTimer single-shots on the calling thread's event loop.
class QtScheduler final : public Scheduler
{
public:
    ScheduledCall after(Duration delay, std::function<void()> fn) override;
    Duration monotonicNow() const override;
};

// The process-wide production scheduler.
Scheduler &defaultScheduler();

} // namespace quenmira
