#pragma once

#include <QString>

namespace quenmira {

// The user's home folder, the one every path under the home is built from: $HOME when it is an
// absolute path, else the home of the effective user in the password database (a session started
// without HOME still finds the user's files), cleaned. Empty when neither gives one.
QString homeFolder();
// The same for the given value of HOME (of an environment other than this process's).
QString homeFolderFor(const QString &homeVariable);

// The base folders of the user's files: $XDG_CONFIG_HOME, $XDG_CACHE_HOME when absolute (relative
// values are invalid by the base-directory rules), else ~/.config, ~/.cache under homeFolder().
// Empty when neither gives one.
QString configHome();
QString cacheHome();
// ~/.cache under homeFolder(): cacheHome() when $XDG_CACHE_HOME does not say otherwise.
QString defaultCacheHome();

} // namespace quenmira
