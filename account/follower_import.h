#pragma once
// Opens a file of followers with their own values: CSV, or the first sheet
// of an Excel file (.xlsx), told apart by the file's first bytes.
#include <string>

#include "account/follower_table.h"

namespace tplpush::account {

inline constexpr std::size_t kMaxFollowerFileBytes = 512u << 20;

// The followers of the file at `path` (see FollowersOfTable); `error` says
// why a file could not be used at all.
FollowerFile ImportFollowerFile(const std::string& path);

}  // namespace tplpush::account
