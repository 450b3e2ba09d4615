#include "account/push_engine.h"

#include <curl/curl.h>

#include <algorithm>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "account/endpoints.h"
#include "account/failure_text.h"
#include "account/json_post_pool.h"
#include "account/send_reply.h"
#include "http/curl_handles.h"

namespace tplpush::account {
namespace {

using Clock = std::chrono::steady_clock;

constexpr long kQuotaUsedUp = 45009;
// How often keepGoing is asked while replies are awaited.
constexpr std::chrono::milliseconds kAskEvery{15};

// One connection's worth of sending: an easy handle kept for the whole push
// (so its connection stays open between messages) and the message it carries.
struct Slot {
  http::CurlEasy easy;
  std::size_t position = 0;  // of the recipient in the job's list
  bool resend = false;
  Text token;
  std::string url;
  std::string body;
  std::string reply;
  // What became of the message's connection: requests begun, sockets opened,
  // and the sockets opened when the first request began.
  int requestsMade = 0;
  int socketsOpened = 0;
  int socketsAtFirstRequest = 0;
};

// libcurl sends a request again on a fresh connection when a kept one closes
// before any answer. The platform may have taken the message by then, so a
// second request of the same transfer is refused.
int OnRequestAboutToGo(void* data, char*, char*, int, int) {
  Slot& slot = *static_cast<Slot*>(data);
  if (++slot.requestsMade > 1) return CURL_PREREQFUNC_ABORT;
  slot.socketsAtFirstRequest = slot.socketsOpened;
  return CURL_PREREQFUNC_OK;
}

// Counts the connections the transfer opens. One opened after the request
// went out is libcurl trying again after the first connection closed.
int OnSocketOpened(void* data, curl_socket_t, curlsocktype purpose) {
  if (purpose == CURLSOCKTYPE_IPCXN) ++static_cast<Slot*>(data)->socketsOpened;
  return CURL_SOCKOPT_OK;
}

// A message that got no reply: not sent when none of it can have reached the
// platform (no connection was ever ready for it, or its request was cut off
// before its body was all out); otherwise it was sent and may have arrived.
PushOutcomeKind Unanswered(const Slot& slot) {
  if (slot.requestsMade == 0) return PushOutcomeKind::kNotSent;
  const bool triedAgain = slot.requestsMade > 1 || slot.socketsOpened > slot.socketsAtFirstRequest;
  if (triedAgain) return PushOutcomeKind::kNoReply;
  curl_off_t uploaded = 0;
  if (curl_easy_getinfo(slot.easy.get(), CURLINFO_SIZE_UPLOAD_T, &uploaded) != CURLE_OK)
    return PushOutcomeKind::kNoReply;
  return uploaded < static_cast<curl_off_t>(slot.body.size()) ? PushOutcomeKind::kNotSent
                                                              : PushOutcomeKind::kNoReply;
}

class PushRun {
 public:
  PushRun(const PushJob& job, const RecipientMessage& message, const PushEvents& events)
      : job_(job), message_(message), events_(events), token_(job.token) {}

  PushResult Run();
  PushResult Fail();

 private:
  bool SetUp();
  bool SetUpSlot(Slot& slot);
  void StartWhatFits();
  void Start(Slot& slot, std::size_t position, bool resend);
  bool Finish(CURLMsg* message);
  void Settle(Slot& slot, CURLcode code, const char* why = nullptr);
  void TokenRefused(Slot& slot, PushOutcome outcome);
  void Report(const PushOutcome& outcome);
  void ShowReported();
  std::string BodyOf(std::size_t position);
  void PrepareNextBody();
  void Stop(PushStop why, const PushOutcome* outcome = nullptr);
  void AbandonInFlight(const char* why);
  bool AskKeepGoing();

  const PushJob& job_;
  const RecipientMessage& message_;
  const PushEvents& events_;
  Text token_;
  PushStop stop_ = PushStop::kNone;
  PushOutcome stopOutcome_;

