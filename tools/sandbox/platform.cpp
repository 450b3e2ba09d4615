/*
 * Simulates the platform's HTTP API in memory for one account: tokens, follower and tag queries,
 * template listing and template sends, plus the sandbox's own controls and logs. Each public
 * method holds mutex_ for its whole run, so calls from server threads see one consistent state.
 * TokenCall and PostCall wrap the token-protected calls: they count the call, check the token and,
 * for POSTs, parse the body before the answer runs. Every platform answer, error or not, is an
 * HTTP 200 whose JSON carries the outcome. The send controls only change what SendTemplateMessage
 * returns or flags on its Reply.
 */
#include "tools/sandbox/platform.h"

#include <openssl/rand.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <regex>

#include "rules/field_rules.h"

namespace tplpush::sandbox {
namespace {

using Json = nlohmann::ordered_json;

// Output is compact. Invalid UTF-8 in strings is replaced instead of making dump throw.
std::string Dump(const Json& value) { return value.dump(-1, ' ', false, Json::error_handler_t::replace); }

// The names Stats() gives the counts, in the order of Platform::Count.
constexpr const char* kCountNames[] = {"gettoken_calls", "stable_token_calls", "tokens_issued",
                                       "user_get_calls", "user_info_calls",    "template_list_calls",
                                       "tags_get_calls", "batchget_calls",     "tag_get_calls",
                                       "send_calls",     "messages_accepted",  "requests"};

uint32_t RandomWord() {
  uint32_t word = 0;
  // When RAND_bytes fails a fixed word is used; in this file the word feeds only request ids.
  if (RAND_bytes(reinterpret_cast<unsigned char*>(&word), sizeof word) != 1) word = 0x5eed5eed;
  return word;
}

// Request ids as the platform appends them to errmsg: time and two random words in hex.
std::string RequestId() {
  // "%08x-%08x-%08x" makes 26 characters plus the terminator, which fits the 32-byte buffer.
  char id[32];
  std::snprintf(id, sizeof id, "%08x-%08x-%08x", static_cast<unsigned>(std::time(nullptr)), RandomWord(),
                RandomWord());
  return id;
}

std::string NewToken() {
  static const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789_-";
  unsigned char random[96];
  // Unlike request ids, a token is never built from fallback bytes: a failure throws.
  if (RAND_bytes(random, sizeof random) != 1) throw std::runtime_error("no random bytes for a token");
  std::string token = "76_";
  // The alphabet has 64 letters, and 256 is a multiple of 64, so byte % 64 picks each letter
  // equally often. The token is the prefix plus 96 letters.
  for (unsigned char byte : random) token += kAlphabet[byte % 64];
  return token;
}

std::string UtcNow() {
  const auto now = std::chrono::system_clock::now();
  const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
  // The millisecond part is the epoch count modulo 1000, so a count ending in 123456 gives ".456".
  const auto millis =
      std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
  std::tm utc{};
  gmtime_r(&seconds, &utc);
  char text[80];
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", utc.tm_year + 1900, utc.tm_mon + 1,
                utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec, static_cast<int>(millis));
  return text;
}

// The status is always 200; the platform reports errors in the JSON body.
Reply Ok(const Json& value) { return Reply{200, Dump(value)}; }

Reply InvalidToken() {
  return PlatformError(40001, "invalid credential, access_token is invalid or not latest");
}

// The fields a template's content names, "{{KEY.DATA}}", in order.
std::vector<std::string> FieldKeys(const std::string& content) {
  // Keys must start with a letter. They come in order of first appearance with repeats dropped, so
  // "{{first.DATA}}{{keyword1.DATA}}{{first.DATA}}" gives first, keyword1.
  static const std::regex kPlaceholder(R"(\{\{([A-Za-z][A-Za-z0-9_]*)\.DATA\}\})");
  std::vector<std::string> keys;
  for (auto it = std::sregex_iterator(content.begin(), content.end(), kPlaceholder);
       it != std::sregex_iterator(); ++it) {
    std::string key = (*it)[1].str();
    if (std::find(keys.begin(), keys.end(), key) == keys.end()) keys.push_back(std::move(key));
  }
  return keys;
}

// The fields of templates of the first kind, which such templates have always
// let a message carry whether or not their content names them.
bool IsSkeletonKey(const std::string& key) {
  // regex_match needs the whole key to match: keyword1 to keyword99 pass, keyword0 and keyword100
  // do not.
  static const std::regex kSkeleton("first|remark|keyword[1-9][0-9]?");
  return std::regex_match(key, kSkeleton);
}

// A message must fill every field its template names, each with a text
// value, and no other (47003, naming the field). Templates whose content names
// no field are not checked.
std::optional<Reply> RefuseFields(const Template& t, const Json& message, bool checkValues) {
  const std::vector<std::string> keys = FieldKeys(t.content);
  if (keys.empty()) return std::nullopt;
  const auto data = message.find("data");
  if (data == message.end() || !data->is_object()) {
    return PlatformError(47003, "argument invalid! data is empty");
  }
  // Presence is checked for every key before any extra field or value, so a missing field is
  // reported ahead of an unknown one.
  for (const std::string& key : keys) {
    const auto field = data->find(key);
    if (field == data->end() || !field->is_object() || !field->contains("value") ||
        !(*field)["value"].is_string()) {
      return PlatformError(47003, "argument invalid! data." + key + ".value is empty");
    }
  }
  // When every named key is of the first kind, a message may add more first-kind keys. For content
  // naming first, keyword1 and remark, an extra keyword2 passes. When the content names thing1,
  // any extra key is refused.
  const bool firstKind = std::all_of(keys.begin(), keys.end(), IsSkeletonKey);
  for (const auto& field : data->items()) {
    if (std::find(keys.begin(), keys.end(), field.key()) != keys.end()) continue;
    if (firstKind && IsSkeletonKey(field.key())) continue;
    return PlatformError(47003, "argument invalid! data." + field.key() + ".value invalid");
  }
  // Each value must fit its field's kind (thing: 20 characters, time: a
  // date-time, ...).
  for (const std::string& key : keys) {
    // The key named is the first one, in content order, for which rules::CheckFieldValue gives a
    // true result. Nothing is checked here with checkValues false.
    if (checkValues && rules::CheckFieldValue(key, data->at(key).at("value").get_ref<const std::string&>()))
      return PlatformError(47003, "argument invalid! data." + key + ".value invalid");
  }
  return std::nullopt;
}

}  // namespace

