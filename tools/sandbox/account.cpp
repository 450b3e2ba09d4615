/*
 * Builds the sandbox account. DemoAccount assembles one from generated followers, the embedded
 * demo templates and the demo tags. LoadAccountFile parses a JSON file and fills each absent part
 * from those same defaults. The Read helpers check the file strictly: unknown keys, wrong types,
 * empty ids and duplicates all throw FileError, which only LoadAccountFile catches and turns into
 * its error text. Generated data depends only on the count, so equal counts give equal followers
 * on every run.
 */
#include "tools/sandbox/account.h"

#include <fstream>
#include <nlohmann/json.hpp>
#include <random>
#include <set>
#include <unordered_set>

#include "tools/sandbox/demo_templates.h"

namespace tplpush::sandbox {
namespace {

using nlohmann::json;

// Followers without a subscribe_time get this plus 3607 seconds per index, whether generated or
// read from a file.
constexpr int64_t kFirstSubscribeTime = 1700000000;

// Remarks of the generated followers, in turn: some empty, some with
// characters outside GBK.
const char* const kRemarks[] = {
    "",     "张伟",        "王芳🎉", "", "李娜 VIP", "Zhao Lei", "陈静（北京）", "", "刘洋 🚀 团购",
    "杨敏", "黄磊-老客户", "周杰",
};

// The demo tags: the platform's own "星标组" (id 2) and two of the account's.
constexpr int kStarTag = 2;
constexpr int kVipTag = 100;
constexpr int kBeijingTag = 101;

// ReadList falls back to these when the file has no "tags".
std::vector<Tag> DemoTags() { return {{kStarTag, "星标组"}, {kVipTag, "VIP客户"}, {kBeijingTag, "北京"}}; }

// Openids shaped like the platform's: "o" and 27 characters of [A-Za-z0-9_-],
// the same sequence on every run.
std::vector<std::string> GeneratedOpenids(std::size_t count) {
  // Exactly 64 characters, so random() % 64 reaches each one with equal weight.
  static const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789_-";
  // A fixed seed gives the same openids on every run. Each openid is the prefix "oSbx" plus 24
  // random characters, 28 in all. A repeat is skipped and drawn again, so the result holds count
  // distinct openids, and none when count is 0.
  std::mt19937_64 random(0x5eed2014);
  std::unordered_set<std::string> seen;
  std::vector<std::string> openids;
  openids.reserve(count);
  while (openids.size() < count) {
    std::string openid = "oSbx";
    while (openid.size() < 28) openid += kAlphabet[random() % 64];
    if (seen.insert(openid).second) openids.push_back(std::move(openid));
  }
  return openids;
}

std::vector<Follower> GeneratedFollowers(std::size_t count) {
  std::vector<std::string> openids = GeneratedOpenids(count);
  std::vector<Follower> followers(count);
  constexpr std::size_t kCycle = std::size(kRemarks);
  for (std::size_t i = 0; i < count; ++i) {
    Follower& f = followers[i];
    f.openid = std::move(openids[i]);
    f.remark = kRemarks[i % kCycle];
    // Remarks cycle through the 12 entries of kRemarks. From the second cycle on, a non-empty
    // remark gets its cycle number, so index 13 gets "张伟 #2" while index 12 stays empty.
    if (!f.remark.empty() && i >= kCycle) f.remark += " #" + std::to_string(i / kCycle + 1);
    f.subscribeTime = kFirstSubscribeTime + static_cast<int64_t>(i) * 3607;
    // Tags follow the index. Index 9 gets 2 (9 % 3 == 0) and 100 (9 % 4 == 1) but not 101 (9 % 5
    // == 4). Index 2 gets only 101 and subscribed at 1700000000 + 7214.
    if (i % 3 == 0) f.tagIds.push_back(kStarTag);
    if (i % 4 == 1) f.tagIds.push_back(kVipTag);
    if (i % 5 == 2) f.tagIds.push_back(kBeijingTag);
  }
  return followers;
}

// Thrown by the readers below with a message naming the place in the file; LoadAccountFile adds
// the path.
struct FileError {
  std::string message;
};

// This also serves as the object check: a follower that is neither a string nor an object, such as
// a number, fails here as "followers[i] must be an object". Unknown keys are errors, so a misspelt
// key is reported rather than ignored.
void CheckKeys(const json& object, const std::set<std::string>& known, const std::string& where) {
  if (!object.is_object()) throw FileError{where + " must be an object"};
  for (const auto& item : object.items()) {
    if (known.count(item.key()) == 0) throw FileError{"unknown key \"" + item.key() + "\" in " + where};
  }
}

// A missing key yields the fallback, or an error when there is none. A key that is present must be
// a string even when a fallback exists.
std::string StringField(const json& object, const char* key, const std::string& where,
                        const std::optional<std::string>& fallback) {
  const auto it = object.find(key);
  if (it == object.end()) {
    if (fallback) return *fallback;
    throw FileError{where + " lacks \"" + key + "\""};
  }
  if (!it->is_string()) throw FileError{"\"" + std::string(key) + "\" in " + where + " must be a string"};
  return it->get<std::string>();
}

// A bare string is taken as the openid, with every other field at its default. The default
// subscribe time uses the generated followers' formula, so the element at index 2 gets 1700000000
// + 7214.
Follower ReadFollower(const json& value, std::size_t index) {
  const std::string where = "followers[" + std::to_string(index) + "]";
  Follower f;
  f.subscribeTime = kFirstSubscribeTime + static_cast<int64_t>(index) * 3607;
  if (value.is_string()) {
    f.openid = value.get<std::string>();
  } else {
    CheckKeys(value, {"openid", "remark", "language", "subscribe_time", "tagid_list", "subscribe"}, where);
    f.openid = StringField(value, "openid", where, std::nullopt);
    f.remark = StringField(value, "remark", where, "");
    f.language = StringField(value, "language", where, "zh_CN");
    if (const auto it = value.find("subscribe_time"); it != value.end()) {
      if (!it->is_number_integer()) throw FileError{"\"subscribe_time\" in " + where + " must be an integer"};
      f.subscribeTime = it->get<int64_t>();
    }
    if (const auto it = value.find("subscribe"); it != value.end()) {
      // Only the integers 0 and 1 pass; true, 2 and "1" are refused.
      if (!it->is_number_integer() || (*it != 0 && *it != 1))
        throw FileError{"\"subscribe\" in " + where + " must be 0 or 1"};
      f.subscribed = *it == 1;
    }
    if (const auto it = value.find("tagid_list"); it != value.end()) {
      if (!it->is_array()) throw FileError{"\"tagid_list\" in " + where + " must be an array"};
      for (const json& tag : *it) {
        if (!tag.is_number_integer()) throw FileError{"\"tagid_list\" in " + where + " must hold integers"};
        f.tagIds.push_back(tag.get<int>());
      }
    }
  }
  // Checked for both forms, so "" as an array element is refused too.
  if (f.openid.empty()) throw FileError{where + " has an empty openid"};
  return f;
}

// template_id and title must be present. title may be empty, but template_id may not.
Template ReadTemplate(const json& value, std::size_t index) {
  const std::string where = "templates[" + std::to_string(index) + "]";
  CheckKeys(value, {"template_id", "title", "primary_industry", "deputy_industry", "content", "example"},
            where);
  Template t;
  t.templateId = StringField(value, "template_id", where, std::nullopt);
  t.title = StringField(value, "title", where, std::nullopt);
  t.primaryIndustry = StringField(value, "primary_industry", where, "");
  t.deputyIndustry = StringField(value, "deputy_industry", where, "");
  t.content = StringField(value, "content", where, "");
  t.example = StringField(value, "example", where, "");
  if (t.templateId.empty()) throw FileError{where + " has an empty template_id"};
  return t;
}

Tag ReadTag(const json& value, std::size_t index) {
  const std::string where = "tags[" + std::to_string(index) + "]";
  CheckKeys(value, {"id", "name"}, where);
  Tag tag;
  const auto id = value.find("id");
  // The id must be an integer. ReadAccount checks later that it is unique.
  if (id == value.end() || !id->is_number_integer()) throw FileError{where + " needs an integer \"id\""};
  tag.id = id->get<int>();
  tag.name = StringField(value, "name", where, std::nullopt);
  return tag;
}

// The items of the array `key` of `root`, each read by `read` with its
// index; `demo()` when `root` has no `key`.
template <typename Item>
std::vector<Item> ReadList(const json& root, const std::string& key, std::vector<Item> (*demo)(),
                           Item (*read)(const json& value, std::size_t index)) {
  // An absent key gives the demo list, while an empty array gives no items at all.
  const auto list = root.find(key);
  if (list == root.end()) return demo();
  if (!list->is_array()) throw FileError{"\"" + key + "\" must be an array"};
  std::vector<Item> items;
  for (std::size_t i = 0; i < list->size(); ++i) items.push_back(read((*list)[i], i));
  return items;
}

// The demo templates (demo_templates.json).
std::vector<Template> DemoTemplates() {
  // Parsed with exceptions enabled and comments allowed. Each template goes through ReadTemplate,
  // as a file's templates would.
  const json templates = json::parse(DemoTemplatesJson(), nullptr, true, /*ignore_comments=*/true);
  std::vector<Template> read;
  for (std::size_t i = 0; i < templates.size(); ++i) read.push_back(ReadTemplate(templates[i], i));
  return read;
}

Account ReadAccount(const json& root) {
  CheckKeys(root, {"appid", "secret", "followers", "templates", "tags", "ip_whitelist"}, "the account");
  Account account;
  // Absent credentials fall back to the demo AppId and AppSecret.
  account.appId = StringField(root, "appid", "the account", kDemoAppId);
  account.appSecret = StringField(root, "secret", "the account", kDemoAppSecret);

  const auto followers = root.find("followers");
  if (followers == root.end()) {
    account.followers = GeneratedFollowers(kDemoFollowerCount);
  } else if (followers->is_number_unsigned()) {
    const auto count = followers->get<uint64_t>();
    if (count > kMaxGeneratedFollowers) throw FileError{"\"followers\" is too large"};
    account.followers = GeneratedFollowers(static_cast<std::size_t>(count));
  } else if (followers->is_array()) {
    // Openids must be unique across the array, and the error names the repeated one.
    std::unordered_set<std::string> seen;
    for (std::size_t i = 0; i < followers->size(); ++i) {
      Follower f = ReadFollower((*followers)[i], i);
      if (!seen.insert(f.openid).second) throw FileError{"openid \"" + f.openid + "\" is listed twice"};
      account.followers.push_back(std::move(f));
    }
  } else {
    throw FileError{"\"followers\" must be an array or a number"};
  }

  account.templates = ReadList(root, "templates", DemoTemplates, ReadTemplate);
  account.tags = ReadList(root, "tags", DemoTags, ReadTag);
  // Tag ids must be unique, whether they came from the file or from DemoTags.
  std::set<int> tagIds;
  for (const Tag& tag : account.tags) {
    if (!tagIds.insert(tag.id).second)
      throw FileError{"tag id " + std::to_string(tag.id) + " is listed twice"};
  }

  // When the key is absent, ipWhitelist stays empty, which the help text describes as allowing
  // every caller. When present, even as [], it is engaged and holds exactly the listed strings,
  // which are not checked as addresses.
  if (const auto whitelist = root.find("ip_whitelist"); whitelist != root.end()) {
    if (!whitelist->is_array()) throw FileError{"\"ip_whitelist\" must be an array"};
    account.ipWhitelist.emplace();
    for (const json& ip : *whitelist) {
      if (!ip.is_string()) throw FileError{"\"ip_whitelist\" must hold strings"};
      account.ipWhitelist->push_back(ip.get<std::string>());
    }
  }
  return account;
}

}  // namespace

// Uses the same defaults a file without optional keys gets, but with `followers` generated
// followers and no whitelist.
Account DemoAccount(std::size_t followers) {
  Account account;
  account.appId = kDemoAppId;
  account.appSecret = kDemoAppSecret;
  account.followers = GeneratedFollowers(followers);
  account.templates = DemoTemplates();
  account.tags = DemoTags();
  return account;
}

// Three failures become an error string: a file that cannot be opened; text the parser rejects,
// which yields a discarded value because exceptions are off; and a FileError from ReadAccount,
// prefixed with the path.
std::optional<Account> LoadAccountFile(const std::string& path, std::string& error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    error = "cannot open " + path;
    return std::nullopt;
  }
  const json root = json::parse(in, nullptr, false, /*ignore_comments=*/true);
  if (root.is_discarded()) {
    error = path + " is not valid JSON (UTF-8)";
    return std::nullopt;
  }
  try {
    return ReadAccount(root);
  } catch (const FileError& e) {
    error = path + ": " + e.message;
    return std::nullopt;
  }
}

