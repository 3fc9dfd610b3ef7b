#include "app/DimmingWithheldNotice.h"

#include "display/UniformDisplayDimmingController.h"

namespace quenmira {

DimmingWithheldNotice::DimmingWithheldNotice(UniformDisplayDimmingController &engine, SettingsFileNotice::Tell tell,
                                             QObject *parent)
    : QObject(parent), m_tell(std::move(tell))
{
    connect(&engine, &UniformDisplayDimmingController::snapshotChanged, this,
            &DimmingWithheldNotice::update);
    update(engine.snapshot());
}

QString DimmingWithheldNotice::summary()
{
    return QStringLiteral("Quenmira cannot dim the screen");
}

void DimmingWithheldNotice::update(const UniformDisplayDimmingSnapshot &snapshot)
{
    // Only a display dimmed since makes the next time news; the effect switched off and on is not.
    if (!snapshot.displays.empty())
        m_told = false;
    if (!snapshot.dimmingWithheld || m_told)
        return;
    m_told = true;
    m_tell(summary(), *snapshot.dimmingWithheld);
}

} // namespace quenmira
