/*
 * Fetches each follower's remark and tag ids by splitting the openids into batches of
 * kOpenidsPerBatch. The batches are posted through a pool of libcurl easy handles driven by one
 * multi handle on the calling thread. In RemarksRun, Start fills an idle slot with a batch body.
 * Settle returns the slot to the idle list, parses the reply with ReadBatchInfo straight into that
 * batch's part of the result, records any failure and reports progress. ReadBatchInfo scans the
 * JSON by hand, and ConvertRemarks turns a batch's non-ASCII remarks into program text with one
 * conversion.
 */
#include "account/follower_remarks.h"

#include <curl/curl.h>

#include <algorithm>
#include <charconv>
#include <memory>

#include "account/failure_text.h"
#include "account/json_post_pool.h"
#include "account/json_scanner.h"
#include "account/platform_call.h"
#include "account/recipient_message.h"
#include "account/tag_calls.h"
#include "http/curl_handles.h"
#include "http/transfer.h"
#include "text/encoding.h"
#include "text/literal.h"

namespace tplpush::account {
namespace {

using Clock = std::chrono::steady_clock;

// The longest wait inside curl_multi_poll, and so the longest gap between keepGoing checks while
// nothing settles.
constexpr std::chrono::milliseconds kAskEvery{15};

// One pooled connection. `body` must outlive the transfer, because it is handed to libcurl by
// pointer. `reply` is the buffer the answer is written into.
struct Slot {
  http::CurlEasy easy;
  std::size_t batch = 0;
  std::string body;
  std::string reply;
};

class RemarksRun {
 public:
  // Batches round up: 250 openids give (250 + 99) / 100 = 3 batches, the last holding 50.
  // `followers` is sized up front so that each batch writes into its own subspan.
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
  // For 250 openids, batch 2 starts at 200 and takes min(100, 50) = 50.
  std::span<const Text> OpenidsOf(std::size_t batch) const {
    const std::size_t first = batch * kOpenidsPerBatch;
    return std::span<const Text>(job_.openids)
        .subspan(first, std::min(kOpenidsPerBatch, job_.openids.size() - first));
  }