Reply PlatformError(int errcode, const std::string& errmsg) {
  Json reply;
  reply["errcode"] = errcode;
  // Each error gets a fresh request id, so two identical errors still differ in errmsg.
  reply["errmsg"] = errmsg + " rid: " + RequestId();
  return Ok(reply);
}

namespace {

// A reply of one member, `key`.
Reply OkWith(const char* key, Json value) {
  Json reply;
  reply[key] = std::move(value);
  return Ok(reply);
}

// Reads the JSON object a POST carries into `request`; the platform's
// refusal when the body is empty or no JSON object.
std::optional<Reply> RefuseBody(const std::string& body, Json& request) {
  // An empty body (44002) is told apart from a malformed one (47001). Parsing with exceptions off
  // turns bad JSON into a discarded value.
  if (body.empty()) return PlatformError(44002, "empty post data");
  request = Json::parse(body, nullptr, false);
  if (request.is_discarded() || !request.is_object()) return PlatformError(47001, "data format error");
  return std::nullopt;
}

}  // namespace

Platform::Platform(Account account, std::optional<std::string> recordPath, bool checkFieldValues)
    : account_(std::move(account)), checkFieldValues_(checkFieldValues), recordPath_(std::move(recordPath)) {
  // followerIndex_ maps each openid to its position; with duplicate openids the later follower
  // wins. subscribed_ runs parallel to followers and is what Unsubscribe changes. The account's
  // own flag only gives its starting value.
  for (std::size_t i = 0; i < account_.followers.size(); ++i) {
    followerIndex_[account_.followers[i].openid] = i;
    subscribed_.push_back(account_.followers[i].subscribed);
  }
  // The file is opened for appending, so lines from earlier runs stay. Run checks RecordFileOpen
  // before serving.
  if (recordPath_) record_.open(*recordPath_, std::ios::binary | std::ios::app);
}

