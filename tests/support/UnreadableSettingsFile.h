#pragma once

#include "foundation/UserDefaults.h"

#include <cerrno>

#include <fcntl.h>

namespace quenmira::testing {

// How a settings store opens its file, refusing (EACCES) while closed as for a file its user may
// not read: root opens any file, so tests inject the refusal.
struct UnreadableSettingsFile {
    bool closed = true;

    UserDefaults::OpenFunction open()
    {
        return [this](const char *path, int flags) {
            if (closed) {
                errno = EACCES;
                return -1;
            }
            return ::open(path, flags);
        };
    }
};

} // namespace quenmira::testing
