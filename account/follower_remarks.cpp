#include "account/follower_remarks.h"

#include <curl/curl.h>

#include <algorithm>
#include <memory>
#include <nlohmann/json.hpp>

#include "account/failure_text.h"
#include "account/platform_call.h"
#include "account/recipient_message.h"
#include "account/tag_calls.h"
#include "http/curl_handles.h"
#include "http/request_setup.h"
#include "http/tls_trust.h"
#include "http/transfer.h"
#include "text/encoding.h"
#include "text/literal.h"

namespace tplpush::account {
namespace {

using Clock = std::chrono::steady_clock;

constexpr std::chrono::milliseconds kAskEvery{15};
constexpr std::chrono::milliseconds kConnectTimeout{15'000};

bool IsAscii(std::string_view s) {
  return std::all_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// UTF-8 from the platform to program text; ASCII is the same in both.
Text ToProgramText(const std::string& utf8) { return IsAscii(utf8) ? utf8 : text::Utf8ToGbk(utf8); }

struct Slot {
  http::CurlEasy easy;
  std::size_t batch = 0;
  std::string body;
  std::string reply;
};

std::size_t OnReplyBytes(char* data, std::size_t size, std::size_t count, void* slot) {
  static_cast<Slot*>(slot)->reply.append(data, size * count);
  return size * count;
}

class RemarksRun {
 public:
  RemarksRun(const RemarksJob& job, const RemarksEvents& events)
      : job_(job),
        events_(events),
        url_(BatchFollowerInfoUrl(job.apiBase, job.token)),
        batches_((job.openids.size() + kOpenidsPerBatch - 1) / kOpenidsPerBatch) {
    result_.followers.resize(job.openids.size());
  }

  RemarksResult Run();

 private:
  bool SetUp();
  void Start(Slot& slot, std::size_t batch);
  void Settle(Slot& slot, CURLcode code);
  void Fail(std::size_t batch, CallFailure failure);
  std::span<const Text> OpenidsOf(std::size_t batch) const {
    const std::size_t first = batch * kOpenidsPerBatch;
    return std::span<const Text>(job_.openids)
        .subspan(first, std::min(kOpenidsPerBatch, job_.openids.size() - first));
  }

  const RemarksJob& job_;
  const RemarksEvents& events_;
  const Text url_;
  const std::size_t batches_;
  RemarksResult result_;
  std::optional<CallFailure> tokenRefused_;
  http::CurlMulti multi_;
  http::CurlHeaderList headers_;
  std::vector<std::unique_ptr<Slot>> slots_;
  std::vector<Slot*> idle_;
  std::size_t next_ = 0;
  std::size_t inFlight_ = 0;
  std::size_t done_ = 0;
};

bool RemarksRun::SetUp() {
  multi_.reset(curl_multi_init());
  if (!multi_) return false;
  const long n = std::clamp(job_.connections, 1, kMaxRemarkConnections);
  curl_multi_setopt(multi_.get(), CURLMOPT_MAX_HOST_CONNECTIONS, n);
  curl_multi_setopt(multi_.get(), CURLMOPT_MAX_TOTAL_CONNECTIONS, n);
  curl_multi_setopt(multi_.get(), CURLMOPT_MAXCONNECTS, n);
  if (!http::AddHeaderLine(headers_, "Content-Type: application/json; charset=utf-8") ||
      !http::SuppressOwnHeaders(headers_, {"Content-Type"}))
    return false;
  for (long i = 0; i < n; ++i) {
    auto slot = std::make_unique<Slot>();
    slot->easy.reset(curl_easy_init());
    CURL* easy = slot->easy.get();
    if (easy == nullptr) return false;
    const bool ok =
        http::ApplyProtocolLimits(easy) == CURLE_OK && http::ApplyRedirects(easy, false) == CURLE_OK &&
        http::ApplyTlsTrust(easy, job_.caFile) == CURLE_OK &&
        curl_easy_setopt(easy, CURLOPT_PROXY, "") == CURLE_OK &&
        curl_easy_setopt(easy, CURLOPT_URL, url_.c_str()) == CURLE_OK &&
        curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &OnReplyBytes) == CURLE_OK &&
        curl_easy_setopt(easy, CURLOPT_WRITEDATA, slot.get()) == CURLE_OK &&
        curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers_.get()) == CURLE_OK &&
        curl_easy_setopt(easy, CURLOPT_POST, 1L) == CURLE_OK &&
        curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS,
                         static_cast<long>(std::min(kConnectTimeout, job_.deadline).count())) == CURLE_OK &&
        curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, static_cast<long>(job_.deadline.count())) == CURLE_OK;
    if (!ok) return false;
    curl_easy_setopt(easy, CURLOPT_TCP_NODELAY, 1L);
    idle_.push_back(slot.get());
    slots_.push_back(std::move(slot));
  }
  return true;
}

