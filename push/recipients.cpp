/*
 * Builds the followers to send to from one of four sources chosen in the options: every follower,
 * a choice of tags, a follower file, or openids given on the command line. Each source fills one
 * Recipients with numbered followers, and a failed platform read sets its error and marks it as
 * the platform's. An empty result from any source becomes an error too. FetchRemarks later fills
 * each follower's remark, matching results by position.
 */
#include "push/recipients.h"

#include <map>
#include <unordered_map>
#include <unordered_set>

#include "account/follower_import.h"
#include "account/follower_remarks.h"
#include "account/platform_reads.h"
#include "account/tag_calls.h"
#include "account/tag_filter.h"
#include "text/encoding.h"

namespace tplpush::push {

namespace {

// Numbers start at 1 and continue after any followers already present, so a number is the
// follower's position in the list.
void Number(Recipients& recipients, std::vector<Text> openids) {
  recipients.followers.reserve(openids.size());
  for (Text& openid : openids)
    recipients.followers.push_back({.number = recipients.followers.size() + 1, .openid = std::move(openid)});
}

// Without a failure the recipients are untouched; otherwise the error is set and platformFailed
// marks it, which the command turns into status 2.
void FromPlatform(Recipients& recipients, const std::optional<account::CallFailure>& failure,
                  const Words& words) {
  if (!failure) return;
  recipients.error =
      words("cannot read the followers: ", "无法读取粉丝列表：") + text::GbkToUtf8(failure->text);
  recipients.platformFailed = true;
}

// The separator goes before every name but the first: {a, b, c} gives "a, b, c" in English.
std::string Joined(const std::vector<std::string>& names, const Words& words) {
  std::string joined;
  for (const std::string& name : names) joined += (joined.empty() ? "" : words(", ", "、")) + name;
  return joined;
}

// The followers a choice of tags (account/tag_filter.h) lets through: the
// members of every tag it names are read once; the candidates are the
// members of the first tag all must have, else of any wanted tag, else every
// follower; each is kept when its tags among those read are as wanted.
void FromTags(Recipients& recipients, const std::string& written, const account::Servers& servers,
              const Text& token, const Words& words) {
  account::TagNamesFault fault{};
  // A parse failure sets `fault`, which picks between the message about mixed joins and the
  // general form of a tag choice.
  const std::optional<account::TagNames> names = account::ParseTagNames(written, fault);
  if (!names) {
    recipients.error =
        (fault == account::TagNamesFault::kMixedJoins
             ? words("join the wanted tags all with + (every one) or all with , (any one): ",
                     "要的标签请全用 + 连接（都要有）或全用 , 连接（有其一即可）：")
             : words("a choice of tags is tag:NAME parts joined with + or , (-tag:NAME leaves a tag out): ",
                     "标签条件由 tag:标签名 以 + 或 , 连接而成（-tag:标签名 表示不要有）：")) +
        written;
    return;
  }
  // Tag names are matched against the account's current tags, so the tag list is read first.
  const account::TagList tags = account::FetchTagList(servers.api, servers.caFile, token);
  FromPlatform(recipients, tags.failure, words);
  if (recipients.error) return;
  std::map<long, Text> byId;
  for (const account::FollowerTag& tag : tags.tags) byId.emplace(tag.id, tag.name);
  std::vector<std::string> unknown;
  // Every name the account lacks is gathered in `unknown`, and all are reported together.
  const std::optional<account::TagFilter> filter = account::TagFilterOf(*names, byId, unknown);
  if (!filter) {
    recipients.error =
        words("the account has no tag named ", "账号没有名为此的标签：") + Joined(unknown, words);
    return;
  }
  std::unordered_map<Text, std::vector<long>> tagsOf;
  std::map<long, std::vector<Text>> members;
  // A tag named in more than one group is read only once. tagsOf records, for each openid, the ids
  // of the read tags it belongs to.
  for (const std::vector<long>* ids : {&filter->all, &filter->any, &filter->none}) {
    for (const long id : *ids) {
      if (members.contains(id)) continue;
      account::TagFollowers read =
          account::FetchTagFollowers(servers.api, servers.caFile, token, static_cast<int>(id));
      FromPlatform(recipients, read.failure, words);
      if (recipients.error) return;
      for (const Text& openid : read.openids) tagsOf[openid].push_back(id);
      members.emplace(id, std::move(read.openids));
    }
  }
  std::vector<Text> candidates;
  // The candidates come from the first required tag alone, since every follower chosen must be in
  // it anyway; tag:A+tag:B reads both tags but starts from A's members.
  if (!filter->all.empty()) {
    candidates = members[filter->all.front()];
  } else if (!filter->any.empty()) {
    std::unordered_set<Text> seen;
    for (const long id : filter->any)
      for (const Text& openid : members[id])
        if (seen.insert(openid).second) candidates.push_back(openid);
  } else {
    // With only tags to leave out, every follower has to be read and checked.
    account::FollowerPages pages = account::FetchFollowerPages(servers, token);
    FromPlatform(recipients, pages.failure, words);
    if (recipients.error) return;
    candidates = std::move(pages.openids);
  }
  // A follower in none of the tags read is judged with an empty list of tags.
  static const std::vector<long> kNoTags;
  std::vector<Text> chosen;
  for (Text& openid : candidates) {
    const auto at = tagsOf.find(openid);
    if (filter->Accepts(at == tagsOf.end() ? kNoTags : at->second)) chosen.push_back(std::move(openid));
  }
  Number(recipients, std::move(chosen));
}

}  // namespace

Recipients ResolveRecipients(const Options& options, const account::Servers& servers, const Text& token,
                             const Words& words) {
  Recipients recipients;
  switch (options.recipients) {
    case RecipientsKind::kAll: {
      account::FollowerPages pages = account::FetchFollowerPages(servers, token);
      FromPlatform(recipients, pages.failure, words);
      if (!recipients.error) Number(recipients, std::move(pages.openids));
      break;
    }
    case RecipientsKind::kTag:
      FromTags(recipients, options.to, servers, token, words);
      break;
    case RecipientsKind::kFile: {
      account::ImportOptions choices;
      // The sheet and column names are converted from UTF-8 for the importer.
      if (options.sheet) choices.sheet = text::Utf8ToGbk(*options.sheet);
      if (options.openidColumn) choices.openidColumn = text::Utf8ToGbk(*options.openidColumn);
      account::FollowerFile file = account::ImportFollowerFile(options.to, choices);
      if (file.error) {
        recipients.error = options.to + ": " + text::GbkToUtf8(*file.error);
        // When the importer offers column choices, they are added to the error so the user can
        // pick one with --openid-column.
        if (!file.columnChoices.empty()) {
          std::string columns;
          for (const Text& column : file.columnChoices)
            columns += (columns.empty() ? "" : words(", ", "、")) + text::GbkToUtf8(column);
          *recipients.error += words("; name the openid column with --openid-column, one of: ",
                                     "；请用 --openid-column 指定存放 openid 的列，第一行的列有：") +
                               columns;
        }
        break;
      }
      // Row problems and file notes become warnings prefixed with the file name; they do not stop
      // the push.
      for (const account::RowProblem& problem : file.problems)
        recipients.warnings.push_back(options.to + ": " +
                                      text::GbkToUtf8(account::DescribeRowProblem(problem)));
      for (const Text& note : account::DescribeFileNotes(file))
        recipients.warnings.push_back(options.to + ": " + text::GbkToUtf8(note));
      recipients.columns = std::move(file.valueColumns);
      // Followers from the file keep their row values and are numbered by their position after
      // import.
      for (account::ImportedFollower& follower : file.followers)
        recipients.followers.push_back({.number = recipients.followers.size() + 1,
                                        .openid = std::move(follower.openid),
                                        .values = std::move(follower.values)});
      break;
    }
    case RecipientsKind::kOpenids: {
      std::vector<Text> openids;
      // Openids from the command line are converted from UTF-8; repeats are left for the command
      // to drop.
      for (const std::string& openid : options.openids) openids.push_back(text::Utf8ToGbk(openid));
      Number(recipients, std::move(openids));
      break;
    }
  }
  // A source that yields nobody ends as an error that is not marked as the platform's.
  if (!recipients.error && recipients.followers.empty())
    recipients.error = words("no followers to send to", "没有可发送的粉丝");
  return recipients;
}

std::optional<std::string> FetchRemarks(Recipients& recipients, const account::Servers& servers,
                                        const Text& token, int connections, const Words& words) {
  account::RemarksJob job{.apiBase = servers.api, .caFile = servers.caFile, .token = token};
  job.connections = connections;
  job.openids.reserve(recipients.followers.size());
  for (const account::RecipientValues& follower : recipients.followers)
    job.openids.push_back(follower.openid);
  // Any failure returns the first failure's text, and no remark is applied.
  account::RemarksResult result = account::FetchRemarksAndTags(job);
  if (!result.failures.empty())
    return words("cannot read the followers' remarks: ", "无法读取粉丝备注：") +
           text::GbkToUtf8(result.failures.front().failure.text);
  // Results are matched to followers by position, up to the shorter of the two lists.
  for (std::size_t i = 0; i < recipients.followers.size() && i < result.followers.size(); ++i)
    recipients.followers[i].remark = std::move(result.followers[i].remark);
  return std::nullopt;
}

}  // namespace tplpush::push
