#pragma once

#include "foundation/UserDefaults.h"

#include <QObject>
#include <QString>

#include <functional>
#include <optional>

namespace quenmira {

// Tells the user about a problem with the settings file, once: a file moved aside or left unread
// (told when it is known, at start or at the save that found it; again only if it comes back after
// it was over), and a save that failed (told again only after a save has succeeded in between). A
// failing save is not told on its own while the file stands found unreadable: that is the same
// cause, told already.
class SettingsFileNotice : public QObject
{
    Q_OBJECT
public:
    // tell(summary, text): shows one notification.
    using Tell = std::function<void(const QString &summary, const QString &text)>;

    // Tells what the store already knows at once.
    SettingsFileNotice(UserDefaults &userDefaults, Tell tell, QObject *parent = nullptr);

private:
    void update();

    UserDefaults &m_userDefaults;
    Tell m_tell;
    std::optional<UserDefaults::FileProblem> m_toldRead;
    bool m_toldSave = false;
};

} // namespace quenmira