  // The job and events are held by reference, so they must outlive the run.
  const RemarksJob& job_;
  const RemarksEvents& events_;
  const Text url_;
  const std::size_t batches_;
  RemarksResult result_;
  // The first failure whose errcode means a refused token. Once it is set, no further batch is
  // started.
  std::optional<CallFailure> tokenRefused_;
  JsonPostSlots<Slot> pool_;
  // `next_` is the next batch to start, `inFlight_` counts transfers added to the multi handle,
  // and `done_` counts settled openids for progress.
  std::size_t next_ = 0;
  std::size_t inFlight_ = 0;
  std::size_t done_ = 0;
};

bool RemarksRun::SetUp() {
  // A connection count of zero or less gives 1, and anything above kMaxRemarkConnections gives
  // that maximum.
  const long n = std::clamp(job_.connections, 1, kMaxRemarkConnections);
  // Each handle gets the shared headers, its reply buffer, the deadline and the fixed URL once;
  // only the body changes per batch.
  return pool_.Open(n, [this](Slot& slot) {
    slot.easy.reset(curl_easy_init());
    CURL* easy = slot.easy.get();
    return SetUpJsonPost(easy, job_.caFile, pool_.headers.get(), job_.deadline, &slot.reply) &&
           curl_easy_setopt(easy, CURLOPT_URL, url_.c_str()) == CURLE_OK;
  });
}

void RemarksRun::Start(Slot& slot, std::size_t batch) {
  slot.batch = batch;
  slot.reply.clear();
  slot.body = BatchInfoBody(OpenidsOf(batch));
  CURL* easy = slot.easy.get();
  curl_easy_setopt(easy, CURLOPT_POSTFIELDS, slot.body.data());
  curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(slot.body.size()));
  // Counted before adding, so that the immediate Settle on a failed add keeps `inFlight_`
  // balanced.
  ++inFlight_;
  if (curl_multi_add_handle(pool_.multi.get(), easy) != CURLM_OK) Settle(slot, CURLE_FAILED_INIT);
}

void RemarksRun::Fail(std::size_t batch, CallFailure failure) {
  result_.failures.push_back(
      {.first = batch * kOpenidsPerBatch, .count = OpenidsOf(batch).size(), .failure = std::move(failure)});
}

// Runs once for every started batch, answered or failed. The slot goes back to the idle list first
// so the run loop can reuse it.
void RemarksRun::Settle(Slot& slot, CURLcode code) {
  --inFlight_;
  pool_.idle.push_back(&slot);
  const std::size_t batch = slot.batch;
  const std::span<const Text> openids = OpenidsOf(batch);
  std::optional<CallFailure> failure;
  if (code != CURLE_OK) {
    failure = CallFailure{.text = DescribeNoReply(url_, FailureOfCode(code), curl_easy_strerror(code))};
  } else {
    long status = 0;
    curl_easy_getinfo(slot.easy.get(), CURLINFO_RESPONSE_CODE, &status);
    // Overwritten by each answered batch, so it ends up holding the last one settled.
    result_.roundTrip = http::RoundTripOf(slot.easy.get());
    failure = ReadBatchInfo(
        url_, slot.reply, openids,
        std::span<FollowerRemark>(result_.followers).subspan(batch * kOpenidsPerBatch, openids.size()));
    // A reply that failed without a platform errcode under a non-200 status is described by that
    // status instead of the parser's "200" text.
    if (failure && failure->errcode == 0 && status != 200)
      failure->text = DescribeUnexpectedReply(url_, std::to_string(status));
  }
  if (failure) {
    // Only the first refusal is kept, but each refused batch is still listed in its own right.
    if (IsTokenRefused(failure->errcode) && !tokenRefused_) tokenRefused_ = *failure;
    Fail(batch, std::move(*failure));
  }
  // Progress counts followers, not batches, and includes failed ones.
  done_ += openids.size();
  if (events_.progress) events_.progress(done_, job_.openids.size());
}

RemarksResult RemarksRun::Run() {
  if (batches_ == 0) return std::move(result_);
  if (!SetUp()) {
    // When the pool cannot be set up, no request is sent and every batch is listed with a setup
    // failure.
    for (std::size_t b = 0; b < batches_; ++b)
      Fail(b, CallFailure{.text = DescribeNoReply(url_, http::RequestFailure::kSetup)});
    return std::move(result_);
  }
  Clock::time_point lastAsked = Clock::now();
  bool stop = false;
  for (;;) {
    // Fills every idle slot unless the user stopped or a token was refused. Batches already in
    // flight still finish.
    while (!stop && !tokenRefused_ && next_ < batches_ && !pool_.idle.empty()) {
      Slot* slot = pool_.idle.back();
      pool_.idle.pop_back();
      Start(*slot, next_++);
    }
    // The loop ends once nothing is in flight: after the last batch, or after a stop or a refusal
    // once the running transfers settle.
    if (inFlight_ == 0) break;
    int running = 0;
    // A failing multi handle ends the loop; its unfinished transfers are settled as failed below.
    if (curl_multi_perform(pool_.multi.get(), &running) != CURLM_OK) break;
    bool settled = false;
    int left = 0;
    while (CURLMsg* msg = curl_multi_info_read(pool_.multi.get(), &left)) {
      if (msg->msg != CURLMSG_DONE) continue;
      // The finished handle is matched to its slot by pointer. It is removed before Settle so the
      // slot can be added again on the next pass.
      for (auto& slot : pool_.slots) {
        if (slot->easy.get() != msg->easy_handle) continue;
        const CURLcode code = msg->data.result;
        curl_multi_remove_handle(pool_.multi.get(), slot->easy.get());
        Settle(*slot, code);
        settled = true;
        break;
      }
    }
    // keepGoing is asked after any settle, and otherwise at most once every kAskEvery. A false
    // answer only stops new batches.
    if (settled || Clock::now() - lastAsked >= kAskEvery) {
      lastAsked = Clock::now();
      if (events_.keepGoing && !events_.keepGoing()) {
        stop = true;
        result_.stoppedByUser = true;
      }
    }
    // Waits only when nothing settled, so freed slots are refilled at once.
    if (!settled && inFlight_ > 0)
      curl_multi_poll(pool_.multi.get(), nullptr, 0, static_cast<int>(kAskEvery.count()), nullptr);
  }
  // A failed multi handle leaves transfers unfinished.
  for (auto& slot : pool_.slots) {
    if (pool_.IsIdle(*slot)) continue;
    curl_multi_remove_handle(pool_.multi.get(), slot->easy.get());
    Settle(*slot, CURLE_FAILED_INIT);
  }
  // Batches never started after a refused token fail with its reason.
  if (tokenRefused_)
    while (next_ < batches_) Fail(next_++, *tokenRefused_);
  // Failures arrive in completion order. Sorting them by first index restores openid order.
  std::sort(result_.failures.begin(), result_.failures.end(),
            [](const FailedBatch& a, const FailedBatch& b) { return a.first < b.first; });
  return std::move(result_);
}

}  // namespace

