/*
 * Asks glibc at run time, not the headers compiled against.
 */
#include "platform/linux/GlibcVersion.h"

#include <gnu/libc-version.h>

namespace quenmira {

QString runningGlibcVersion()
{
    return QString::fromLatin1(gnu_get_libc_version());
}

} // namespace quenmira
