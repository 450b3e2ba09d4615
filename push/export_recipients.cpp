/*
 * Writes the followers that --to names to a spreadsheet instead of pushing. The recipients are
 * resolved first, with their file values and columns. Then each one's remark and tag ids are
 * fetched in one job, and the account's tag list is read to turn ids into names. All of it is
 * joined into a roster, and every roster row is written through the follower table. A platform
 * failure ends with kExitStopped; a resolving or writing failure otherwise ends with
 * kExitSomeFailed.
 */
#include "push/export_recipients.h"

#include <map>
#include <numeric>
#include <vector>

#include "account/follower_export.h"
#include "account/follower_remarks.h"
#include "account/roster.h"
#include "account/tag_calls.h"
#include "push/problem_output.h"
#include "push/push_command.h"
#include "push/recipients.h"
#include "text/encoding.h"

namespace tplpush::push {

int ExportRecipients(const Options& options, const account::Servers& servers, const Text& token,
                     int connections, const Words& words, Console& console) {
  // Prints the line with the program's prefix on standard error and returns `status`, so each
  // failing exit below is a single return.
  const auto fail = [&console](const std::string& line, int status) {
    console.err << "tplpush-push: " << line << "\n";
    return status;
  };
  Recipients recipients = ResolveRecipients(options, servers, token, words);
  // Warnings are printed before the error test, so they still show when resolving fails.
  PrintProblems(console.err, recipients.warnings, 0, options.problems, words, "");
  if (recipients.error)
    return fail(*recipients.error, recipients.platformFailed ? kExitStopped : kExitSomeFailed);

  account::RemarksJob job{.apiBase = servers.api, .caFile = servers.caFile, .token = token};
  job.connections = connections;
  for (const account::RecipientValues& follower : recipients.followers)
    job.openids.push_back(follower.openid);
  // The loop below pairs details.followers[i] with recipients.followers[i], so it relies on the
  // results coming back in the order of job.openids.
  account::RemarksResult details = account::FetchRemarksAndTags(job);
  // Any failure stops the export and no file is written; only the first failure's text is
  // reported.
  if (!details.failures.empty())
    return fail(words("cannot read the followers' remarks: ", "无法读取粉丝备注：") +
                    text::GbkToUtf8(details.failures.front().failure.text),
                kExitStopped);
  const account::TagList tags = account::FetchTagList(servers.api, servers.caFile, token);
  if (tags.failure)
    return fail(words("cannot read the tags: ", "无法读取标签：") + text::GbkToUtf8(tags.failure->text),
                kExitStopped);
  // Tag ids are mapped to names for the table; if an id repeats, the last name wins.
  std::map<long, Text> tagNames;
  for (const account::FollowerTag& tag : tags.tags) tagNames[tag.id] = tag.name;

  std::vector<account::Follower> followers;
  followers.reserve(recipients.followers.size());
  for (std::size_t i = 0; i < recipients.followers.size(); ++i) {
    account::RecipientValues& recipient = recipients.followers[i];
    account::FollowerRemark& got = details.followers[i];
    // The openid and values are moved out of `recipients`, which is not read again; the tag ids
    // are copied into a vector<long>.
    followers.push_back({.openid = std::move(recipient.openid),
                         .remark = std::move(got.remark),
                         .tagIds = std::vector<long>(got.tagIds.begin(), got.tagIds.end()),
                         .values = std::move(recipient.values)});
  }
  account::Roster roster;
  roster.Replace(std::move(followers), std::move(recipients.columns));
  // Every row index from 0 to size-1, so the whole roster is written; for example, 3 followers
  // give {0, 1, 2}.
  std::vector<std::size_t> all(roster.size());
  std::iota(all.begin(), all.end(), std::size_t{0});
  // WriteExportTable returns a text only on failure; it is converted from GBK before printing.
  if (const std::optional<Text> failed =
          account::WriteExportTable(*options.exportPath, account::FollowersTable(roster, all, tagNames)))
    return fail(text::GbkToUtf8(*failed), kExitSomeFailed);
  console.out << words("exported ", "已导出 ") << roster.size() << words(" followers to ", " 个粉丝到 ")
              << *options.exportPath << "\n";
  return kExitAllAccepted;
}

}  // namespace tplpush::push