// The openids are converted to UTF-8 and escaped; each entry also asks for "zh_CN". The reserve is
// only an estimate of 56 bytes per entry.
std::string BatchInfoBody(std::span<const Text> openids) {
  std::string body = "{\"user_list\":[";
  body.reserve(16 + openids.size() * 56);
  for (std::size_t i = 0; i < openids.size(); ++i) {
    if (i > 0) body += ',';
    body += "{\"openid\":\"";
    body += JsonStringContent(text::GbkToUtf8(openids[i]));
    body += "\",\"lang\":\"zh_CN\"}";
  }
  body += "]}";
  return body;
}

namespace {

// One element of "user_info_list": the members the tool uses.
bool ReadUserInfo(JsonScanner& in, std::string& openid, std::string& remark, std::vector<int>& tagIds) {
  if (!in.Take('{')) return false;
  if (in.Take('}')) return true;
  do {
    std::string key;
    if (!in.ReadString(key) || !in.Take(':')) return false;
    // A member is read only when it has the expected type. An openid or remark of another type,
    // and every other key, is skipped as one whole value.
    if (key == "openid" && in.Peek() == '"') {
      if (!in.ReadString(openid)) return false;
    } else if (key == "remark" && in.Peek() == '"') {
      if (!in.ReadString(remark)) return false;
    } else if (key == "tagid_list" && in.Peek() == '[') {
      in.Take('[');
      if (!in.Take(']')) {
        do {
          std::string_view number;
          if (!in.ReadNumber(number)) return false;
          int id = 0;
          // Tag ids that do not fit an int or are negative are dropped, without failing the reply.
          if (std::from_chars(number.data(), number.data() + number.size(), id).ec == std::errc() && id >= 0)
            tagIds.push_back(id);
        } while (in.Take(','));
        if (!in.Take(']')) return false;
      }
    } else if (!in.SkipValue()) {
      return false;
    }
  } while (in.Take(','));
  return in.Take('}');
}

// The remarks of a batch into program text with one conversion: joined by
// 0 characters, which GB18030 writes as a 0 byte and never inside another
// character.
void ConvertRemarks(std::vector<std::string>& utf8, std::span<FollowerRemark*> out) {
  // For remarks A and B, the UTF-16 text A, U+0000, B is converted once and then cut at each 0
  // byte, and the pieces go back to their owners in order.
  std::u16string joined;
  for (std::size_t i = 0; i < utf8.size(); ++i) {
    if (i > 0) joined += u'\0';
    const std::u16string units = text::Utf8ToUtf16(utf8[i]);
    if (units.find(u'\0') != std::u16string::npos) {
      // A remark holding a 0 character cannot be joined: each on its own.
      for (std::size_t k = 0; k < utf8.size(); ++k) out[k]->remark = text::Utf8ToGbk(utf8[k]);
      return;
    }
    joined += units;
  }
  const Text converted = text::Utf16ToGbk(joined);
  std::size_t start = 0;
  for (std::size_t i = 0; i < out.size(); ++i) {
    // With no 0 byte left, find gives npos and min makes the last piece run to the end.
    const std::size_t end = std::min(converted.find('\0', start), converted.size());
    out[i]->remark = converted.substr(start, end - start);
    start = end + 1;
  }
}

}  // namespace

