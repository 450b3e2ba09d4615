#include "account/push_engine.h"

#include <curl/curl.h>

#include <algorithm>
#include <deque>
#include <memory>
#include <optional>

#include "account/endpoints.h"
#include "account/failure_text.h"
#include "account/send_reply.h"
#include "http/curl_handles.h"
#include "http/request_setup.h"
#include "http/tls_trust.h"

namespace tplpush::account {
namespace {

using Clock = std::chrono::steady_clock;

constexpr long kQuotaUsedUp = 45009;
// How often keepGoing is asked while replies are awaited.
constexpr std::chrono::milliseconds kAskEvery{15};
constexpr std::chrono::milliseconds kConnectTimeout{15'000};

// One connection's worth of sending: an easy handle kept for the whole push
// (so its connection stays open between messages) and the message it carries.
struct Slot {
  http::CurlEasy easy;
  std::size_t index = 0;  // of the recipient
  bool resend = false;
  Text token;
  std::string url;
  std::string body;
  std::string reply;
  int requestsMade = 0;
};

std::size_t OnReplyBytes(char* data, std::size_t size, std::size_t count, void* slot) {
  static_cast<Slot*>(slot)->reply.append(data, size * count);
  return size * count;
}

// libcurl sends a request again on a fresh connection when a kept one closes
// before any answer. The platform may have taken the message by then, so a
// second request of the same transfer is refused.
int OnRequestAboutToGo(void* slot, char*, char*, int, int) {
  return ++static_cast<Slot*>(slot)->requestsMade == 1 ? CURL_PREREQFUNC_OK : CURL_PREREQFUNC_ABORT;
}

class PushRun {
 public:
  PushRun(const PushJob& job, const RecipientMessage& message, const PushEvents& events)
      : job_(job),
        message_(message),
        events_(events),
        token_(job.token),
        results_(job.recipients.size()),
        awaitingResend_(job.recipients.size(), false) {}

  PushResult Run();
  PushResult Fail();

 private:
  bool SetUp();
  bool SetUpSlot(Slot& slot);
  void StartWhatFits();
  void Start(Slot& slot, std::size_t index, bool resend);
  bool Finish(CURLMsg* message);
  void Settle(Slot& slot, CURLcode code);
  void TokenRefused(Slot& slot, PushOutcome outcome);
  void Stop(PushStop why, const PushOutcome* outcome = nullptr);
  void ReportReady(bool all);
  bool AskKeepGoing();

  const PushJob& job_;
  const RecipientMessage& message_;
  const PushEvents& events_;
  Text token_;
  PushStop stop_ = PushStop::kNone;
  PushOutcome stopOutcome_;

  http::CurlMulti multi_;
  http::CurlHeaderList headers_;
  std::vector<std::unique_ptr<Slot>> slots_;
  std::vector<Slot*> idle_;
  std::size_t inFlight_ = 0;
  std::size_t next_ = 0;
  std::deque<std::size_t> resends_;

  std::vector<std::optional<PushOutcome>> results_;
  std::vector<bool> awaitingResend_;
  std::size_t reportNext_ = 0;
  std::size_t reported_ = 0;
  Clock::time_point lastAsked_{};
};

PushResult PushRun::Fail() { return {.stop = PushStop::kNotStarted, .token = token_}; }

PushResult PushRun::Run() {
  if (!SetUp()) return Fail();
  while (true) {
    StartWhatFits();
    if (inFlight_ == 0) break;
    int running = 0;
    if (curl_multi_perform(multi_.get(), &running) != CURLM_OK) break;
    bool settled = false;
    int left = 0;
    while (CURLMsg* done = curl_multi_info_read(multi_.get(), &left)) settled = Finish(done) || settled;
    ReportReady(false);
    if (Clock::now() - lastAsked_ >= kAskEvery && !AskKeepGoing()) Stop(PushStop::kByUser);
    if (!settled && inFlight_ > 0)
      curl_multi_poll(multi_.get(), nullptr, 0, static_cast<int>(kAskEvery.count()), nullptr);
  }
  // A failed multi handle leaves transfers unfinished: no reply for them.
  for (auto& slot : slots_) {
    if (std::find(idle_.begin(), idle_.end(), slot.get()) != idle_.end()) continue;
    curl_multi_remove_handle(multi_.get(), slot->easy.get());
    Settle(*slot, CURLE_FAILED_INIT);
  }
  ReportReady(true);
  return {.stop = stop_, .reported = reported_, .token = token_, .stopOutcome = stopOutcome_};
}

bool PushRun::SetUp() {
  multi_.reset(curl_multi_init());
  if (!multi_) return false;
  const long n = std::clamp(job_.connections, 1, kMaxPushConnections);
  curl_multi_setopt(multi_.get(), CURLMOPT_MAX_HOST_CONNECTIONS, n);
  curl_multi_setopt(multi_.get(), CURLMOPT_MAX_TOTAL_CONNECTIONS, n);
  curl_multi_setopt(multi_.get(), CURLMOPT_MAXCONNECTS, n);
  if (!http::AddHeaderLine(headers_, "Content-Type: application/json; charset=utf-8") ||
      !http::SuppressOwnHeaders(headers_, {"Content-Type"}))
    return false;
  for (long i = 0; i < n; ++i) {
    auto slot = std::make_unique<Slot>();
    if (!SetUpSlot(*slot)) return false;
    idle_.push_back(slot.get());
    slots_.push_back(std::move(slot));
  }
  // Sends go out in list order: the first idle slot is taken first.
  std::reverse(idle_.begin(), idle_.end());
  return true;
}

bool PushRun::SetUpSlot(Slot& slot) {
  slot.easy.reset(curl_easy_init());
  CURL* easy = slot.easy.get();
  if (easy == nullptr) return false;
  bool ok =
      http::ApplyProtocolLimits(easy) == CURLE_OK && http::ApplyRedirects(easy, false) == CURLE_OK &&
      http::ApplyTlsTrust(easy, job_.caFile) == CURLE_OK &&
      curl_easy_setopt(easy, CURLOPT_PROXY, "") == CURLE_OK &&
      curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &OnReplyBytes) == CURLE_OK &&
      curl_easy_setopt(easy, CURLOPT_WRITEDATA, &slot) == CURLE_OK &&
      curl_easy_setopt(easy, CURLOPT_PREREQFUNCTION, &OnRequestAboutToGo) == CURLE_OK &&
      curl_easy_setopt(easy, CURLOPT_PREREQDATA, &slot) == CURLE_OK &&
      curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers_.get()) == CURLE_OK &&
      curl_easy_setopt(easy, CURLOPT_POST, 1L) == CURLE_OK &&
      curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS,
                       static_cast<long>(std::min(kConnectTimeout, job_.deadline).count())) == CURLE_OK &&
      curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, static_cast<long>(job_.deadline.count())) == CURLE_OK;
  curl_easy_setopt(easy, CURLOPT_TCP_NODELAY, 1L);
  return ok;
}

