#pragma once

#include "app/SettingsFileNotice.h"

#include <QObject>

namespace quenmira {

class UniformDisplayDimmingController;
struct UniformDisplayDimmingSnapshot;

// Tells the user, with one notification, that the dimming engine leaves every display undimmed
// because no folder can hold its crash journal. Told again only after dimming has worked in
// between; the engine's repeated attempts meanwhile are the same cause, told already.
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
    bool m_told = false;
};

} // namespace quenmira
