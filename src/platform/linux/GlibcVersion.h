#pragma once

#include <QString>

namespace quenmira {

// The version of the C library this process runs with, e.g. "2.36".
QString runningGlibcVersion();

} // namespace quenmira