void PushRun::StartWhatFits() {
  while (stop_ == PushStop::kNone && !idle_.empty()) {
    Slot* slot = idle_.back();
    if (!resends_.empty()) {
      const std::size_t index = resends_.front();
      resends_.pop_front();
      idle_.pop_back();
      Start(*slot, index, true);
    } else if (next_ < job_.recipients.size()) {
      idle_.pop_back();
      Start(*slot, next_++, false);
    } else {
      break;
    }
  }
}

void PushRun::Start(Slot& slot, std::size_t index, bool resend) {
  slot.index = index;
  slot.resend = resend;
  slot.reply.clear();
  slot.requestsMade = 0;
  if (slot.token != token_ || slot.url.empty()) {
    slot.token = token_;
    slot.url = SendTemplateMessageUrl(job_.apiBase, token_);
  }
  slot.body = message_.BodyFor(job_.recipients[index].openid);
  CURL* easy = slot.easy.get();
  curl_easy_setopt(easy, CURLOPT_URL, slot.url.c_str());
  curl_easy_setopt(easy, CURLOPT_POSTFIELDS, slot.body.data());
  curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(slot.body.size()));
  if (curl_multi_add_handle(multi_.get(), easy) != CURLM_OK) {
    ++inFlight_;
    Settle(slot, CURLE_FAILED_INIT);
    return;
  }
  ++inFlight_;
}

