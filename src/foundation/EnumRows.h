#pragma once

#include <cstddef>
#include <optional>
#include <type_traits>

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

// Field of the row of value in a table that rowsInEnumOrder holds; an empty value for `count`.
template <auto Field, typename Row, std::size_t N, typename Enum>
constexpr auto fieldOfRow(const Row (&rows)[N], Enum value) -> std::remove_cvref_t<decltype(rows[0].*Field)>
{
    const auto index = std::size_t(value);
    return index < N ? rows[index].*Field : std::remove_cvref_t<decltype(rows[0].*Field)>{};
}

// The Key of the first row whose Field equals value; nothing when no row's does.
template <auto Key, auto Field, typename Row, std::size_t N, typename Value>
constexpr auto keyOfRowWhere(const Row (&rows)[N], const Value &value)
    -> std::optional<std::remove_cvref_t<decltype(rows[0].*Key)>>
{
    for (const Row &row : rows) {
        if (row.*Field == value)
            return row.*Key;
    }
    return std::nullopt;
}

} // namespace quenmira
