/*
 * Sends one HTTP request per call through a fresh libcurl easy handle and fills an HttpReply. The
 * body and header callbacks append into the reply passed to them as their user pointer, and
 * Perform sets the status and error text after the transfer. HttpGet and HttpPost differ only in
 * whether Perform gets a body, which makes it a POST.
 */
#include "tests/support/http_client.h"

#include <curl/curl.h>
#include <strings.h>

#include "handles/c_handle.h"

namespace tplpush::test {
namespace {

// Returning size * count tells libcurl the whole chunk was taken; any other count would abort the
// transfer.
std::size_t AppendBody(char* data, std::size_t size, std::size_t count, void* reply) {
  static_cast<HttpReply*>(reply)->body.append(data, size * count);
  return size * count;
}

std::size_t AppendHeader(char* data, std::size_t size, std::size_t count, void* reply) {
  // libcurl hands over one header line at a time, including its CRLF, which is stripped here.
  std::string line(data, size * count);
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
  auto& headers = static_cast<HttpReply*>(reply)->headers;
  if (line.rfind("HTTP/", 0) == 0) headers.clear();  // a new response (after 100 Continue)
  const std::size_t colon = line.find(':');
  if (colon != std::string::npos) {
    // The value skips leading spaces and tabs: "X-A:  v" gives ("X-A", "v"), and "X-A:" gives an
    // empty value. Status and blank lines have no colon and are skipped.
    const std::size_t value = line.find_first_not_of(" \t", colon + 1);
    headers.emplace_back(line.substr(0, colon), value == std::string::npos ? "" : line.substr(value));
  }
  return size * count;
}

HttpReply Perform(const std::string& url, const std::string* body, const HttpOptions& options) {
  HttpReply reply;
  handles::CHandle<CURL, curl_easy_cleanup> curl(curl_easy_init());
  if (!curl) {
    reply.error = "curl_easy_init failed";
    return reply;
  }
  handles::CHandle<curl_slist, curl_slist_free_all> headers;
  bool hasContentType = false;
  for (const std::string& line : options.headers) {
    // 13 is the length of "Content-Type:", compared in any case.
    if (strncasecmp(line.c_str(), "Content-Type:", 13) == 0) hasContentType = true;
    // curl_slist_append returns the head of the list, so ownership passes out with release and
    // comes back with reset.
    headers.reset(curl_slist_append(headers.release(), line.c_str()));
  }
  if (body != nullptr && !hasContentType) {
    headers.reset(curl_slist_append(headers.release(), "Content-Type: application/json"));
  }
  // libcurl writes into this buffer during curl_easy_perform, so it must live until after that
  // call.
  char error[CURL_ERROR_SIZE] = {};
  curl_easy_setopt(curl.get(), CURLOPT_URL, url.c_str());
  // Keeps libcurl from using signals for its timeouts, which matters when tests run threads.
  curl_easy_setopt(curl.get(), CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl.get(), CURLOPT_TIMEOUT_MS, options.timeoutMs);
  curl_easy_setopt(curl.get(), CURLOPT_ERRORBUFFER, error);
  curl_easy_setopt(curl.get(), CURLOPT_WRITEFUNCTION, AppendBody);
  curl_easy_setopt(curl.get(), CURLOPT_WRITEDATA, &reply);
  curl_easy_setopt(curl.get(), CURLOPT_HEADERFUNCTION, AppendHeader);
  curl_easy_setopt(curl.get(), CURLOPT_HEADERDATA, &reply);
  if (!options.caFile.empty()) curl_easy_setopt(curl.get(), CURLOPT_CAINFO, options.caFile.c_str());
  if (headers) curl_easy_setopt(curl.get(), CURLOPT_HTTPHEADER, headers.get());
  if (body != nullptr) {
    curl_easy_setopt(curl.get(), CURLOPT_POST, 1L);
    // The size is set explicitly so the body is not read as a C string. libcurl uses the body in
    // place, so it must outlive curl_easy_perform.
    curl_easy_setopt(curl.get(), CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body->size()));
    curl_easy_setopt(curl.get(), CURLOPT_POSTFIELDS, body->data());
  }
  const CURLcode code = curl_easy_perform(curl.get());
  // Read even after a failure; status stays 0 when no response came.
  curl_easy_getinfo(curl.get(), CURLINFO_RESPONSE_CODE, &reply.status);
  // The error buffer's detailed text is preferred over the generic text for the code.
  if (code != CURLE_OK) reply.error = error[0] != '\0' ? error : curl_easy_strerror(code);
  return reply;
}

}  // namespace

std::string HttpReply::Header(const std::string& name) const {
  for (const auto& [key, value] : headers) {
    if (strcasecmp(key.c_str(), name.c_str()) == 0) return value;
  }
  return {};
}

HttpReply HttpGet(const std::string& url, const HttpOptions& options) {
  return Perform(url, nullptr, options);
}

HttpReply HttpPost(const std::string& url, const std::string& body, const HttpOptions& options) {
  return Perform(url, &body, options);
}

}  // namespace tplpush::test
