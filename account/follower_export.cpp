/*
 * Builds the export sheet for chosen followers, one row per index in `which` and in that order.
 * Each row has the openid, the remark (empty when absent) and the tags joined by a separator,
 * followed by the roster's value columns.
 */
#include "account/follower_export.h"

#include <string>

#include "text/literal.h"

namespace tplpush::account {

ExportTable FollowersTable(const Roster& roster, const std::vector<std::size_t>& which,
                           const std::map<long, Text>& tagNames) {
  ExportTable table;
  table.sheetName = text::Literal("粉丝");
  table.headers = {"openid", text::Literal("备注"), text::Literal("标签")};
  const std::vector<Text>& valueNames = roster.ValueNames();
  table.headers.insert(table.headers.end(), valueNames.begin(), valueNames.end());
  const Text separator = text::Literal("、");
  table.rows.reserve(which.size());
  for (const std::size_t index : which) {
    const Follower& follower = roster.at(index);
    std::vector<Text> row;
    row.reserve(table.headers.size());
    row.push_back(follower.openid);
    row.push_back(follower.remark.value_or(Text()));
    Text tags;
    for (const long id : follower.tagIds) {
      if (!tags.empty()) tags += separator;
      const auto name = tagNames.find(id);
      // A separator goes only between tags, so a follower with none gets an empty cell. An id
      // missing from `tagNames`, say 7, is written as "7".
      tags += name != tagNames.end() ? name->second : Text(std::to_string(id));
    }
    row.push_back(std::move(tags));
    row.insert(row.end(), follower.values.begin(), follower.values.end());
    table.rows.push_back(std::move(row));
  }
  return table;
}

}  // namespace tplpush::account