std::optional<Reply> Platform::RefuseCredentials(const std::string& appId, const std::string& secret,
                                                 const std::string& callerIp) {
  // The checks run in this order, so a wrong AppId hides a wrong secret.
  if (appId != account_.appId) return PlatformError(40013, "invalid appid");
  if (secret != account_.appSecret) return PlatformError(40125, "invalid appsecret");
  if (account_.ipWhitelist) {
    const auto& list = *account_.ipWhitelist;
    if (std::find(list.begin(), list.end(), callerIp) == list.end()) {
      const std::string v6 = callerIp.find(':') == std::string::npos ? "::ffff:" + callerIp : callerIp;
      return PlatformError(40164, "invalid ip " + callerIp + " ipv6 " + v6 + ", not in whitelist");
    }
  }
  return std::nullopt;
}

template <typename Answer>
Reply Platform::TokenCall(uint64_t& counter, const std::string& token, Answer answer) {
  std::lock_guard lock(mutex_);
  // The counter rises even when the token is then refused.
  ++counter;
  if (!TokenValid(token)) return InvalidToken();
  return answer();
}

template <typename Answer>
Reply Platform::PostCall(uint64_t& counter, const std::string& token, const std::string& body,
                         Answer answer) {
  // The token is checked before the body, so a bad token with a bad body answers 40001.
  return TokenCall(counter, token, [&]() -> Reply {
    Json request;
    if (auto refused = RefuseBody(body, request)) return *refused;
    return answer(request);
  });
}

// Callers hold mutex_. Without force, a still-valid current token is handed out again with its
// remaining time rounded up: 7199.2 s left gives expires_in 7200.
Reply Platform::CurrentToken(bool forceRefresh) {
  const auto now = Clock::now();
  if (!forceRefresh) {
    const auto it = tokens_.find(currentToken_);
    if (it != tokens_.end() && it->second > now) {
      const auto left = std::chrono::ceil<std::chrono::seconds>(it->second - now);
      Json reply;
      reply["access_token"] = currentToken_;
      reply["expires_in"] = left.count();
      return Ok(reply);
    }
  }
  // Only expired entries are dropped, so earlier tokens still in force keep working beside the new
  // one.
  std::erase_if(tokens_, [now](const auto& entry) { return entry.second <= now; });
  currentToken_ = NewToken();
  tokens_[currentToken_] = now + kTokenLifetime;
  ++counters_[kTokensIssued];
  Json reply;
  reply["access_token"] = currentToken_;
  reply["expires_in"] = kTokenLifetime.count();
  return Ok(reply);
}

// Expiry is judged against the clock on each call, so an expired entry still in tokens_ is
// refused.
bool Platform::TokenValid(const std::string& token) {
  const auto it = tokens_.find(token);
  return it != tokens_.end() && it->second > Clock::now();
}

Reply Platform::GetToken(const std::string& appId, const std::string& secret, const std::string& callerIp) {
  std::lock_guard lock(mutex_);
  ++counters_[kGettokenCalls];
  if (auto refused = RefuseCredentials(appId, secret, callerIp)) return *refused;
  return CurrentToken(false);
}

