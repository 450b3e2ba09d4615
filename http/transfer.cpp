/*
 * Runs one libcurl easy handle inside a multi handle on the calling thread and collects its answer
 * through callbacks that Install points at this Transfer, so the Transfer must outlive the run.
 * Every callback refreshes the last-traffic time that Run's idle limit measures. HeaderLine keeps
 * only the head of the latest answer, so interim answers and followed redirects give way to the
 * final one. FailureOf then maps a finished TransferResult to a request failure.
 */
#include "http/transfer.h"

#include <algorithm>
#include <iterator>
#include <string_view>
#include <utility>

#include "http/curl_fault.h"
#include "http/curl_handles.h"
#include "http/message_pump.h"
#include "text/text_ops.h"

namespace tplpush::http {
namespace {

// How often a waiting run lets the window repaint.
constexpr std::chrono::milliseconds kPaintInterval{50};

}  // namespace

RequestFailure FailureOf(const TransferResult& result) {
  // A stop by the run's own limits is checked first; in that case the libcurl code is still
  // CURLE_OK.
  if (result.Complete()) return RequestFailure::kNone;
  if (result.stalled || result.overDeadline) return RequestFailure::kTimedOut;
  // Indexed by CurlFault: kNone (a run cut short), kSetup, kUrl; kTimedOut,
  // kNameNotResolved, kConnectFailed; kCertificate, kTls, kWriteRefused; kOther.
  constexpr RequestFailure kByFault[] = {
      RequestFailure::kBroken,      RequestFailure::kSetup,       RequestFailure::kBroken,
      RequestFailure::kTimedOut,    RequestFailure::kUnreachable, RequestFailure::kUnreachable,
      RequestFailure::kCertificate, RequestFailure::kBroken,      RequestFailure::kBroken,
      RequestFailure::kBroken,
  };
  // Adding a CurlFault without a row here fails to compile.
  static_assert(std::size(kByFault) == static_cast<std::size_t>(CurlFault::kOther) + 1);
  return kByFault[static_cast<std::size_t>(FaultOf(result.code))];
}

Transfer::Transfer(bool followsRedirects, bool viaProxy)
    : followsRedirects_(followsRedirects), viaProxy_(viaProxy) {}

CURLcode Transfer::Install(CURL* easy) {
  CURLcode rc = curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &Transfer::OnHeader);
  if (rc == CURLE_OK) rc = curl_easy_setopt(easy, CURLOPT_HEADERDATA, this);
  if (rc == CURLE_OK) rc = curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &Transfer::OnBody);
  if (rc == CURLE_OK) rc = curl_easy_setopt(easy, CURLOPT_WRITEDATA, this);
  // The debug stream is the only place libcurl reports every byte that moves
  // (TLS records included) and when a request head has gone out. With a
  // debug function set, verbose mode prints nothing.
  if (rc == CURLE_OK) rc = curl_easy_setopt(easy, CURLOPT_DEBUGFUNCTION, &Transfer::OnDebug);
  if (rc == CURLE_OK) rc = curl_easy_setopt(easy, CURLOPT_DEBUGDATA, this);
  // VERBOSE is what makes libcurl call the debug function at all.
  if (rc == CURLE_OK) rc = curl_easy_setopt(easy, CURLOPT_VERBOSE, 1L);
  // The proxy's answer to CONNECT is no answer of the server.
  if (rc == CURLE_OK) rc = curl_easy_setopt(easy, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
  return rc;
}

std::size_t Transfer::OnHeader(char* data, std::size_t size, std::size_t count, void* self) {
  auto* transfer = static_cast<Transfer*>(self);
  transfer->Touch();
  transfer->HeaderLine(std::string_view(data, size * count));
  // Any count other than the one given would make libcurl abort the transfer with a write error.
  return size * count;
}

std::size_t Transfer::OnBody(char* data, std::size_t size, std::size_t count, void* self) {
  auto* transfer = static_cast<Transfer*>(self);
  transfer->Touch();
  Bytes& body = transfer->result_.body;
  body.insert(body.end(), data, data + size * count);
  return size * count;
}

int Transfer::OnDebug(CURL*, curl_infotype type, char* data, std::size_t size, void* self) {
  auto* transfer = static_cast<Transfer*>(self);
  switch (type) {
    case CURLINFO_HEADER_OUT:
      transfer->Touch();
      // Through a proxy, the tunnel's CONNECT head also goes out here and must not mark the
      // request as sent.
      if (!(transfer->viaProxy_ && std::string_view(data, size).starts_with("CONNECT ")))
        transfer->result_.requestSent = true;
      break;
    case CURLINFO_HEADER_IN:
    case CURLINFO_DATA_IN:
    case CURLINFO_DATA_OUT:
    case CURLINFO_SSL_DATA_IN:
    case CURLINFO_SSL_DATA_OUT:
      transfer->Touch();
      break;
    default:
      break;
  }
  return 0;
}

