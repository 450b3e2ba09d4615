// The official account the sandbox plays: credentials, followers and
// message templates, read from a JSON file or generated.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tplpush::sandbox {

struct Follower {
  std::string openid;
  std::string remark;  // UTF-8, may be empty
  std::string language = "zh_CN";
  int64_t subscribeTime = 0;
  std::vector<int> tagIds;
  bool subscribed = true;  // false: the follower has unsubscribed (sends answer 43004)
};

struct Template {
  std::string templateId;
  std::string title;
  std::string primaryIndustry;
  std::string deputyIndustry;
  std::string content;
  std::string example;
};

// A follower tag of the account; how many followers carry it is counted
// from the followers.
struct Tag {
  int id = 0;
  std::string name;  // UTF-8
};

struct Account {
  std::string appId;
  std::string appSecret;
  std::vector<Follower> followers;
  std::vector<Template> templates;
  std::vector<Tag> tags;
  // Caller addresses allowed to ask for tokens; nullopt allows every caller.
  std::optional<std::vector<std::string>> ipWhitelist;
};

inline constexpr const char* kDemoAppId = "wx0123456789abcdef";
inline constexpr const char* kDemoAppSecret = "0123456789abcdef0123456789abcdef";
inline constexpr std::size_t kDemoFollowerCount = 36;
inline constexpr std::size_t kMaxGeneratedFollowers = 500000;

// The demo account with `followers` generated followers (the same openids,
// remarks and tags on every run), the five demo templates and three tags.
Account DemoAccount(std::size_t followers = kDemoFollowerCount);

// Reads an account file (format: AccountFileHelp). On failure returns
// nullopt and says why in `error`.
std::optional<Account> LoadAccountFile(const std::string& path, std::string& error);

// A description of the account file for --help.
const char* AccountFileHelp();

}  // namespace tplpush::sandbox