Reply Platform::StableToken(const std::string& body, const std::string& callerIp) {
  std::lock_guard lock(mutex_);
  ++counters_[kStableTokenCalls];
  // The body is parsed here without RefuseBody, so an empty body answers 47001, not 44002.
  const Json request = Json::parse(body, nullptr, false);
  if (request.is_discarded() || !request.is_object()) return PlatformError(47001, "data format error");
  const auto text = [&request](const char* key) -> std::optional<std::string> {
    const auto it = request.find(key);
    if (it == request.end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
  };
  // A missing or non-string grant_type yields nullopt, compares unequal and gets 40002.
  if (text("grant_type") != std::optional<std::string>("client_credential")) {
    return PlatformError(40002, "invalid grant_type");
  }
  const std::optional<std::string> appId = text("appid");
  const std::optional<std::string> secret = text("secret");
  if (!appId || appId->empty()) return PlatformError(41002, "appid missing");
  if (!secret || secret->empty()) return PlatformError(41004, "appsecret missing");
  if (auto refused = RefuseCredentials(*appId, *secret, callerIp)) return *refused;
  const auto force = request.find("force_refresh");
  // Only a JSON true forces a new token; "true" as a string or 1 does not.
  return CurrentToken(force != request.end() && force->is_boolean() && force->get<bool>());
}

Reply Platform::FollowerList(const std::string& token, const std::optional<std::string>& nextOpenid) {
  return TokenCall(counters_[kUserGetCalls], token, [&]() -> Reply {
    std::size_t start = 0;
    if (nextOpenid && !nextOpenid->empty()) {
      const auto it = followerIndex_.find(*nextOpenid);
      if (it == followerIndex_.end()) return PlatformError(40003, "invalid openid");
      start = it->second + 1;
    }
    const auto& followers = account_.followers;
    // start is at most followers.size(), so the subtraction cannot wrap. Unsubscribed followers
    // are still listed here, unlike in TagFollowers.
    const std::size_t count = std::min(kFollowersPerPage, followers.size() - start);
    Json reply;
    reply["total"] = followers.size();
    reply["count"] = count;
    if (count > 0) {
      Json openids = Json::array();
      for (std::size_t i = start; i < start + count; ++i) openids.push_back(followers[i].openid);
      reply["data"]["openid"] = std::move(openids);
      // next_openid is the last openid of this page. The call after the final page gets count 0
      // and next_openid "". With no followers at all, next_openid is left out.
      reply["next_openid"] = followers[start + count - 1].openid;
    } else if (!followers.empty()) {
      reply["next_openid"] = "";
    }
    return Ok(reply);
  });
}

Reply Platform::FollowerInfo(const std::string& token, const std::string& openid) {
  return TokenCall(counters_[kUserInfoCalls], token, [&]() -> Reply {
    const auto it = followerIndex_.find(openid);
    if (it == followerIndex_.end()) return PlatformError(40003, "invalid openid");
    return Ok(FollowerDetails(it->second));
  });
}

nlohmann::ordered_json Platform::FollowerDetails(std::size_t index) const {
  const Follower& f = account_.followers[index];
  Json reply;
  if (!subscribed_[index]) {
    // The platform tells no more than this about a follower who has left.
    reply["subscribe"] = 0;
    reply["openid"] = f.openid;
    return reply;
  }
  reply["subscribe"] = 1;
  reply["openid"] = f.openid;
  reply["language"] = f.language;
  reply["subscribe_time"] = f.subscribeTime;
  reply["remark"] = f.remark;
  // groupid is the follower's first tag, or 0 when the follower has none.
  reply["groupid"] = f.tagIds.empty() ? 0 : f.tagIds.front();
  reply["tagid_list"] = f.tagIds;
  reply["subscribe_scene"] = "ADD_SCENE_QR_CODE";
  reply["qr_scene"] = 0;
  reply["qr_scene_str"] = "";
  return reply;
}

Reply Platform::TagList(const std::string& token) {
  return TokenCall(counters_[kTagsGetCalls], token, [&]() -> Reply {
    Json tags = Json::array();
    for (const Tag& tag : account_.tags) {
      std::size_t count = 0;
      for (std::size_t i = 0; i < account_.followers.size(); ++i) {
        const auto& ids = account_.followers[i].tagIds;
        // Only followers still subscribed are counted, so Unsubscribe lowers the counts.
        if (subscribed_[i] && std::find(ids.begin(), ids.end(), tag.id) != ids.end()) ++count;
      }
      Json item;
      item["id"] = tag.id;
      item["name"] = tag.name;
      item["count"] = count;
      tags.push_back(std::move(item));
    }
    return OkWith("tags", std::move(tags));
  });
}

Reply Platform::BatchFollowerInfo(const std::string& token, const std::string& body) {
  return PostCall(counters_[kBatchgetCalls], token, body, [&](const Json& request) -> Reply {
    const auto list = request.find("user_list");
    if (list == request.end() || !list->is_array()) return PlatformError(47001, "data format error");
    // The size is checked before any entry, and one malformed or unknown entry fails the whole
    // batch. Unsubscribed followers come back with subscribe 0.
    if (list->empty() || list->size() > kMaxBatchOpenids)
      return PlatformError(40032, "invalid openid list size");
    Json infos = Json::array();
    for (const Json& user : *list) {
      const auto openid = user.is_object() ? user.find("openid") : user.end();
      if (openid == user.end() || !openid->is_string()) return PlatformError(47001, "data format error");
      const auto it = followerIndex_.find(openid->get<std::string>());
      if (it == followerIndex_.end()) return PlatformError(40003, "invalid openid");
      infos.push_back(FollowerDetails(it->second));
    }
    return OkWith("user_info_list", std::move(infos));
  });
}

Reply Platform::TagFollowers(const std::string& token, const std::string& body) {
  return PostCall(counters_[kTagGetCalls], token, body, [&](const Json& request) -> Reply {
    const auto tagId = request.find("tagid");
    // A non-integer tagid and an unknown one both answer 45159.
    if (tagId == request.end() || !tagId->is_number_integer()) return PlatformError(45159, "invalid tag id");
    const int id = tagId->get<int>();
    if (std::none_of(account_.tags.begin(), account_.tags.end(), [id](const Tag& t) { return t.id == id; }))
      return PlatformError(45159, "invalid tag id");
    std::size_t start = 0;
    const auto next = request.find("next_openid");
    if (next != request.end()) {
      // An absent or empty next_openid starts from the first follower; a present one must be a
      // string.
      if (!next->is_string()) return PlatformError(47001, "data format error");
      if (!next->get_ref<const std::string&>().empty()) {
        const auto it = followerIndex_.find(next->get<std::string>());
        if (it == followerIndex_.end()) return PlatformError(40003, "invalid openid");
        start = it->second + 1;
      }
    }
    const auto& followers = account_.followers;
    Json openids = Json::array();
    std::string last;
    // Unsubscribed and untagged followers are skipped, and the page ends after
    // kTagFollowersPerPage matches. next_openid is the last match, or "" when none were found.
    for (std::size_t i = start; i < followers.size() && openids.size() < kTagFollowersPerPage; ++i) {
      const auto& ids = followers[i].tagIds;
      if (!subscribed_[i] || std::find(ids.begin(), ids.end(), id) == ids.end()) continue;
      openids.push_back(followers[i].openid);
      last = followers[i].openid;
    }
    Json reply;
    reply["count"] = openids.size();
    if (!openids.empty()) reply["data"]["openid"] = std::move(openids);
    reply["next_openid"] = last;
    return Ok(reply);
  });
}

Reply Platform::TemplateList(const std::string& token) {
  return TokenCall(counters_[kTemplateListCalls], token, [&]() -> Reply {
    Json list = Json::array();
    for (const Template& t : account_.templates) {
      // Deleted templates stay in the account, and Reset does not bring them back.
      if (deletedTemplates_.count(t.templateId) != 0) continue;
      Json item;
      item["template_id"] = t.templateId;
      item["title"] = t.title;
      item["primary_industry"] = t.primaryIndustry;
      item["deputy_industry"] = t.deputyIndustry;
      item["content"] = t.content;
      item["example"] = t.example;
      list.push_back(std::move(item));
    }
    return OkWith("template_list", std::move(list));
  });
}

Reply Platform::SendTemplateMessage(const std::string& token, const std::string& body) {
  // This call does not use TokenCall, because a token ended by the countdown must answer 42001
  // before the general validity check gives 40001.
  std::lock_guard lock(mutex_);
  ++counters_[kSendCalls];
  // Only ExpireTokenAfter and the countdown add to expiredTokens_. Tokens cleared by ExpireTokens
  // or InvalidateToken answer 40001.
  if (expiredTokens_.count(token) != 0) return PlatformError(42001, "access_token expired");
  if (!TokenValid(token)) return InvalidToken();
  Json message;
  if (auto refused = RefuseBody(body, message)) return *refused;
  const auto touser = message.find("touser");
  const auto follower = touser != message.end() && touser->is_string()
                            ? followerIndex_.find(touser->get<std::string>())
                            : followerIndex_.end();
  // The reset check comes before the openid check, so a listed openid gets a reset even when it is
  // not a follower.
  if (touser != message.end() && touser->is_string() && resetFor_.count(touser->get<std::string>()) != 0) {
    Reply reset;
    reset.resetConnection = true;
    return reset;
  }
  if (follower == followerIndex_.end()) return PlatformError(40003, "invalid openid");
  // From here the refusals come in this order: 43004, 40037, 47003 from RefuseFields, then 45009.
  // No refused message uses quota or the countdown.
  if (!subscribed_[follower->second]) return PlatformError(43004, "require subscribe");
  const auto templateId = message.find("template_id");
  const auto pickedTemplate =
      templateId == message.end() || !templateId->is_string()
          ? account_.templates.end()
          : std::find_if(account_.templates.begin(), account_.templates.end(),
                         [&](const Template& t) { return t.templateId == templateId->get<std::string>(); });
  if (pickedTemplate == account_.templates.end() || deletedTemplates_.count(pickedTemplate->templateId) != 0)
    return PlatformError(40037, "invalid template_id");
  if (auto refused = RefuseFields(*pickedTemplate, message, checkFieldValues_)) return *refused;
  if (quotaLeft_ && *quotaLeft_ == 0) return PlatformError(45009, "reach max api daily quota limit");

  // With sends=2, the second accepted message still succeeds and ends the token, and the next send
  // with it gets 42001. currentToken_ is cleared, so the next token call issues a new one.
  if (quotaLeft_) --*quotaLeft_;
  if (!expiringToken_.empty() && token == expiringToken_ && --sendsBeforeExpiry_ == 0) {
    tokens_.erase(token);
    expiredTokens_.insert(token);
    expiringToken_.clear();
    currentToken_.clear();
  }
  // Message ids keep rising across Reset.
  const int64_t msgId = nextMsgId_++;
  ++counters_[kMessagesAccepted];
  messages_.push_back(body);
  if (messages_.size() > kMaxKeptMessages) messages_.pop_front();
  if (record_.is_open()) {
    Json line;
    line["time"] = UtcNow();
    line["msgid"] = msgId;
    // touser and templateId are strings here, since a follower and a template were found through
    // them.
    line["openid"] = *touser;
    line["template_id"] = *templateId;
    line["body"] = body;
    record_ << Dump(line) << '\n' << std::flush;
  }
  Json reply;
  reply["errcode"] = 0;
  reply["errmsg"] = "ok";
  reply["msgid"] = msgId;
  Reply answer = Ok(reply);
  // These flags only mark the Reply; the message has already been counted, kept and recorded.
  answer.dropConnection = dropReplyTo_.count(touser->get<std::string>()) != 0;
  if (const auto hold = holdReplyTo_.find(touser->get<std::string>()); hold != holdReplyTo_.end())
    answer.holdFor = hold->second;
  return answer;
}

void Platform::Record(ReceivedRequest request) {
  std::lock_guard lock(mutex_);
  ++counters_[kRequests];
  // bodySize keeps the size as received; only the kept copy is cut to kMaxKeptBodyBytes.
  request.bodySize = request.body.size();
  if (request.body.size() > kMaxKeptBodyBytes) request.body.resize(kMaxKeptBodyBytes);
  requests_.push_back(std::move(request));
  if (requests_.size() > kMaxKeptRequests) requests_.pop_front();
}

std::string Platform::Stats() {
  std::lock_guard lock(mutex_);
  Json stats;
  // Only the count is checked; the names must also follow the order of Platform::Count.
  static_assert(std::size(kCountNames) == kCountKinds);
  for (std::size_t i = 0; i < kCountKinds; ++i) stats[kCountNames[i]] = counters_[i];
  return Dump(stats);
}

std::string Platform::Messages() {
  std::lock_guard lock(mutex_);
  Json list = Json::array();
  // Bodies are given back as JSON strings, not parsed.
  for (const std::string& body : messages_) list.push_back(body);
  return Dump(list);
}

std::string Platform::Requests(const std::optional<std::string>& path) {
  std::lock_guard lock(mutex_);
  Json list = Json::array();
  for (const ReceivedRequest& r : requests_) {
    // The path filter is an exact match.
    if (path && r.path != *path) continue;
    Json item;
    item["method"] = r.method;
    item["path"] = r.path;
    item["query"] = r.query;
    Json headers = Json::array();
    for (const auto& [name, value] : r.headers) headers.push_back(Json::array({name, value}));
    item["headers"] = std::move(headers);
    item["head"] = r.head;
    item["body"] = r.body;
    item["body_size"] = r.bodySize;
    item["status"] = r.status;
    list.push_back(std::move(item));
  }
  return Dump(list);
}

void Platform::Reset() {
  std::lock_guard lock(mutex_);
  // Tokens, subscriptions, deleted templates and the message id sequence survive a reset.
  counters_ = {};
  messages_.clear();
  requests_.clear();
  expiringToken_.clear();
  expiredTokens_.clear();
  quotaLeft_.reset();
  dropReplyTo_.clear();
  resetFor_.clear();
  holdReplyTo_.clear();
}

void Platform::InvalidateToken() {
  std::lock_guard lock(mutex_);
  // Other unexpired tokens stay valid. With currentToken_ empty, the next token call issues a new
  // one.
  tokens_.erase(currentToken_);
  currentToken_.clear();
}

bool Platform::Unsubscribe(const std::string& openid) {
  std::lock_guard lock(mutex_);
  const auto it = followerIndex_.find(openid);
  // An unknown openid gives false; repeating the call for the same follower gives true again.
  if (it == followerIndex_.end()) return false;
  subscribed_[it->second] = false;
  return true;
}

bool Platform::DeleteTemplate(const std::string& templateId) {
  std::lock_guard lock(mutex_);
  const bool known = std::any_of(account_.templates.begin(), account_.templates.end(),
                                 [&](const Template& t) { return t.templateId == templateId; });
  // False both for an unknown template and for one already deleted.
  return known && deletedTemplates_.insert(templateId).second;
}

void Platform::ExpireTokens() {
  std::lock_guard lock(mutex_);
  // These tokens are not added to expiredTokens_, so sends with them answer 40001, not 42001.
  tokens_.clear();
  currentToken_.clear();
}

void Platform::ExpireTokenAfter(uint64_t sends) {
  std::lock_guard lock(mutex_);
  // Without a valid current token nothing happens. With sends 0 the token ends at once, and later
  // sends with it answer 42001. Otherwise a new countdown replaces any earlier one.
  if (!TokenValid(currentToken_)) return;
  if (sends == 0) {
    tokens_.erase(currentToken_);
    expiredTokens_.insert(currentToken_);
    currentToken_.clear();
    return;
  }
  expiringToken_ = currentToken_;
  sendsBeforeExpiry_ = sends;
}

void Platform::SetQuota(uint64_t remaining) {
  std::lock_guard lock(mutex_);
  // A remaining of 0 makes every send answer 45009 at once; Reset lifts the limit.
  quotaLeft_ = remaining;
}

void Platform::DropReplyTo(const std::string& openid) {
  std::lock_guard lock(mutex_);
  // Each openid added here stays until Reset and need not be a known follower.
  dropReplyTo_.insert(openid);
}

void Platform::ResetConnectionFor(const std::string& openid) {
  std::lock_guard lock(mutex_);
  resetFor_.insert(openid);
}

void Platform::HoldReplyTo(const std::string& openid, std::chrono::milliseconds hold) {
  std::lock_guard lock(mutex_);
  // A later hold for the same openid replaces the earlier duration.
  holdReplyTo_[openid] = hold;
}

}  // namespace tplpush::sandbox
