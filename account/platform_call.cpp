/*
 * Makes one blocking libcurl request to the platform and classifies what comes back. CallPlatform
 * sets up the handle and collects the body through OnBytes, then hands the body and the HTTP
 * status to ReplyFailure. FailureOfCode turns a libcurl error code into the failure kind that the
 * no-reply wording needs.
 */
#include "account/platform_call.h"

#include <curl/curl.h>

#include <algorithm>
#include <nlohmann/json.hpp>

#include "account/failure_text.h"
#include "http/curl_handles.h"
#include "http/request_setup.h"
#include "http/tls_trust.h"
#include "http/transfer.h"
#include "text/encoding.h"

namespace tplpush::account {
namespace {

// This is the libcurl write callback: it appends each chunk to the std::string given as WRITEDATA
// and reports every byte as taken, since returning less would abort the transfer.
std::size_t OnBytes(char* data, std::size_t size, std::size_t count, void* out) {
  static_cast<std::string*>(out)->append(data, size * count);
  return size * count;
}

}  // namespace

http::RequestFailure FailureOfCode(int curlCode) {
  http::TransferResult result;
  result.code = static_cast<CURLcode>(curlCode);
  return http::FailureOf(result);
}

std::optional<CallFailure> ReplyFailure(const Text& url, long httpStatus, std::string_view utf8) {
  // The body is parsed without exceptions, so bad JSON comes back as a discarded value. The HTTP
  // status is only used in the wording of an unexpected reply, so a JSON object without a non-zero
  // errcode is good whatever the status.
  const nlohmann::json reply = nlohmann::json::parse(utf8, nullptr, false);
  if (reply.is_discarded() || !reply.is_object())
    return CallFailure{.text = DescribeUnexpectedReply(url, std::to_string(httpStatus))};
  const auto errcode = reply.find("errcode");
  if (errcode == reply.end() || !errcode->is_number() || errcode->get<long>() == 0) return std::nullopt;
  const auto errmsg = reply.find("errmsg");
  const Text message =
      errmsg != reply.end() && errmsg->is_string() ? text::Utf8ToGbk(errmsg->get<std::string>()) : Text();
  return CallFailure{.errcode = errcode->get<long>(),
                     .text = DescribePlatformError(errcode->get<long>(), message),
                     .errmsg = message};
}

PlatformReply CallPlatform(const Text& url, const std::string* jsonBody, const std::string& caFile,
                           std::chrono::milliseconds deadline) {
  PlatformReply result;
  http::CurlEasy easy(curl_easy_init());
  http::CurlHeaderList headers;
  CURL* e = easy.get();
  // Each setup step runs only if the one before succeeded. An empty proxy string keeps libcurl
  // from using any proxy, and NOSIGNAL keeps the timeout from relying on signals.
  bool ok = e != nullptr && http::ApplyProtocolLimits(e) == CURLE_OK &&
            http::ApplyRedirects(e, false) == CURLE_OK && http::ApplyTlsTrust(e, caFile) == CURLE_OK &&
            curl_easy_setopt(e, CURLOPT_PROXY, "") == CURLE_OK &&
            curl_easy_setopt(e, CURLOPT_URL, url.c_str()) == CURLE_OK &&
            curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &OnBytes) == CURLE_OK &&
            curl_easy_setopt(e, CURLOPT_WRITEDATA, &result.utf8) == CURLE_OK &&
            curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, static_cast<long>(deadline.count())) == CURLE_OK &&
            curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L) == CURLE_OK;
  // POSTFIELDS does not copy the body, so *jsonBody must stay alive until the transfer returns;
  // headers lives to the end of the function for the same reason.
  if (ok && jsonBody != nullptr) {
    ok = http::AddHeaderLine(headers, "Content-Type: application/json; charset=utf-8") &&
         http::SuppressOwnHeaders(headers, {"Content-Type"}) &&
         curl_easy_setopt(e, CURLOPT_HTTPHEADER, headers.get()) == CURLE_OK &&
         curl_easy_setopt(e, CURLOPT_POST, 1L) == CURLE_OK &&
         curl_easy_setopt(e, CURLOPT_POSTFIELDS, jsonBody->data()) == CURLE_OK &&
         curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(jsonBody->size())) ==
             CURLE_OK;
  }
  if (!ok) {
    result.failure = CallFailure{.text = DescribeNoReply(url)};
    return result;
  }
  const CURLcode code = curl_easy_perform(e);
  if (code != CURLE_OK) {
    const http::RequestFailure why = FailureOfCode(code);
    result.failure = CallFailure{.text = DescribeNoReply(url, why, curl_easy_strerror(code))};
    // A failed transfer may leave part of a body behind, so it is cleared and utf8 is empty
    // whenever the failure is "no reply".
    result.utf8.clear();
    return result;
  }
  long status = 0;
  curl_easy_getinfo(e, CURLINFO_RESPONSE_CODE, &status);
  result.failure = ReplyFailure(url, status, result.utf8);
  return result;
}

}  // namespace tplpush::account
