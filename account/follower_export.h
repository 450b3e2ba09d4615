#pragma once
// The followers as a table to export: openid, 备注, 标签 (the tags' names),
// then every value column of an imported file.
#include <cstddef>
#include <map>
#include <vector>

#include "account/roster.h"
#include "account/table_export.h"

namespace tplpush::account {

// The followers `which` (roster indexes, in that order); `tagNames` names the
// account's tags by id (a tag without a name is written as its id).
ExportTable FollowersTable(const Roster& roster, const std::vector<std::size_t>& which,
                           const std::map<long, Text>& tagNames);

}  // namespace tplpush::account