  JsonPostSlots<Slot> pool_;
  std::size_t inFlight_ = 0;
  std::size_t next_ = 0;
  std::deque<std::size_t> resends_;
  // The messages StartWhatFits is about to start, by position, and their
  // recipients as the sending event gets them.
  std::vector<std::size_t> starting_;
  std::vector<const PushRecipient*> startingRecipients_;
  // Refusals of a token, by position, reported only when the push ends
  // before the message is sent again.
  std::map<std::size_t, PushOutcome> awaitingResend_;

  std::size_t reported_ = 0;
  // Outcomes recorded and not yet shown, in the order they came.
  std::vector<PushOutcome> unshown_;
  // The next recipient's message, composed while a reply is awaited.
  std::optional<std::size_t> preparedFor_;
  std::string prepared_;
  int notSentInARow_ = 0;
  Clock::time_point lastReply_{};
  Clock::time_point lastAsked_{};
};

PushResult PushRun::Fail() { return {.stop = PushStop::kNotStarted, .token = token_}; }

PushResult PushRun::Run() {
  if (!SetUp()) return Fail();
  lastReply_ = Clock::now();
  while (true) {
    StartWhatFits();
    if (inFlight_ == 0) break;
    int running = 0;
    if (curl_multi_perform(pool_.multi.get(), &running) != CURLM_OK) break;
    // What came back before is shown, and the window asked, while the
    // messages just sent are on their way.
    ShowReported();
    if (Clock::now() - lastAsked_ >= kAskEvery && !AskKeepGoing()) Stop(PushStop::kByUser);
    bool settled = false;
    int left = 0;
    while (CURLMsg* done = curl_multi_info_read(pool_.multi.get(), &left)) settled = Finish(done) || settled;
    if (stop_ == PushStop::kUnreachable) {
      AbandonInFlight("stopped: the platform is unreachable");
    } else if (inFlight_ > 0 && Clock::now() - lastReply_ >= job_.silence) {
      PushOutcome silent{.kind = PushOutcomeKind::kNoReply,
                         .errmsg = "no reply for " + std::to_string(job_.silence.count() / 1000) + " s"};
      Stop(PushStop::kUnreachable, &silent);
      AbandonInFlight("stopped: no reply from the platform");
    }
    if (!settled && inFlight_ > 0) {
      PrepareNextBody();
      curl_multi_poll(pool_.multi.get(), nullptr, 0, static_cast<int>(kAskEvery.count()), nullptr);
    }
  }
  // A failed multi handle leaves transfers unfinished: no reply for them.
  AbandonInFlight("the transfer could not go on");
  for (auto& [position, outcome] : awaitingResend_) Report(outcome);
  awaitingResend_.clear();
  ShowReported();
  return {.stop = stop_, .reported = reported_, .token = token_, .stopOutcome = stopOutcome_};
}

bool PushRun::SetUp() {
  const long n = std::clamp(job_.connections, 1, kMaxPushConnections);
  if (!pool_.Open(n, [this](Slot& slot) { return SetUpSlot(slot); })) return false;
  // Sends go out in list order: the first idle slot is taken first.
  std::reverse(pool_.idle.begin(), pool_.idle.end());
  return true;
}

bool PushRun::SetUpSlot(Slot& slot) {
  slot.easy.reset(curl_easy_init());
  CURL* easy = slot.easy.get();
  return SetUpJsonPost(easy, job_.caFile, pool_.headers.get(), job_.deadline, &slot.reply) &&
         curl_easy_setopt(easy, CURLOPT_PREREQFUNCTION, &OnRequestAboutToGo) == CURLE_OK &&
         curl_easy_setopt(easy, CURLOPT_PREREQDATA, &slot) == CURLE_OK &&
         curl_easy_setopt(easy, CURLOPT_SOCKOPTFUNCTION, &OnSocketOpened) == CURLE_OK &&
         curl_easy_setopt(easy, CURLOPT_SOCKOPTDATA, &slot) == CURLE_OK;
}

void PushRun::StartWhatFits() {
  // What the free connections take, in order: resends first.
  starting_.clear();
  std::size_t resends = 0;
  std::size_t next = next_;
  while (stop_ == PushStop::kNone && starting_.size() < pool_.idle.size()) {
    if (resends < resends_.size()) {
      starting_.push_back(resends_[resends++]);
    } else if (next < job_.recipients.size()) {
      starting_.push_back(next++);
    } else {
      break;
    }
  }
  if (starting_.empty()) return;
  if (events_.sending) {
    startingRecipients_.clear();
    for (const std::size_t position : starting_) startingRecipients_.push_back(&job_.recipients[position]);
    events_.sending(startingRecipients_);
  }
  resends_.erase(resends_.begin(), resends_.begin() + static_cast<std::ptrdiff_t>(resends));
  next_ = next;
  // Each one marked goes out, so that none stays marked without an outcome.
  for (std::size_t i = 0; i < starting_.size(); ++i) {
    Slot* slot = pool_.idle.back();
    pool_.idle.pop_back();
    Start(*slot, starting_[i], i < resends);
  }
}

void PushRun::Start(Slot& slot, std::size_t position, bool resend) {
  slot.position = position;
  slot.resend = resend;
  slot.reply.clear();
  slot.requestsMade = 0;
  slot.socketsOpened = 0;
  slot.socketsAtFirstRequest = 0;
  if (slot.token != token_ || slot.url.empty()) {
    slot.token = token_;
    slot.url = SendTemplateMessageUrl(job_.apiBase, token_);
  }
  if (preparedFor_ == position) {
    slot.body.swap(prepared_);
    preparedFor_.reset();
  } else {
    slot.body = BodyOf(position);
  }
  CURL* easy = slot.easy.get();
  curl_easy_setopt(easy, CURLOPT_URL, slot.url.c_str());
  curl_easy_setopt(easy, CURLOPT_POSTFIELDS, slot.body.data());
  curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(slot.body.size()));
  ++inFlight_;
  if (curl_multi_add_handle(pool_.multi.get(), easy) != CURLM_OK) Settle(slot, CURLE_FAILED_INIT);
}

std::string PushRun::BodyOf(std::size_t position) {
  const PushRecipient& recipient = job_.recipients[position];
  if (events_.body) return events_.body(recipient);
  if (position < job_.values.size()) return message_.BodyFor(recipient.openid, job_.values[position]);
  return message_.BodyFor(recipient.openid);
}

// Composes the message that goes out next while the connections wait for
// their replies, so that a freed connection takes it at once.
void PushRun::PrepareNextBody() {
  if (stop_ != PushStop::kNone || !resends_.empty() || next_ >= job_.recipients.size() ||
      preparedFor_ == next_)
    return;
  prepared_ = BodyOf(next_);
  preparedFor_ = next_;
}

bool PushRun::Finish(CURLMsg* message) {
  if (message->msg != CURLMSG_DONE) return false;
  Slot* slot = nullptr;
  for (auto& candidate : pool_.slots)
    if (candidate->easy.get() == message->easy_handle) slot = candidate.get();
  if (slot == nullptr) return false;
  const CURLcode code = message->data.result;
  curl_multi_remove_handle(pool_.multi.get(), slot->easy.get());
  Settle(*slot, code);
  return true;
}

// `why`, when given, says why the transfer was cut short.
void PushRun::Settle(Slot& slot, CURLcode code, const char* why) {
  --inFlight_;
  pool_.idle.push_back(&slot);
  const PushRecipient& recipient = job_.recipients[slot.position];
  PushOutcome outcome{.index = recipient.index, .position = slot.position, .openid = recipient.openid};
  std::optional<SendReply> reply;
  if (code == CURLE_OK) reply = ReadSendReply(slot.reply);
  if (reply) {
    outcome.kind = reply->errcode == 0 ? PushOutcomeKind::kAccepted : PushOutcomeKind::kRefused;
    outcome.errcode = reply->errcode;
    outcome.errmsg = std::move(reply->errmsg);
    outcome.msgid = std::move(reply->msgid);
    lastReply_ = Clock::now();
  } else if (code == CURLE_OK) {
    // An answer that is not the platform's (a gateway's error page, say).
    long status = 0;
    curl_easy_getinfo(slot.easy.get(), CURLINFO_RESPONSE_CODE, &status);
    outcome.kind = PushOutcomeKind::kNoReply;
    outcome.errmsg = "HTTP " + std::to_string(status);
  } else {
    outcome.kind = Unanswered(slot);
    if (why != nullptr) {
      outcome.errmsg = why;
    } else if (slot.requestsMade > 1 || slot.socketsOpened > slot.socketsAtFirstRequest) {
      // libcurl's own reason would be its second try's (say, that it could
      // not connect), not what became of the message.
      outcome.errmsg = "the connection closed before any reply";
    } else {
      outcome.errmsg = curl_easy_strerror(code);
    }
  }
  awaitingResend_.erase(slot.position);
  if (outcome.Replied() && IsTokenRefused(outcome.errcode)) return TokenRefused(slot, std::move(outcome));
  if (outcome.Replied() && outcome.errcode == kQuotaUsedUp) Stop(PushStop::kQuotaUsedUp, &outcome);
  Report(outcome);
}

void PushRun::TokenRefused(Slot& slot, PushOutcome outcome) {
  const std::size_t position = slot.position;
  if (slot.resend) {
    // Refused again with a token just handed out: no point asking again.
    Stop(PushStop::kNoNewToken, &outcome);
  } else if (stop_ == PushStop::kNone) {
    if (slot.token == token_) {
      const Text fresh = events_.renewToken ? events_.renewToken(token_) : Text();
      // Asking took its time: the platform's silence counts from here.
      lastReply_ = Clock::now();
      if (fresh.empty() || fresh == token_) {
        Stop(PushStop::kNoNewToken, &outcome);
      } else {
        token_ = fresh;
      }
    }
    if (stop_ == PushStop::kNone) {
      // Kept as the outcome in case the push stops before the resend.
      awaitingResend_.emplace(position, std::move(outcome));
      resends_.push_back(position);
      return;
    }
  }
  Report(outcome);
}

void PushRun::Report(const PushOutcome& outcome) {
  if (outcome.kind == PushOutcomeKind::kNotSent) {
    if (++notSentInARow_ >= std::max(job_.notSentInARow, 1)) Stop(PushStop::kUnreachable, &outcome);
  } else {
    notSentInARow_ = 0;
  }
  ++reported_;
  if (events_.recorded) events_.recorded(outcome);
  if (events_.outcome) unshown_.push_back(outcome);
}

void PushRun::ShowReported() {
  for (const PushOutcome& outcome : unshown_) events_.outcome(outcome);
  unshown_.clear();
}

void PushRun::Stop(PushStop why, const PushOutcome* outcome) {
  if (stop_ != PushStop::kNone) return;
  stop_ = why;
  if (outcome != nullptr) stopOutcome_ = *outcome;
}

// Ends every transfer still running, each with what can be said of it.
void PushRun::AbandonInFlight(const char* why) {
  for (auto& slot : pool_.slots) {
    if (inFlight_ == 0) return;
    if (pool_.IsIdle(*slot)) continue;
    curl_multi_remove_handle(pool_.multi.get(), slot->easy.get());
    Settle(*slot, CURLE_ABORTED_BY_CALLBACK, why);
  }
}

bool PushRun::AskKeepGoing() {
  lastAsked_ = Clock::now();
  return !events_.keepGoing || events_.keepGoing();
}

}  // namespace

PushResult RunPush(const PushJob& job, const RecipientMessage& message, const PushEvents& events) {
  // libcurl's global state outlives every handle of the run.
  struct CurlGlobal {
    const bool ready = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    ~CurlGlobal() {
      if (ready) curl_global_cleanup();
    }
  } global;
  PushRun run(job, message, events);
  return global.ready ? run.Run() : run.Fail();
}

}  // namespace tplpush::account