// Any structural error gives an unexpected-reply failure worded for status 200; Settle rewords it
// when the real status differs.
std::optional<CallFailure> ReadBatchInfo(const Text& url, std::string_view utf8,
                                         std::span<const Text> openids, std::span<FollowerRemark> out) {
  JsonScanner in(utf8);
  bool sawList = false;
  long errcode = 0;
  // Remarks outside ASCII, converted together at the end.
  std::vector<std::string> wide;
  std::vector<FollowerRemark*> wideOwners;
  const auto unexpected = [&] { return CallFailure{.text = DescribeUnexpectedReply(url, "200")}; };
  if (!in.Take('{')) return unexpected();
  if (!in.Take('}')) {
    do {
      std::string key;
      if (!in.ReadString(key) || !in.Take(':')) return unexpected();
      if (key == "user_info_list" && in.Peek() == '[') {
        sawList = true;
        in.Take('[');
        // An empty list still counts as seen. `continue` goes straight to the loop's test for the
        // next comma.
        if (in.Take(']')) continue;
        std::size_t position = 0;
        do {
          std::string openid, remark;
          std::vector<int> tagIds;
          if (!ReadUserInfo(in, openid, remark, tagIds)) return unexpected();
          // The platform answers in the order asked; any other order is found too.
          std::size_t index = position++;
          // When the entry is not at its asked position, it is looked up by its openid converted
          // to program text.
          if (index >= openids.size() || openids[index] != openid) {
            const auto it = std::find(openids.begin(), openids.end(), text::Utf8ToGbk(openid));
            // An entry naming no openid of this batch is ignored.
            if (it == openids.end()) continue;
            index = static_cast<std::size_t>(it - openids.begin());
          }
          FollowerRemark& follower = out[index];
          // Each entry replaces the follower's slot as a whole and marks it fetched, so a repeated
          // entry overwrites the earlier one.
          follower = FollowerRemark{.tagIds = std::move(tagIds), .fetched = true};
          // ASCII remarks are already program text; the rest wait for the single conversion at the
          // end.
          if (text::IsAscii(remark)) {
            follower.remark = std::move(remark);
          } else {
            wide.push_back(std::move(remark));
            wideOwners.push_back(&follower);
          }
        } while (in.Take(','));
        if (!in.Take(']')) return unexpected();
      } else if (key == "errcode" && in.Peek() != '"') {
        std::string_view number;
        if (!in.ReadNumber(number)) return unexpected();
        // errcode is read only when it is not a string. A number that fails to parse leaves it at
        // 0.
        std::from_chars(number.data(), number.data() + number.size(), errcode);
      } else if (!in.SkipValue()) {
        return unexpected();
      }
    } while (in.Take(','));
    if (!in.Take('}')) return unexpected();
  }
  // A non-zero errcode, or a reply without user_info_list, is a failure. ReplyFailure's wording is
  // used when it gives one.
  if (errcode != 0 || !sawList) {
    if (auto failure = ReplyFailure(url, 200, utf8)) return failure;
    return unexpected();
  }
  if (!wide.empty()) ConvertRemarks(wide, wideOwners);
  return std::nullopt;
}

// Sums the followers over all failed batches but names only the first reason. For example, failed
// batches of 100 and 50 give 150.
Text DescribeRemarkFailures(const RemarksResult& result) {
  if (result.failures.empty()) return {};
  std::size_t followers = 0;
  for (const FailedBatch& batch : result.failures) followers += batch.count;
  static const Text kPrefix = text::Literal("备注和标签未取到：");
  static const Text kUnit = text::Literal("个粉丝，");
  return kPrefix + std::to_string(followers) + kUnit + result.failures.front().failure.text;
}

// libcurl's global state is set up before the run and cleaned up on return, but only if setting it
// up succeeded.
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
