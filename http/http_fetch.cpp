/*
 * HttpFetch runs one request on a fresh easy handle and turns the answer into text. It first
 * checks that libcurl offers http and https and that the URL parses. It then applies the options
 * in a fixed order, runs the Transfer until the deadline, and hands the answer's head and body to
 * CollectResponse. Every setup step that libcurl refuses goes through the local fail lambda. That
 * lambda writes the failure text and reason and returns empty text.
 */
#include "http/http_fetch.h"

#include <chrono>
#include <cstring>
#include <string_view>
#include <vector>

#include "http/collect_response.h"
#include "http/compose_headers.h"
#include "http/cookies.h"
#include "http/curl_handles.h"
#include "http/fetch_failure.h"
#include "http/message_pump.h"
#include "http/request_setup.h"
#include "http/request_url.h"
#include "http/tls_trust.h"
#include "http/transfer.h"
#include "text/text_ops.h"

namespace tplpush::http {
namespace {

// Limit in milliseconds for each phase when the caller's timeout is below 1 second.
constexpr long kDefaultPhaseMs = 30'000;

// True only when libcurl's protocol list names both http and https; a missing version record or
// list counts as neither.
bool OffersHttp() {
  const curl_version_info_data* info = curl_version_info(CURLVERSION_NOW);
  if (info == nullptr || info->protocols == nullptr) return false;
  bool http = false;
  bool https = false;
  for (const char* const* protocol = info->protocols; *protocol != nullptr; ++protocol) {
    http = http || std::strcmp(*protocol, "http") == 0;
    https = https || std::strcmp(*protocol, "https") == 0;
  }
  return http && https;
}

// Which of the last three texts a transfer that ended without a complete
// answer gets.
FetchFailure TransferFailure(const TransferResult& result) {
  // A final head arrived, so the transfer broke off while the body was being read.
  if (result.finalHead) return FetchFailure::kRead;
  if (result.code == CURLE_SEND_ERROR) return FetchFailure::kSend;
  // The request went out, but no answer head came back.
  if (result.requestSent) return FetchFailure::kNoResponse;
  // A redirect that libcurl was to follow but could not: too many of them,
  // or one to a scheme other than http and https.
  if (result.answered &&
      (result.code == CURLE_TOO_MANY_REDIRECTS || result.code == CURLE_UNSUPPORTED_PROTOCOL))
    return FetchFailure::kNoResponse;
  // Fallback for a transfer that ended before the request was sent.
  return FetchFailure::kSend;
}

}  // namespace

Text HttpFetch(const Text& url, const HttpFetchOptions& options) {
  // The deadline is fixed before any setup, so the setup time also counts against the caller's
  // deadline.
  const auto deadline = std::chrono::steady_clock::now() + options.deadline;
  Text discardedStatus;
  // Binding to a local when no pointer is given lets the rest of the function write the status
  // without checking for null.
  Text& statusMessage = options.statusMessage ? *options.statusMessage : discardedStatus;
  RequestFailure discardedFailure;
  RequestFailure& why = options.failure ? *options.failure : discardedFailure;
  // Reset at the start, so a caller's variable never keeps a reason from an earlier call.
  why = RequestFailure::kNone;
  // The reason defaults to kSetup; messages are pumped only for the failures that PumpsMessages
  // selects.
  auto fail = [&statusMessage, &why](FetchFailure failure, RequestFailure reason = RequestFailure::kSetup) {
    statusMessage = to_string(failure);
    why = reason;
    if (PumpsMessages(failure)) PumpMessages();
    return Text();
  };

  // Each of the three optional flags counts as true when left out.
  const bool mergeCookies = options.mergeCookies.value_or(true);
  const bool defaultHeaders = options.defaultHeaders.value_or(true);
  const bool normalize = options.normalizeHeaderNames.value_or(true);
  const Text cookies = options.cookies ? *options.cookies : Text();
  const Method method = KnownMethod(options.method);

  if (!OffersHttp()) return fail(FetchFailure::kNoHttpStack);

  std::optional<RequestUrl> target = ParseRequestUrl(url);
  if (!target) return fail(FetchFailure::kBadUrl, RequestFailure::kBadUrl);

  // The session: a handle of its own, with no connection kept for later.
  CurlEasy easy(curl_easy_init());
  if (!easy) return fail(FetchFailure::kSession);
  const bool followRedirects = !options.noRedirects;
  Transfer transfer(followRedirects, !options.proxy.empty());
  CURLcode rc = ApplyProtocolLimits(easy.get());
  if (rc == CURLE_OK) rc = curl_easy_setopt(easy.get(), CURLOPT_PROXY, options.proxy.c_str());
  if (rc == CURLE_OK) rc = transfer.Install(easy.get());
  if (rc != CURLE_OK) return fail(FetchFailure::kSession);

  // For example, a timeout of 5 gives 5000 ms, and 0 or -3 gives 30000. The same value limits the
  // connect phase here and each later phase in Run.
  const long phaseMs = options.timeout >= 1 ? options.timeout * 1000L : kDefaultPhaseMs;
  if (curl_easy_setopt(easy.get(), CURLOPT_CONNECTTIMEOUT_MS, phaseMs) != CURLE_OK)
    return fail(FetchFailure::kTimeouts);

  rc = curl_easy_setopt(easy.get(), CURLOPT_URL, target->url.c_str());
  // Together with FORBID_REUSE, this makes each call open its own connection and keep none for a
  // later call.
  if (rc == CURLE_OK) rc = curl_easy_setopt(easy.get(), CURLOPT_FRESH_CONNECT, 1L);
  if (rc == CURLE_OK) rc = curl_easy_setopt(easy.get(), CURLOPT_FORBID_REUSE, 1L);
  if (rc != CURLE_OK) return fail(FetchFailure::kConnection);

  // Non-empty bodyBytes take precedence; otherwise the bytes of bodyText are sent.
  const std::string body = options.bodyBytes.empty() ? options.bodyText : text::ToString(options.bodyBytes);
  const bool carriesBody = CarriesBody(method, body.size());
  if (ApplyMethod(easy.get(), method, carriesBody) != CURLE_OK) return fail(FetchFailure::kRequest);

  rc = CURLE_OK;
  // Basic credentials are set only when both the user and the password are non-empty; either one
  // alone sends none.
  if (!options.user.empty() && !options.password.empty()) {
    rc = curl_easy_setopt(easy.get(), CURLOPT_USERNAME, options.user.c_str());
    if (rc == CURLE_OK) rc = curl_easy_setopt(easy.get(), CURLOPT_PASSWORD, options.password.c_str());
    if (rc == CURLE_OK)
      rc = curl_easy_setopt(easy.get(), CURLOPT_HTTPAUTH, static_cast<long>(CURLAUTH_BASIC));
  }
  // Checking rc first means a failure with the server credentials skips the proxy credentials.
  if (rc == CURLE_OK && !options.proxyUser.empty() && !options.proxyPassword.empty()) {
    rc = curl_easy_setopt(easy.get(), CURLOPT_PROXYUSERNAME, options.proxyUser.c_str());
    if (rc == CURLE_OK)
      rc = curl_easy_setopt(easy.get(), CURLOPT_PROXYPASSWORD, options.proxyPassword.c_str());
    if (rc == CURLE_OK)
      rc = curl_easy_setopt(easy.get(), CURLOPT_PROXYAUTH, static_cast<long>(CURLAUTH_BASIC));
  }
  if (rc != CURLE_OK) return fail(FetchFailure::kCredentials);

  if (ApplyTlsTrust(easy.get(), options.extraCaFile) != CURLE_OK) return fail(FetchFailure::kCertificates);
  // libcurl keeps no cookie store of its own unless given one, and it is
  // given none: the Cookie line below is the only cookie source.
  if (ApplyRedirects(easy.get(), followRedirects) != CURLE_OK) return fail(FetchFailure::kRedirects);

  const Text headerText =
      ComposeFetchHeaders(options.requestHeaders, method, cookies, defaultHeaders, normalize);
  CurlHeaderList headers;
  std::vector<std::string> names;
  // The composed text is split at CR LF, and empty pieces such as a trailing one are skipped. The
  // name of each added line is collected for SuppressOwnHeaders.
  for (const Text& line : text::SplitText(headerText, "\r\n")) {
    if (line.empty()) continue;
    if (!AddHeaderLine(headers, line)) return fail(FetchFailure::kHeaders);
    names.push_back(HeaderName(line));
  }
  if (!SuppressOwnHeaders(headers, names) ||
      curl_easy_setopt(easy.get(), CURLOPT_HTTPHEADER, headers.get()) != CURLE_OK)
    return fail(FetchFailure::kHeaders);

  // The body is attached only when CarriesBody allows it for this method and size.
  if (carriesBody && ApplyBody(easy.get(), body) != CURLE_OK) return fail(FetchFailure::kSend);

  TransferResult result = transfer.Run(easy.get(), std::chrono::milliseconds(phaseMs), deadline);
  // The round trip is reported even when the transfer fails.
  if (options.roundTrip) *options.roundTrip = result.roundTrip;
  if (!result.finalHead) {
    const RequestFailure reason = FailureOf(result);
    // A kNone from FailureOf is turned into kBroken, so a call with no answer never reports kNone.
    return fail(TransferFailure(result), reason == RequestFailure::kNone ? RequestFailure::kBroken : reason);
  }
  // A head came but the body is incomplete: the status reads as a read failure, yet the bytes
  // received so far still pass through CollectResponse and are returned.
  if (!result.Complete()) {
    statusMessage = to_string(FetchFailure::kRead);
    why = FailureOf(result);
  }

  Text text = CollectResponse(result.head, result.body,
                              {.cookies = options.cookies,
                               .responseCookies = options.responseCookies,
                               .responseHeaders = options.responseHeaders,
                               .redirectLocation = options.redirectLocation,
                               .statusMessage = &statusMessage,
                               .responseBody = options.responseBody,
                               .mergeCookies = mergeCookies});
  // Messages are pumped once more after the answer is collected, before the text is returned.
  PumpMessages();
  return text;
}

}  // namespace tplpush::http