void RemarksRun::Start(Slot& slot, std::size_t batch) {
  slot.batch = batch;
  slot.reply.clear();
  slot.body = BatchInfoBody(OpenidsOf(batch));
  CURL* easy = slot.easy.get();
  curl_easy_setopt(easy, CURLOPT_POSTFIELDS, slot.body.data());
  curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(slot.body.size()));
  ++inFlight_;
  if (curl_multi_add_handle(multi_.get(), easy) != CURLM_OK) Settle(slot, CURLE_FAILED_INIT);
}

void RemarksRun::Fail(std::size_t batch, CallFailure failure) {
  result_.failures.push_back(
      {.first = batch * kOpenidsPerBatch, .count = OpenidsOf(batch).size(), .failure = std::move(failure)});
}

void RemarksRun::Settle(Slot& slot, CURLcode code) {
  --inFlight_;
  idle_.push_back(&slot);
  const std::size_t batch = slot.batch;
  const std::span<const Text> openids = OpenidsOf(batch);
  std::optional<CallFailure> failure;
  if (code != CURLE_OK) {
    failure = CallFailure{.text = DescribeNoReply(url_, FailureOfCode(code), curl_easy_strerror(code))};
  } else {
    long status = 0;
    curl_easy_getinfo(slot.easy.get(), CURLINFO_RESPONSE_CODE, &status);
    failure = ReadBatchInfo(
        url_, slot.reply, openids,
        std::span<FollowerRemark>(result_.followers).subspan(batch * kOpenidsPerBatch, openids.size()));
    if (failure && failure->errcode == 0 && status != 200)
      failure->text = DescribeUnexpectedReply(url_, std::to_string(status));
  }
  if (failure) {
    if (IsTokenRefused(failure->errcode) && !tokenRefused_) tokenRefused_ = *failure;
    Fail(batch, std::move(*failure));
  }
  done_ += openids.size();
  if (events_.progress) events_.progress(done_, job_.openids.size());
}

RemarksResult RemarksRun::Run() {
  if (batches_ == 0) return std::move(result_);
  if (!SetUp()) {
    for (std::size_t b = 0; b < batches_; ++b)
      Fail(b, CallFailure{.text = DescribeNoReply(url_, http::RequestFailure::kSetup)});
    return std::move(result_);
  }
  Clock::time_point lastAsked = Clock::now();
  bool stop = false;
  for (;;) {
    while (!stop && !tokenRefused_ && next_ < batches_ && !idle_.empty()) {
      Slot* slot = idle_.back();
      idle_.pop_back();
      Start(*slot, next_++);
    }
    if (inFlight_ == 0) break;
    int running = 0;
    if (curl_multi_perform(multi_.get(), &running) != CURLM_OK) break;
    bool settled = false;
    int left = 0;
    while (CURLMsg* msg = curl_multi_info_read(multi_.get(), &left)) {
      if (msg->msg != CURLMSG_DONE) continue;
      for (auto& slot : slots_) {
        if (slot->easy.get() != msg->easy_handle) continue;
        const CURLcode code = msg->data.result;
        curl_multi_remove_handle(multi_.get(), slot->easy.get());
        Settle(*slot, code);
        settled = true;
        break;
      }
    }
    if (settled || Clock::now() - lastAsked >= kAskEvery) {
      lastAsked = Clock::now();
      if (events_.keepGoing && !events_.keepGoing()) {
        stop = true;
        result_.stoppedByUser = true;
      }
    }
    if (!settled && inFlight_ > 0)
      curl_multi_poll(multi_.get(), nullptr, 0, static_cast<int>(kAskEvery.count()), nullptr);
  }
  // A failed multi handle leaves transfers unfinished.
  for (auto& slot : slots_) {
    if (std::find(idle_.begin(), idle_.end(), slot.get()) != idle_.end()) continue;
    curl_multi_remove_handle(multi_.get(), slot->easy.get());
    Settle(*slot, CURLE_FAILED_INIT);
  }
  // Batches never started after a refused token fail with its reason.
  if (tokenRefused_)
    while (next_ < batches_) Fail(next_++, *tokenRefused_);
  std::sort(result_.failures.begin(), result_.failures.end(),
            [](const FailedBatch& a, const FailedBatch& b) { return a.first < b.first; });
  return std::move(result_);
}

}  // namespace

