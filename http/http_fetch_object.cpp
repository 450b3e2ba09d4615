#include "http/http_fetch_object.h"

#include <chrono>
#include <vector>

#include "http/base64.h"
#include "http/compose_headers.h"
#include "http/cookies.h"
#include "http/curl_handles.h"
#include "http/request_setup.h"
#include "http/request_url.h"
#include "http/tls_trust.h"
#include "http/transfer.h"
#include "text/encoding.h"
#include "text/text_ops.h"

namespace tplpush::http {
namespace {

using std::chrono::milliseconds;

constexpr milliseconds kDefaultPhase{15'000};

// The request object of the calls that bring none. One for the process, so
// that its connections and TLS sessions carry over from call to call (a push
// to every follower talks to one server many times in a row).
HttpRequestObject& SharedRequestObject() {
  static HttpRequestObject object;
  return object;
}

// A completed answer: its body, its header lines without the status line
// (each ending in CR LF), and its status code.
struct Answer {
  Bytes body;
  Text headers;
  int status = 0;
};

Text HeaderLinesOf(const Text& head) {
  std::size_t firstEnd = head.find("\r\n");
  if (firstEnd == Text::npos) return Text();
  Text lines = head.substr(firstEnd + 2);
  if (lines.ends_with("\r\n\r\n")) lines.resize(lines.size() - 2);
  if (lines == "\r\n") lines.clear();
  return lines;
}

// Runs the request on `handle` in `multi` until `deadline` at the latest; an
// empty answer, with the reason in `why`, when it could not be completed.
Answer Exchange(CURL* handle, CURLM* multi, const Text& url, const HttpFetchObjectOptions& options,
                HttpRequestObject& object, bool supplied, std::chrono::steady_clock::time_point deadline,
                RequestFailure& why) {
  const Method method = KnownMethod(options.method);

  milliseconds connectTimeout = object.connectTimeout();
  milliseconds idleTimeout = object.idleTimeout();
  if (options.timeout != -1) {
    milliseconds phase = options.timeout >= 1 ? milliseconds(options.timeout * 1000LL) : kDefaultPhase;
    connectTimeout = idleTimeout = phase;
    if (supplied) object.SetTimeouts(phase, phase);
  }

  std::optional<RequestUrl> target = ParseRequestUrl(url);
  if (!target) {
    why = RequestFailure::kBadUrl;
    return {};
  }
  why = RequestFailure::kSetup;

  // What keeps the exchange safe (protocols, redirects, certificate checks)
  // and the callbacks must take; any other set-up step that does not take
  // is passed over and shows in the outcome, if at all.
  const bool followRedirects = !options.noRedirects;
  Transfer transfer(followRedirects, !options.proxy.empty());
  if (ApplyProtocolLimits(handle) != CURLE_OK || ApplyRedirects(handle, followRedirects) != CURLE_OK ||
      ApplyTlsTrust(handle, options.extraCaFile) != CURLE_OK || transfer.Install(handle) != CURLE_OK)
    return {};
  object.Attach(handle);
  curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(connectTimeout.count()));
  curl_easy_setopt(handle, CURLOPT_PROXY, options.proxy.c_str());
  curl_easy_setopt(handle, CURLOPT_URL, target->url.c_str());

  Text headerText =
      ComposeObjectHeaderText(options.requestHeaders, method, url, options.defaultHeaders.value_or(true),
                              options.normalizeHeaderNames.value_or(true));

  // Proxy credentials. The Proxy-Authorization line goes to the proxy alone
  // (with the CONNECT of a tunnel, or with a request the proxy forwards),
  // never to the server.
  CurlHeaderList proxyHeaders;
  if (!options.proxy.empty() && !options.proxyUser.empty()) {
    if (options.credentialsTarget == 1) {
      curl_easy_setopt(handle, CURLOPT_PROXYUSERNAME, options.proxyUser.c_str());
      curl_easy_setopt(handle, CURLOPT_PROXYPASSWORD, options.proxyPassword.c_str());
      curl_easy_setopt(handle, CURLOPT_PROXYAUTH, static_cast<long>(CURLAUTH_BASIC));
      Text pair = options.proxyUser + ":" + options.proxyPassword;
      AddHeaderLine(proxyHeaders, "Proxy-Authorization: Basic " + Base64Encode(text::ToBytes(pair)));
    } else if (options.credentialsTarget == 0) {
      curl_easy_setopt(handle, CURLOPT_USERNAME, options.proxyUser.c_str());
      curl_easy_setopt(handle, CURLOPT_PASSWORD, options.proxyPassword.c_str());
      curl_easy_setopt(handle, CURLOPT_HTTPAUTH, static_cast<long>(CURLAUTH_BASIC));
    }
  }

  RequestHeaderSet set;
  if (options.cookies) {
    if (!options.cookies->empty() && text::ContainsText(*options.cookies, "Cookie:", true))
      *options.cookies = text::ReplaceText(*options.cookies, "Cookie:", "", true);
    set.Set("Cookie", *options.cookies);
  }
  for (const auto& [name, value] : ObjectHeaderLines(headerText)) set.Set(name, value);

  CurlHeaderList headers;
  std::vector<std::string> names;
  for (const auto& [name, value] : set.entries()) {
    if (AddHeaderLine(headers, name + ": " + value)) names.push_back(name);
  }
  SuppressOwnHeaders(headers, names);
  curl_easy_setopt(handle, CURLOPT_HTTPHEADER, headers.get());
  curl_easy_setopt(handle, CURLOPT_PROXYHEADER, proxyHeaders.get());

  const std::string body =
      options.bodyBytes.empty() ? text::GbkToUtf8(options.bodyText) : text::ToString(options.bodyBytes);
  const bool carriesBody = CarriesBody(method, body.size());
  ApplyMethod(handle, method, carriesBody);
  if (carriesBody) ApplyBody(handle, body);

  TransferResult result = transfer.Run(multi, handle, idleTimeout, deadline);
  if (options.roundTrip) *options.roundTrip = result.roundTrip;
  why = FailureOf(result);
  if (why == RequestFailure::kNone && !result.finalHead) why = RequestFailure::kBroken;
  if (why != RequestFailure::kNone) return {};
  long status = 0;
  curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status);
  return {std::move(result.body), HeaderLinesOf(result.head), static_cast<int>(status)};
}

}  // namespace

Bytes HttpFetchObject(const Text& url, const HttpFetchObjectOptions& options) {
  const auto deadline = std::chrono::steady_clock::now() + options.deadline;
  RequestFailure discardedFailure;
  RequestFailure& why = options.failure ? *options.failure : discardedFailure;
  why = RequestFailure::kSetup;
  HttpRequestObject& object = options.requestObject ? *options.requestObject : SharedRequestObject();
  if (!object.valid()) return {};
  HttpRequestObject::Lease handles = object.Borrow();
  if (!handles) return {};

  Answer answer = Exchange(handles.easy(), handles.multi(), url, options, object,
                           options.requestObject != nullptr, deadline, why);

  if (options.responseHeaders) *options.responseHeaders = answer.headers;
  if (options.status) *options.status = answer.status;
  Text responseCookies = CookiesFromHeaders(answer.headers);
  if (options.mergeCookies.value_or(true) && options.cookies)
    responseCookies = MergeCookies(*options.cookies, responseCookies);
  if (options.responseCookies) *options.responseCookies = responseCookies;
  return answer.body;
}

}  // namespace tplpush::http
