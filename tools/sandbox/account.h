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

struct Account {
  std::string appId;
  std::string appSecret;
  std::vector<Follower> followers;
  std::vector<Template> templates;
  // Caller addresses allowed to ask for tokens; nullopt allows every caller.
  std::optional<std::vector<std::string>> ipWhitelist;
};

inline constexpr const char* kDemoAppId = "wx0123456789abcdef";
inline constexpr const char* kDemoAppSecret = "0123456789abcdef0123456789abcdef";
inline constexpr std::size_t kDemoFollowerCount = 36;
inline constexpr std::size_t kMaxGeneratedFollowers = 500000;

// The demo account with `followers` generated followers (the same openids
// and remarks on every run) and the five demo templates.
Account DemoAccount(std::size_t followers = kDemoFollowerCount);

// Reads an account file (format: AccountFileHelp). On failure returns
// nullopt and says why in `error`.
std::optional<Account> LoadAccountFile(const std::string& path, std::string& error);

// A description of the account file for --help.
const char* AccountFileHelp();

}  // namespace tplpush::sandbox
