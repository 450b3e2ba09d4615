#pragma once
// Remarks and tags of every follower, fetched with the platform's batch call
// (up to 100 openids a call) over a few kept-alive connections, with no
// window involved.
//
// It runs on the calling thread. With `connections` N it keeps up to N
// batches in flight over N kept-alive connections; certificates are verified
// as in every other request. A batch that fails leaves its followers without
// a remark and is listed once; a refused token stops the batches not yet
// started, which are then listed as failed with the same reason.
#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "account/call_check.h"
#include "text/types.h"

namespace tplpush::account {

inline constexpr std::size_t kOpenidsPerBatch = 100;
inline constexpr int kMaxRemarkConnections = 32;

struct RemarksJob {
  Text apiBase{};
  std::string caFile{};  // extra CA bundle; empty: the system store only
  Text token{};
  std::vector<Text> openids{};
  int connections = 1;                         // clamped to 1 .. kMaxRemarkConnections
  std::chrono::milliseconds deadline{60'000};  // for each batch, from its start
};

struct FollowerRemark {
  Text remark{};  // program text; "" when none or not fetched
  std::vector<int> tagIds{};
  bool fetched = false;  // the follower's batch was answered
};

struct FailedBatch {
  std::size_t first = 0;  // index into the job's openids
  std::size_t count = 0;
  CallFailure failure{};
};

struct RemarksResult {
  std::vector<FollowerRemark> followers{};  // one per openid of the job, in its order
  std::vector<FailedBatch> failures{};      // in the order of the openids
  bool stoppedByUser = false;
  std::chrono::microseconds roundTrip{0};  // the last batch answered (http::TransferResult::roundTrip)
};

struct RemarksEvents {
  // Followers whose batch is settled so far (answered or failed), of `total`.
  std::function<void(std::size_t done, std::size_t total)> progress{};
  // Asked after each reply and at least every few milliseconds while
  // waiting; false starts no more batches.
  std::function<bool()> keepGoing{};
};

RemarksResult FetchRemarksAndTags(const RemarksJob& job, const RemarksEvents& events = {});

// The body of one batch call for `openids` (UTF-8 JSON).
std::string BatchInfoBody(std::span<const Text> openids);

// Fills `out` (parallel to `openids`) from one batch reply; the failure the
// reply carries otherwise. Followers the reply leaves out stay not fetched;
// one who has left (subscribe 0) is fetched without a remark.
std::optional<CallFailure> ReadBatchInfo(const Text& url, std::string_view utf8,
                                         std::span<const Text> openids, std::span<FollowerRemark> out);

// The failures said once: how many followers got no remark and why (the
// first failure's text); "" when there was none.
Text DescribeRemarkFailures(const RemarksResult& result);

}  // namespace tplpush::account
