#pragma once
// Runs one prepared libcurl transfer to its end on the calling thread and
// keeps what the request routines need to know about it.
//
// Besides libcurl's own connect timeout, the run enforces an idle limit: the
// transfer fails once no byte has gone out or come in for that long, in any
// phase (a server that accepts and never answers, or stalls in the body).
// It also ends at a deadline for the whole run, however the bytes trickle in.
// While it waits, the window may repaint (see PumpPaint in message_pump.h).
#include <curl/curl.h>

#include <chrono>

#include "http/request_failure.h"
#include "text/types.h"

namespace tplpush::http {

struct TransferResult {
  CURLcode code = CURLE_OK;   // libcurl's outcome
  bool stalled = false;       // stopped by the idle limit
  bool overDeadline = false;  // stopped by the deadline of the whole run
  bool requestSent = false;   // the head of the last request to the server went out
  bool answered = false;      // the head of some answer came in (an interim one or a redirect counts)
  bool finalHead = false;     // the head of the answer that ends the exchange is complete
  // The status line and header lines of the last answer, each ending in
  // CR LF, then the empty line; complete once finalHead is set.
  Text head;
  Bytes body;
  // From the request sent to the answer's first byte (the server's turn and
  // the way there and back, without connecting); 0 when no answer came.
  std::chrono::microseconds roundTrip{0};

  bool Complete() const { return code == CURLE_OK && !stalled && !overDeadline; }
};

// Why a run that is not Complete() ended; kNone for a complete one.
RequestFailure FailureOf(const TransferResult& result);

// The round trip of the last request `easy` made (see TransferResult::roundTrip).
std::chrono::microseconds RoundTripOf(CURL* easy);

class Transfer {
 public:
  // `followsRedirects`: libcurl is set to follow 3xx answers with a Location,
  // so those are not the final answer. `viaProxy`: a CONNECT head is the
  // proxy tunnel, not the request.
  Transfer(bool followsRedirects, bool viaProxy);
  Transfer(const Transfer&) = delete;
  Transfer& operator=(const Transfer&) = delete;

  // Installs the callbacks that collect the answer into `easy`.
  CURLcode Install(CURL* easy);

  // Runs `easy` (with its options and Install done) in a multi handle of its
  // own; `idleLimit` is the longest time without traffic, `deadline` the
  // moment the run ends whatever it is doing.
  TransferResult Run(CURL* easy, std::chrono::milliseconds idleLimit,
                     std::chrono::steady_clock::time_point deadline);
  // The same in `multi`, which holds no other transfer; `easy` leaves it at
  // the end.
  TransferResult Run(CURLM* multi, CURL* easy, std::chrono::milliseconds idleLimit,
                     std::chrono::steady_clock::time_point deadline);

 private:
  static std::size_t OnHeader(char* data, std::size_t size, std::size_t count, void* self);
  static std::size_t OnBody(char* data, std::size_t size, std::size_t count, void* self);
  static int OnDebug(CURL* easy, curl_infotype type, char* data, std::size_t size, void* self);

  void HeaderLine(std::string_view line);
  void Touch() { lastTraffic_ = std::chrono::steady_clock::now(); }

  bool followsRedirects_;
  bool viaProxy_;
  int status_ = 0;
  bool hasLocation_ = false;
  std::chrono::steady_clock::time_point lastTraffic_;
  TransferResult result_;
};

}  // namespace tplpush::http
