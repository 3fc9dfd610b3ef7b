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
    // Only a display dimmed since makes its next withholding news; the effect switched off and on
    // is not, nor is the engine trying again.
    for (const auto &display : snapshot.displays)
        m_told.erase(display.id);
    if (!snapshot.dimmingWithheld)
        return;
    bool news = false;
    for (uint32_t id : snapshot.withheldDisplayIDs)
        news |= m_told.insert(id).second;
    if (news)
        m_tell(summary(), *snapshot.dimmingWithheld);
}

} // namespace quenmira
