#pragma once

#include "dailycycle/AmbientLightProviding.h"

#include <QList>
#include <QPointer>

#include <deque>

namespace quenmira::test {

// A provider the test answers by hand: every read waits until answer() delivers a result to it,
// oldest first, as the event loop would on the main thread.
class FakeAmbientLightProvider final : public AmbientLightProviding
{
public:
    void readAmbientLight(QObject *receiver, Completion completion) override
    {
        ++readCount;
        m_pending.push_back({QPointer<QObject>(receiver), std::move(completion)});
    }

    int pendingReads() const { return int(m_pending.size()); }

    // Delivers result to the oldest waiting read. Returns false when no read waits; a read whose
    // receiver is gone is answered into the void, as a real provider would drop it.
    bool answer(const AmbientLightProviderResult &result)
    {
        if (m_pending.empty())
            return false;
        Pending p = std::move(m_pending.front());
        m_pending.pop_front();
        if (p.receiver)
            p.completion(result);
        return true;
    }

    int readCount = 0;

private:
    struct Pending {
        QPointer<QObject> receiver;
        Completion completion;
    };
    std::deque<Pending> m_pending;
};

} // namespace quenmira::test