// A raw string literal, so the returned pointer stays valid for the whole run. The tag defaults it
// lists are those of DemoTags.
const char* AccountFileHelp() {
  return R"(Account file (--account FILE): a UTF-8 JSON object; // comments are allowed.
  "appid"        string, the AppId (default wx0123456789abcdef)
  "secret"       string, the AppSecret (default 0123456789abcdef0123456789abcdef)
  "followers"    either a number N (N generated followers) or an array whose
                 elements are an openid string or an object:
                   {"openid": "o...", "remark": "...", "language": "zh_CN",
                    "subscribe_time": 1700000000, "tagid_list": [2],
                    "subscribe": 0}  (0: unsubscribed, sends answer 43004)
                 only "openid" is required; default: 36 generated followers
  "templates"    array of {"template_id": "...", "title": "...",
                   "primary_industry": "...", "deputy_industry": "...",
                   "content": "...", "example": "..."}
                 only "template_id" and "title" are required;
                 default: the five demo templates (three whose fields are
                 first, keyword1..4 and remark, two with fields named by
                 kind and number); [] gives none. A message must fill
                 exactly the fields "{{KEY.DATA}}" of the template's
                 content (else 47003); the first kind may also carry the
                 other skeleton fields
  "tags"         array of {"id": 100, "name": "..."}, the account's tags
                 (followers name theirs in "tagid_list"); default: the
                 three demo tags 2 "星标组", 100 "VIP客户", 101 "北京"
  "ip_whitelist" optional array of caller addresses ("127.0.0.1") allowed to
                 ask for tokens; without it every caller is allowed
Example:
  {"appid": "wx1111222233334444", "secret": "00112233445566778899aabbccddeeff",
   "followers": [{"openid": "oAbc", "remark": "张三🎉"}, "oDef"],
   "templates": [{"template_id": "T1", "title": "购买成功通知"}]}
)";
}

}  // namespace tplpush::sandbox
