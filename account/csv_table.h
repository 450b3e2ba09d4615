#pragma once
// A CSV file as a table of program text.
//
// RFC 4180 as spreadsheets write it: fields separated by commas, quoted
// fields holding commas, quotes ("") and line breaks, records ending in CR LF
// or LF, a last line with or without its line break. The encoding is told
// from the bytes: UTF-8 (with or without a byte-order mark) when they are
// valid UTF-8, GB18030 otherwise (what spreadsheets on Chinese Windows save).
#include <cstddef>
#include <functional>
#include <string_view>
#include <vector>

#include "account/follower_table.h"

namespace tplpush::account {

enum class CsvEncoding { kUtf8, kGb18030 };

// How the bytes are read (without a byte-order mark; pure ASCII is UTF-8).
CsvEncoding DetectCsvEncoding(std::string_view bytes);

// True when `bytes` is well-formed UTF-8.
bool IsValidUtf8(std::string_view bytes);

FollowerTable ReadCsvTable(std::string_view bytes);

// Each record of a CSV file in turn, read as ReadCsvTable reads them, without
// keeping the table: its cells (a buffer the next record reuses) and its
// number (the first is 1).
void ForEachCsvRecord(std::string_view bytes,
                      const std::function<void(std::vector<Text>& cells, std::size_t number)>& record);

// The followers of a CSV file (FollowersOfTable of ReadCsvTable), read
// without keeping the whole table.
FollowerFile ReadCsvFollowers(std::string_view bytes);

}  // namespace tplpush::account
