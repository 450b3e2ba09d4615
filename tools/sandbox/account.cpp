#include "tools/sandbox/account.h"

#include <fstream>
#include <initializer_list>
#include <nlohmann/json.hpp>
#include <random>
#include <set>
#include <unordered_set>

namespace tplpush::sandbox {
namespace {

using nlohmann::json;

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

std::vector<Tag> DemoTags() { return {{kStarTag, "星标组"}, {kVipTag, "VIP客户"}, {kBeijingTag, "北京"}}; }

// One labelled field of a demo template: its line of the content
// ("label：{{key.DATA}}") and of the example ("label：value").
struct DemoField {
  const char* label;
  const char* key;
  const char* value;
};

// A demo template of the account's industry. Templates of the platform's
// first rules frame their fields with a "first" and a "remark" line, whose
// example words are `first` and `remark`; those of its later rules have
// neither (null).
Template DemoTemplate(const char* id, const char* title, const char* first,
                      std::initializer_list<DemoField> fields, const char* remark) {
  std::vector<std::string> content;
  std::vector<std::string> example;
  if (first != nullptr) {
    content.emplace_back("{{first.DATA}}");
    example.emplace_back(first);
  }
  for (const DemoField& field : fields) {
    content.push_back(std::string(field.label) + "：{{" + field.key + ".DATA}}");
    example.push_back(std::string(field.label) + "：" + field.value);
  }
  if (remark != nullptr) {
    content.emplace_back("{{remark.DATA}}");
    example.emplace_back(remark);
  }
  const auto lines = [](const std::vector<std::string>& parts) {
    std::string joined;
    for (const std::string& part : parts) joined += (joined.empty() ? "" : "\n") + part;
    return joined;
  };
  return {id, title, "IT科技", "互联网|电子商务", lines(content), lines(example)};
}

std::vector<Template> DemoTemplates() {
  return {
      DemoTemplate("Sbx1QmT5q0x2mBf8rWkR4nJcH7yLpDeZ3aVgUo9iK6s", "购买成功通知", "恭喜你购买成功！",
                   {{"商品名称", "keyword1", "巧克力"},
                    {"商品价格", "keyword2", "39.8元"},
                    {"购买时间", "keyword3", "2014年9月22日"},
                    {"发货时间", "keyword4", "2014年9月22日"}},
                   "欢迎再次购买！"),
      DemoTemplate("Sbx2Lw8cN3vYt6eHq1zRjU5oPa9kXg7dMf2sBn4iC0u", "订单发货提醒", "您的订单已发货",
                   {{"订单编号", "keyword1", "20140922001"},
                    {"快递公司", "keyword2", "顺丰速运"},
                    {"快递单号", "keyword3", "SF1000000001"},
                    {"发货时间", "keyword4", "2014年9月22日"}},
                   "请注意查收"),
      DemoTemplate("Sbx3Hn5rD8kQw2yTb7mVf1xLc4oJe9uGa6sPz3iRt0E", "会员积分变动提醒", "您的积分发生变动",
                   {{"会员账号", "keyword1", "138****0000"},
                    {"变动积分", "keyword2", "+100"},
                    {"当前积分", "keyword3", "1200"},
                    {"变动时间", "keyword4", "2014年9月22日"}},
                   "感谢您的支持"),
      // Templates added under the platform's later rules: fields named by kind
      // and number, no "first" and no "remark".
      DemoTemplate("Sbx4Kp7wE2nRc9yFh3tLq6mXb1uZd8oVj5sGa0iTe4N", "订单支付成功通知", nullptr,
                   {{"订单编号", "character_string1", "20231018001"},
                    {"商品名称", "thing2", "巧克力"},
                    {"支付金额", "amount3", "39.8元"},
                    {"支付时间", "time4", "2023年10月18日 10:30"}},
                   nullptr),
      DemoTemplate("Sbx5Mg2vB7xQn4kWr8dHc1pYt6eLf3jUa9sZo5iRw2C", "预约成功通知", nullptr,
                   {{"预约项目", "thing1", "洗牙"},
                    {"预约时间", "time2", "2023年10月20日 14:00"},
                    {"预约门店", "thing3", "人民路店"},
                    {"联系电话", "phone_number4", "0571-88888888"},
                    {"温馨提示", "thing5", "请提前十分钟到店"}},
                   nullptr),
  };
}

// Openids shaped like the platform's: "o" and 27 characters of [A-Za-z0-9_-],
// the same sequence on every run.
std::vector<std::string> GeneratedOpenids(std::size_t count) {
  static const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789_-";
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
    if (!f.remark.empty() && i >= kCycle) f.remark += " #" + std::to_string(i / kCycle + 1);
    f.subscribeTime = kFirstSubscribeTime + static_cast<int64_t>(i) * 3607;
    if (i % 3 == 0) f.tagIds.push_back(kStarTag);
    if (i % 4 == 1) f.tagIds.push_back(kVipTag);
    if (i % 5 == 2) f.tagIds.push_back(kBeijingTag);
  }
  return followers;
}

struct FileError {
  std::string message;
};

void CheckKeys(const json& object, const std::set<std::string>& known, const std::string& where) {
  if (!object.is_object()) throw FileError{where + " must be an object"};
  for (const auto& item : object.items()) {
    if (known.count(item.key()) == 0) throw FileError{"unknown key \"" + item.key() + "\" in " + where};
  }
}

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
  if (f.openid.empty()) throw FileError{where + " has an empty openid"};
  return f;
}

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
  const auto list = root.find(key);
  if (list == root.end()) return demo();
  if (!list->is_array()) throw FileError{"\"" + key + "\" must be an array"};
  std::vector<Item> items;
  for (std::size_t i = 0; i < list->size(); ++i) items.push_back(read((*list)[i], i));
  return items;
}

Account ReadAccount(const json& root) {
  CheckKeys(root, {"appid", "secret", "followers", "templates", "tags", "ip_whitelist"}, "the account");
  Account account;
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
  std::set<int> tagIds;
  for (const Tag& tag : account.tags) {
    if (!tagIds.insert(tag.id).second)
      throw FileError{"tag id " + std::to_string(tag.id) + " is listed twice"};
  }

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

Account DemoAccount(std::size_t followers) {
  Account account;
  account.appId = kDemoAppId;
  account.appSecret = kDemoAppSecret;
  account.followers = GeneratedFollowers(followers);
  account.templates = DemoTemplates();
  account.tags = DemoTags();
  return account;
}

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