std::string BatchInfoBody(std::span<const Text> openids) {
  std::string body = "{\"user_list\":[";
  body.reserve(16 + openids.size() * 56);
  for (std::size_t i = 0; i < openids.size(); ++i) {
    if (i > 0) body += ',';
    body += "{\"openid\":\"";
    body +=
        IsAscii(openids[i]) ? JsonStringContent(openids[i]) : JsonStringContent(text::GbkToUtf8(openids[i]));
    body += "\",\"lang\":\"zh_CN\"}";
  }
  body += "]}";
  return body;
}

std::optional<CallFailure> ReadBatchInfo(const Text& url, std::string_view utf8,
                                         std::span<const Text> openids, std::span<FollowerRemark> out) {
  const nlohmann::json reply = nlohmann::json::parse(utf8, nullptr, false);
  if (reply.is_discarded() || !reply.is_object())
    return CallFailure{.text = DescribeUnexpectedReply(url, "200")};
  const auto list = reply.find("user_info_list");
  if (list == reply.end() || !list->is_array()) {
    if (auto failure = ReplyFailure(url, 200, utf8)) return failure;
    return CallFailure{.text = DescribeUnexpectedReply(url, "200")};
  }
  std::size_t k = 0;
  for (const auto& user : *list) {
    const std::size_t position = k++;
    if (!user.is_object()) continue;
    const auto openid = user.find("openid");
    if (openid == user.end() || !openid->is_string()) continue;
    const std::string& id = openid->get_ref<const std::string&>();
    // The platform answers in the order asked; any other order is found too.
    std::size_t index = position;
    if (index >= openids.size() || openids[index] != id) {
      const auto it = std::find(openids.begin(), openids.end(), IsAscii(id) ? id : text::Utf8ToGbk(id));
      if (it == openids.end()) continue;
      index = static_cast<std::size_t>(it - openids.begin());
    }
    FollowerRemark& follower = out[index];
    follower = FollowerRemark{.fetched = true};
    const auto remark = user.find("remark");
    if (remark != user.end() && remark->is_string())
      follower.remark = ToProgramText(remark->get<std::string>());
    const auto tags = user.find("tagid_list");
    if (tags != user.end() && tags->is_array())
      for (const auto& tag : *tags)
        if (tag.is_number_integer()) follower.tagIds.push_back(tag.get<int>());
  }
  return std::nullopt;
}

Text DescribeRemarkFailures(const RemarksResult& result) {
  if (result.failures.empty()) return {};
  std::size_t followers = 0;
  for (const FailedBatch& batch : result.failures) followers += batch.count;
  static const Text kPrefix = text::Literal("备注和标签未取到：");
  static const Text kUnit = text::Literal("个粉丝，");
  return kPrefix + std::to_string(followers) + kUnit + result.failures.front().failure.text;
}

RemarksResult FetchRemarksAndTags(const RemarksJob& job, const RemarksEvents& events) {
  struct CurlGlobal {
    const bool ready = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    ~CurlGlobal() {
      if (ready) curl_global_cleanup();
    }
  } global;
  RemarksRun run(job, events);
  return run.Run();
}

}  // namespace tplpush::account
