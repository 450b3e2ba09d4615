#include "push/recipients.h"

#include "account/follower_import.h"
#include "account/follower_remarks.h"
#include "account/platform_reads.h"
#include "account/tag_calls.h"
#include "text/encoding.h"

namespace tplpush::push {

namespace {

void Number(Recipients& recipients, std::vector<Text> openids) {
  recipients.followers.reserve(openids.size());
  for (Text& openid : openids)
    recipients.followers.push_back({.number = recipients.followers.size() + 1, .openid = std::move(openid)});
}

void FromPlatform(Recipients& recipients, const std::optional<account::CallFailure>& failure,
                  const Words& words) {
  if (!failure) return;
  recipients.error =
      words("cannot read the followers: ", "无法读取粉丝列表：") + text::GbkToUtf8(failure->text);
  recipients.platformFailed = true;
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
    case RecipientsKind::kTag: {
      const account::TagList tags = account::FetchTagList(servers.api, servers.caFile, token);
      FromPlatform(recipients, tags.failure, words);
      if (recipients.error) break;
      const Text name = text::Utf8ToGbk(options.to);
      const account::FollowerTag* found = nullptr;
      for (const account::FollowerTag& tag : tags.tags)
        if (tag.name == name) found = &tag;
      if (found == nullptr) {
        recipients.error = words("the account has no tag named ", "账号没有名为此的标签：") + options.to;
        break;
      }
      account::TagFollowers followers =
          account::FetchTagFollowers(servers.api, servers.caFile, token, found->id);
      FromPlatform(recipients, followers.failure, words);
      if (!recipients.error) Number(recipients, std::move(followers.openids));
      break;
    }
    case RecipientsKind::kFile: {
      account::ImportOptions choices;
      if (options.sheet) choices.sheet = text::Utf8ToGbk(*options.sheet);
      if (options.openidColumn) choices.openidColumn = text::Utf8ToGbk(*options.openidColumn);
      account::FollowerFile file = account::ImportFollowerFile(options.to, choices);
      if (file.error) {
        recipients.error = options.to + ": " + text::GbkToUtf8(*file.error);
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
      for (const account::RowProblem& problem : file.problems)
        recipients.warnings.push_back(options.to + ": " +
                                      text::GbkToUtf8(account::DescribeRowProblem(problem)));
      for (const Text& note : account::DescribeFileNotes(file))
        recipients.warnings.push_back(options.to + ": " + text::GbkToUtf8(note));
      recipients.columns = std::move(file.valueColumns);
      for (account::ImportedFollower& follower : file.followers)
        recipients.followers.push_back({.number = recipients.followers.size() + 1,
                                        .openid = std::move(follower.openid),
                                        .values = std::move(follower.values)});
      break;
    }
    case RecipientsKind::kOpenids: {
      std::vector<Text> openids;
      for (const std::string& openid : options.openids) openids.push_back(text::Utf8ToGbk(openid));
      Number(recipients, std::move(openids));
      break;
    }
  }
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
  account::RemarksResult result = account::FetchRemarksAndTags(job);
  if (!result.failures.empty())
    return words("cannot read the followers' remarks: ", "无法读取粉丝备注：") +
           text::GbkToUtf8(result.failures.front().failure.text);
  for (std::size_t i = 0; i < recipients.followers.size() && i < result.followers.size(); ++i)
    recipients.followers[i].remark = std::move(result.followers[i].remark);
  return std::nullopt;
}

}  // namespace tplpush::push
