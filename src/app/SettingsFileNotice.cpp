#include "app/SettingsFileNotice.h"

namespace quenmira {

SettingsFileNotice::SettingsFileNotice(UserDefaults &userDefaults, Tell tell, QObject *parent)
    : QObject(parent), m_userDefaults(userDefaults), m_tell(std::move(tell))
{
    connect(&m_userDefaults, &UserDefaults::fileProblemsChanged, this, &SettingsFileNotice::update);
    update();
}

void SettingsFileNotice::update()
{
    const std::optional<UserDefaults::FileProblem> read = m_userDefaults.readProblem();
    if (read != m_toldRead) {
        // A problem that is over is forgotten, so that it is told again should it come back.
        m_toldRead = read;
        if (read)
            m_tell(read->summary, read->text);
    }
    const std::optional<UserDefaults::FileProblem> save = m_userDefaults.saveProblem();
    if (!save) {
        m_toldSave = false;
        return;
    }
    if (m_toldSave)
        return;
    m_toldSave = true;
    if (!(read && read->kind == UserDefaults::FileProblem::Kind::unreadable))
        m_tell(save->summary, save->text);
}

} // namespace quenmira
