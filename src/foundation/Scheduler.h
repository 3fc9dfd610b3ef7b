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

// The rhythm of a repeating call: count calls in every span. Its k-th deadline comes span * k /
// count after the start, rounded down to the millisecond, so that a rate whose calls are no whole
// number of milliseconds apart keeps its rate exactly: 30 a second are due at 33, 66, 100, 133 ms...
struct Period {
    Duration span{1000};
    int count = 1;

    constexpr Period() = default;
    // One call every span.
    constexpr Period(Duration every) : span(every) {} // NOLINT(google-explicit-constructor): an interval is a period
    constexpr Period(Duration span, int count) : span(span), count(count > 0 ? count : 1) {}
    static constexpr Period perSecond(int count) { return Period(Duration(1000), count); }

    constexpr Duration deadline(long long k) const { return Duration(span.count() * k / count); }
    // Whether every call is the same whole number of milliseconds after the one before.
    constexpr bool isWholeMilliseconds() const { return span.count() % count == 0; }

    friend constexpr bool operator==(const Period &a, const Period &b)
    {
        return a.span.count() * b.count == b.span.count() * a.count;
    }
};

class RepeatingCall;

// Runs calls later on the main thread. Production uses Qt timers on the event loop;
// tests use VirtualScheduler and advance time by hand.
class Scheduler
{
public:
    virtual ~Scheduler() = default;

    // Calls fn once after delay (on the continuous clock) unless the handle is cancelled first.
    [[nodiscard]] virtual ScheduledCall after(Duration delay, std::function<void()> fn) = 0;

    // Calls fn at every deadline of period counted from origin on the continuous clock (the
    // first one period after it), until the handle is cancelled or dropped. Each call is due at
    // the deadline after the last one's, however long the calls take, so the rate holds without
    // drift; a call that comes more than a period late (the program was held up) is made at once,
    // and the deadlines go on from it.
    [[nodiscard]] virtual RepeatingCall every(Period period, Duration origin, std::function<void()> fn) = 0;
    // The same, counted from now.
    [[nodiscard]] RepeatingCall every(Period period, std::function<void()> fn);

    // Continuous (monotonic) time since an arbitrary origin.
    virtual Duration monotonicNow() const = 0;

    // What a scheduler keeps for a repeating call: the function, and the deadlines it is due at.
    class Repetition
    {
    public:
        Repetition(Period period, Duration origin, std::function<void()> fn);
        virtual ~Repetition() = default;
        Repetition(const Repetition &) = delete;
        Repetition &operator=(const Repetition &) = delete;

    protected:
        // No more calls: the handle is gone.
        virtual void stop() = 0;
        Duration firstDeadline() const { return m_origin + m_period.deadline(1); }
        // After the call due now: the next deadline. A call more than a period late starts the
        // deadlines afresh from now.
        Duration nextDeadline(Duration now);
        // Makes one call. When the handle is dropped during it, the repetition ends once the call
        // has returned.
        void call();
        const Period &period() const { return m_period; }

    private:
        friend class RepeatingCall;
        Period m_period;
        Duration m_origin;
        long long m_index = 0; // of the deadline last called
        std::function<void()> m_fn;
        bool m_calling = false;
        bool m_dropped = false;
    };
};

// A repeating call (Scheduler::every). Dropping or cancelling the handle ends the calls, also
// from within one of them.
class RepeatingCall
{
public:
    RepeatingCall() = default;
    explicit RepeatingCall(std::unique_ptr<Scheduler::Repetition> repetition) : m_repetition(std::move(repetition)) {}
    RepeatingCall(const RepeatingCall &) = delete;
    RepeatingCall &operator=(const RepeatingCall &) = delete;
    RepeatingCall(RepeatingCall &&other) noexcept = default;
    RepeatingCall &operator=(RepeatingCall &&other) noexcept
    {
        if (this != &other) {
            cancel();
            m_repetition = std::move(other.m_repetition);
        }
        return *this;
    }
    ~RepeatingCall() { cancel(); }

    void cancel();
    bool isActive() const { return m_repetition != nullptr; }

private:
    std::unique_ptr<Scheduler::Repetition> m_repetition;
};

// Scheduler backed by Qt timers on the calling thread's event loop.
class QtScheduler final : public Scheduler
{
public:
    ScheduledCall after(Duration delay, std::function<void()> fn) override;
    using Scheduler::every;
    RepeatingCall every(Period period, Duration origin, std::function<void()> fn) override;
    Duration monotonicNow() const override;
};

// The process-wide production scheduler.
Scheduler &defaultScheduler();

} // namespace quenmira
