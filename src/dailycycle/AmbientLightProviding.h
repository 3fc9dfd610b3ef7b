#pragma once

#include "dailycycle/AmbientLightSnapshot.h"

#include <QObject>

#include <functional>

namespace quenmira {

// A source of ambient-light readings. The daily cycle holds one, injected at construction, and
// asks it for one read per polling interval.
//
// Reads are asynchronous and never fail: readAmbientLight() returns at once, the read runs
// elsewhere (a conformer may read on a thread of its own, one read at a time), and the result is
// handed to `completion` exactly once, later, on the thread of `receiver` through its event loop
// (the main thread). When `receiver` is destroyed first, the result is dropped. The caller drops
// results it no longer wants (polling cancelled meanwhile) by comparing a request id it captured
// in `completion`.
class AmbientLightProviding
{
public:
    using Completion = std::function<void(const AmbientLightProviderResult &)>;

    virtual ~AmbientLightProviding() = default;

    virtual void readAmbientLight(QObject *receiver, Completion completion) = 0;
};

} // namespace quenmira