// Lines arrive with their CR LF, which is stripped so that head gets exactly one CR LF per line.
void Transfer::HeaderLine(std::string_view line) {
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
  if (line.starts_with("HTTP/")) {
    // A new answer: an interim one, one after a redirect, or the first.
    result_.head.clear();
    result_.finalHead = false;
    hasLocation_ = false;
    status_ = 0;
    std::size_t space = line.find(' ');
    if (space != std::string_view::npos) {
      // Reads at most three digits after the first space: "HTTP/1.1 302 Found" gives 302; no
      // digits there leaves 0, which counts as neither interim nor redirect.
      for (std::size_t i = space + 1; i < line.size() && i < space + 4; ++i) {
        if (line[i] < '0' || line[i] > '9') break;
        status_ = status_ * 10 + (line[i] - '0');
      }
    }
  } else if (result_.finalHead) {
    return;  // trailer lines after a chunked body
  }
  result_.head.append(line);
  result_.head.append("\r\n");
  if (!line.empty()) {
    // Matched on the first nine characters in any letter case, so "location: /x" counts.
    if (line.size() >= 9 && text::EqualsIgnoreCase(line.substr(0, 9), "Location:")) hasLocation_ = true;
    return;
  }
  // The empty line ends the head. libcurl goes on to another request after
  // an interim answer and after a 3xx with a Location that it follows.
  result_.answered = true;
  bool interim = status_ / 100 == 1;
  bool followed = followsRedirects_ && status_ / 100 == 3 && hasLocation_;
  if (interim || followed) {
    // Another request follows, so sent stays false until its head leaves; a 3xx without Location,
    // or with redirects off, ends the exchange instead.
    result_.requestSent = false;
  } else {
    result_.finalHead = true;
  }
}

std::chrono::microseconds RoundTripOf(CURL* easy) {
  curl_off_t sent = 0;
  curl_off_t firstByte = 0;
  // Both times count from the transfer's start: 40000 and 65000 microseconds give 25000; a first
  // byte that does not come after the send gives 0.
  if (curl_easy_getinfo(easy, CURLINFO_PRETRANSFER_TIME_T, &sent) != CURLE_OK ||
      curl_easy_getinfo(easy, CURLINFO_STARTTRANSFER_TIME_T, &firstByte) != CURLE_OK || firstByte <= sent)
    return std::chrono::microseconds(0);
  return std::chrono::microseconds(firstByte - sent);
}

TransferResult Transfer::Run(CURL* easy, std::chrono::milliseconds idleLimit,
                             std::chrono::steady_clock::time_point deadline) {
  // Lives until the inner Run has removed easy from it.
  CurlMulti multi(curl_multi_init());
  if (!multi) {
    result_.code = CURLE_OUT_OF_MEMORY;
    return std::move(result_);
  }
  return Run(multi.get(), easy, idleLimit, deadline);
}

TransferResult Transfer::Run(CURLM* multi, CURL* easy, std::chrono::milliseconds idleLimit,
                             std::chrono::steady_clock::time_point deadline) {
  using Clock = std::chrono::steady_clock;
  using std::chrono::milliseconds;
  if (curl_multi_add_handle(multi, easy) != CURLM_OK) {
    result_.code = CURLE_FAILED_INIT;
    return std::move(result_);
  }
  // Starts the idle clock, so a server that never sends a byte stalls after idleLimit.
  Touch();
  // Requests that are over within one interval never pump at all.
  Clock::time_point nextPaint = Clock::now() + kPaintInterval;
  int running = 1;
  while (true) {
    if (curl_multi_perform(multi, &running) != CURLM_OK) {
      result_.code = CURLE_FAILED_INIT;
      break;
    }
    if (running == 0) break;
    const Clock::time_point now = Clock::now();
    // Truncated: 0.7 ms left counts as 0 and ends the run as stalled.
    const auto idleLeft = std::chrono::duration_cast<milliseconds>(lastTraffic_ + idleLimit - now);
    if (idleLeft.count() <= 0) {
      result_.stalled = true;
      break;
    }
    // Rounded up: 0.3 ms left still allows one more 1 ms wait.
    const auto deadlineLeft = std::chrono::ceil<milliseconds>(deadline - now);
    if (deadlineLeft.count() <= 0) {
      result_.overDeadline = true;
      break;
    }
    if (now >= nextPaint) {
      PumpPaint();
      nextPaint = Clock::now() + kPaintInterval;
    }
    const auto paintLeft = std::chrono::ceil<milliseconds>(nextPaint - Clock::now());
    // The timeout is the nearest limit, at least 1 ms so poll never spins with 0: with 30000, 120
    // and 50 ms left it waits up to 50 ms.
    const milliseconds wait = std::max(milliseconds(1), std::min({idleLeft, deadlineLeft, paintLeft}));
    if (curl_multi_poll(multi, nullptr, 0, static_cast<int>(wait.count()), nullptr) != CURLM_OK) {
      result_.code = CURLE_FAILED_INIT;
      break;
    }
  }
  // Only a finished run reads libcurl's outcome; a stopped one keeps its flag, its code and a
  // roundTrip of 0.
  if (running == 0) {
    int pending = 0;
    while (CURLMsg* message = curl_multi_info_read(multi, &pending)) {
      if (message->msg == CURLMSG_DONE && message->easy_handle == easy) result_.code = message->data.result;
    }
    result_.roundTrip = RoundTripOf(easy);
  }
  // Done on every path after a successful add, so the multi handle is empty again for the next
  // Run.
  curl_multi_remove_handle(multi, easy);
  return std::move(result_);
}

}  // namespace tplpush::http
