// The platform's behaviour in the sandbox: tokens, the follower and
// template calls, template message sending, and the records that tests and
// users read back (accepted messages, received requests, call counters).
#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <fstream>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "tools/sandbox/account.h"

namespace tplpush::sandbox {

// What a call answers: an HTTP status and a UTF-8 JSON body.
struct Reply {
  int status = 200;
  std::string body;
  // Close the connection instead of answering (the call itself took effect).
  bool dropConnection = false;
  // Reset the connection instead of answering (the call took no effect).
  bool resetConnection = false;
  // Wait this long before answering.
  std::chrono::milliseconds holdFor{0};
};

// One received request, as the sandbox shows it under /sandbox/requests.
struct ReceivedRequest {
  std::string method;
  std::string path;   // as sent, before any '?'
  std::string query;  // as sent, after the first '?'
  std::string head;   // request line and header lines exactly as received
  std::vector<std::pair<std::string, std::string>> headers;  // in arrival order
  std::string body;                                          // the first kMaxKeptBodyBytes of the body
  std::size_t bodySize = 0;                                  // the whole body's size
  int status = 0;                                            // the status the sandbox answered with
};

class Platform {
 public:
  static constexpr std::chrono::seconds kTokenLifetime{7200};
  static constexpr std::size_t kFollowersPerPage = 10000;
  static constexpr std::size_t kTagFollowersPerPage = 10000;
  static constexpr std::size_t kMaxBatchOpenids = 100;
  static constexpr std::size_t kMaxKeptRequests = 10000;
  static constexpr std::size_t kMaxKeptMessages = 100000;
  static constexpr std::size_t kMaxKeptBodyBytes = 64 * 1024;

  // `recordPath` (optional) receives one JSON line per accepted message.
  // `checkFieldValues`: a template field's value must fit the field's kind.
  Platform(Account account, std::optional<std::string> recordPath, bool checkFieldValues = true);

  bool RecordFileOpen() const { return !recordPath_ || record_.is_open(); }

  // The platform calls. `callerIp` is the peer address as text.
  Reply GetToken(const std::string& appId, const std::string& secret, const std::string& callerIp);
  Reply StableToken(const std::string& body, const std::string& callerIp);
  Reply FollowerList(const std::string& token, const std::optional<std::string>& nextOpenid);
  Reply FollowerInfo(const std::string& token, const std::string& openid);
  Reply TemplateList(const std::string& token);
  // The account's tags (GET tags/get), the details of up to 100 followers at
  // once (POST user/info/batchget) and the followers of one tag, a page at a
  // time (POST user/tag/get).
  Reply TagList(const std::string& token);
  Reply BatchFollowerInfo(const std::string& token, const std::string& body);
  Reply TagFollowers(const std::string& token, const std::string& body);
  Reply SendTemplateMessage(const std::string& token, const std::string& body);

  // The sandbox's own calls.
  void Record(ReceivedRequest request);
  std::string Stats();
  std::string Messages();
  std::string Requests(const std::optional<std::string>& path);
  void Reset();
  void ExpireTokens();
  // Invalidates the token in force: calls with it answer 40001, and the
  // next token call issues a new one.
  void InvalidateToken();
  // The follower unsubscribes; false when there is no such follower.
  bool Unsubscribe(const std::string& openid);
  // The template is deleted from the account: the template list leaves it
  // out and sends with it answer 40037. False when there is no such template
  // or it is already deleted.
  bool DeleteTemplate(const std::string& templateId);
  // The token in force expires after `sends` more accepted messages; sends
  // with it then get 42001.
  void ExpireTokenAfter(uint64_t sends);
  // After `remaining` more accepted messages, every send gets 45009.
  void SetQuota(uint64_t remaining);
  // Messages to `openid` are accepted and recorded, and then the connection
  // is closed without a reply.
  void DropReplyTo(const std::string& openid);
  // Messages to `openid` are read whole but not acted upon, and the
  // connection is reset (an RST, no reply).
  void ResetConnectionFor(const std::string& openid);
  // Messages to `openid` are accepted and recorded at once; the reply
  // waits `hold`.
  void HoldReplyTo(const std::string& openid, std::chrono::milliseconds hold);

 private:
  using Clock = std::chrono::steady_clock;

  // What Stats() counts, in the order it reports them (kCountNames).
  enum Count : std::size_t {
    kGettokenCalls,
    kStableTokenCalls,
    kTokensIssued,
    kUserGetCalls,
    kUserInfoCalls,
    kTemplateListCalls,
    kTagsGetCalls,
    kBatchgetCalls,
    kTagGetCalls,
    kSendCalls,
    kMessagesAccepted,
    kRequests,
    kCountKinds
  };

  // Checks the credentials and the caller address; nullopt when they pass.
  std::optional<Reply> RefuseCredentials(const std::string& appId, const std::string& secret,
                                         const std::string& callerIp);
  // The token in force (issuing a new one when there is none or when forced).
  Reply CurrentToken(bool forceRefresh);
  bool TokenValid(const std::string& token);
  // A call with a token, counted in `counter`: `answer()` under the lock
  // once the token is valid.
  template <typename Answer>
  Reply TokenCall(uint64_t& counter, const std::string& token, Answer answer);
  // The same for a call that posts a JSON object: `answer(request)` once the
  // body is one too.
  template <typename Answer>
  Reply PostCall(uint64_t& counter, const std::string& token, const std::string& body, Answer answer);
  // What user/info and user/info/batchget tell of follower `index`.
  nlohmann::ordered_json FollowerDetails(std::size_t index) const;

  mutable std::mutex mutex_;
  const Account account_;
  const bool checkFieldValues_;
  std::unordered_map<std::string, std::size_t> followerIndex_;
  std::vector<bool> subscribed_;                               // per follower, in account order
  std::unordered_set<std::string> deletedTemplates_;           // template IDs
  std::unordered_map<std::string, Clock::time_point> tokens_;  // token -> expiry
  std::string currentToken_;
  std::optional<std::string> recordPath_;
  std::ofstream record_;
  int64_t nextMsgId_ = 3000000001;
  std::array<uint64_t, kCountKinds> counters_{};
  // Send controls, cleared by Reset.
  std::string expiringToken_;
  uint64_t sendsBeforeExpiry_ = 0;
  std::unordered_set<std::string> expiredTokens_;  // expired by ExpireTokenAfter
  std::optional<uint64_t> quotaLeft_;
  std::unordered_set<std::string> dropReplyTo_;
  std::unordered_set<std::string> resetFor_;
  std::unordered_map<std::string, std::chrono::milliseconds> holdReplyTo_;
  std::deque<std::string> messages_;
  std::deque<ReceivedRequest> requests_;
};

// An errcode/errmsg reply as the platform words it, errmsg ending in " rid: " and an id.
Reply PlatformError(int errcode, const std::string& errmsg);

}  // namespace tplpush::sandbox
