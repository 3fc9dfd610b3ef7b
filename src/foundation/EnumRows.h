#pragma once

#include <cstddef>

namespace quenmira {

// Whether a table keyed by an enumeration has one row per enumerator, the i-th row for the i-th
// enumerator, so that the enumerator indexes its row; count is the number of enumerators. Meant
// for a static_assert beside the table.
template <auto Key, typename Row, std::size_t N, typename Enum>
constexpr bool rowsInEnumOrder(const Row (&rows)[N], Enum count)
{
    for (std::size_t i = 0; i < N; ++i) {
        if (std::size_t(rows[i].*Key) != i)
            return false;
    }
    return N == std::size_t(count);
}

} // namespace quenmira
