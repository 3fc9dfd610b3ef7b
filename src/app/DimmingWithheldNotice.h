#pragma once

#include "app/SettingsFileNotice.h"

#include <QObject>

#include <cstdint>
#include <set>

namespace quenmira {

class UniformDisplayDimmingController;
struct UniformDisplayDimmingSnapshot;

// Tells the user, with one notification, that the dimming engine leaves a display undimmed because
// no folder can hold its part of the crash journal; the text names the displays. A display is told
// again only after it was dimmed in between; the engine's repeated attempts meanwhile are the same
// cause, told already. Another display withheld since is news.
class DimmingWithheldNotice : public QObject
{
    Q_OBJECT
public:
    // Tells at once when the engine withholds dimming already.
    DimmingWithheldNotice(UniformDisplayDimmingController &engine, SettingsFileNotice::Tell tell,
                          QObject *parent = nullptr);

    static QString summary();

private:
    void update(const UniformDisplayDimmingSnapshot &snapshot);

    SettingsFileNotice::Tell m_tell;
    // The withheld displays told, by display ID.
    std::set<uint32_t> m_told;
};

} // namespace quenmira
