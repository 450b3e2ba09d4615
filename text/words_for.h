#pragma once
// Words by key (an enum value, a status code) as a table in place of a
// switch: one row a key, searched in order, and the words for a key that has
// no row.
#include <cstddef>

namespace tplpush::text {

template <typename Key>
struct Worded {
  Key key;
  const char* words;
};

// The words of the first row of `table` whose key is `key`; `otherwise` when
// no row is.
template <typename Key, std::size_t N>
constexpr const char* WordsFor(const Worded<Key> (&table)[N], Key key, const char* otherwise) {
  for (const Worded<Key>& row : table)
    if (row.key == key) return row.words;
  return otherwise;
}

}  // namespace tplpush::text