bool PushRun::Finish(CURLMsg* message) {
  if (message->msg != CURLMSG_DONE) return false;
  Slot* slot = nullptr;
  for (auto& candidate : slots_)
    if (candidate->easy.get() == message->easy_handle) slot = candidate.get();
  if (slot == nullptr) return false;
  const CURLcode code = message->data.result;
  curl_multi_remove_handle(multi_.get(), slot->easy.get());
  Settle(*slot, code);
  return true;
}

void PushRun::Settle(Slot& slot, CURLcode code) {
  --inFlight_;
  idle_.push_back(&slot);
  const PushRecipient& recipient = job_.recipients[slot.index];
  PushOutcome outcome{.row = recipient.row, .openid = recipient.openid};
  std::optional<SendReply> reply;
  if (code == CURLE_OK) reply = ReadSendReply(slot.reply);
  if (!reply) {
    if (code != CURLE_OK) {
      outcome.errmsg = curl_easy_strerror(code);
    } else {
      long status = 0;
      curl_easy_getinfo(slot.easy.get(), CURLINFO_RESPONSE_CODE, &status);
      outcome.errmsg = "HTTP " + std::to_string(status);
    }
  } else {
    outcome.replied = true;
    outcome.errcode = reply->errcode;
    outcome.errmsg = std::move(reply->errmsg);
    outcome.msgid = std::move(reply->msgid);
  }
  awaitingResend_[slot.index] = false;
  if (outcome.replied && IsTokenRefused(outcome.errcode)) return TokenRefused(slot, std::move(outcome));
  if (outcome.replied && outcome.errcode == kQuotaUsedUp) Stop(PushStop::kQuotaUsedUp, &outcome);
  results_[slot.index] = std::move(outcome);
}

void PushRun::TokenRefused(Slot& slot, PushOutcome outcome) {
  const std::size_t index = slot.index;
  if (slot.resend) {
    // Refused again with a token just handed out: no point asking again.
    Stop(PushStop::kNoNewToken, &outcome);
  } else if (stop_ == PushStop::kNone) {
    if (slot.token == token_) {
      const Text fresh = events_.renewToken ? events_.renewToken(token_) : Text();
      if (fresh.empty() || fresh == token_) {
        Stop(PushStop::kNoNewToken, &outcome);
      } else {
        token_ = fresh;
      }
    }
    if (stop_ == PushStop::kNone) {
      // Kept as the outcome in case the push stops before the resend.
      awaitingResend_[index] = true;
      resends_.push_back(index);
    }
  }
  results_[index] = std::move(outcome);
}

void PushRun::Stop(PushStop why, const PushOutcome* outcome) {
  if (stop_ != PushStop::kNone) return;
  stop_ = why;
  if (outcome != nullptr) stopOutcome_ = *outcome;
}

void PushRun::ReportReady(bool all) {
  const std::size_t n = results_.size();
  while (reportNext_ < n) {
    const bool ready = results_[reportNext_].has_value() && !awaitingResend_[reportNext_];
    if (!ready && !all) return;
    if (results_[reportNext_]) {
      if (events_.outcome) events_.outcome(*results_[reportNext_]);
      ++reported_;
      results_[reportNext_].reset();
    }
    ++reportNext_;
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
