#pragma once
// The failure texts of HttpFetch and where each one can arise on libcurl.
//
// HttpFetch walks its set-up steps in the order of this table; the first one
// that fails ends the call with its text in the status message (except
// kRead, after which the call goes on with the bytes read so far).
#include <string_view>

namespace tplpush::http {

enum class FetchFailure {
  kNoHttpStack,
  kBadUrl,
  kSession,
  kTimeouts,
  kConnection,
  kRequest,
  kCredentials,
  kCertificates,
  kCookies,
  kRedirects,
  kHeaders,
  kSend,
  kNoResponse,
  kRead,
};

struct FetchFailureText {
  FetchFailure failure;
  std::string_view text;  // program text (GB18030)
  bool pumpsMessages;     // the window's messages are processed on the way out
  std::string_view where;
};

inline constexpr FetchFailureText kFetchFailureTexts[] = {
    {FetchFailure::kNoHttpStack,
     "700 \xB5\xB1\xC7\xB0\xCF\xB5\xCD\xB3\xB2\xBB\xD6\xA7\xB3\xD6WinHttp\xB7\xFE\xCE\xF1!",  // 当前系统不支持WinHttp服务!
     true, "curl_version_info: the libcurl in use offers neither HTTP nor HTTPS"},
    {FetchFailure::kBadUrl,
     "701 \xBD\xE2\xCE\xF6URL\xB5\xD8\xD6\xB7\xCA\xA7\xB0\xDC!",  // 解析URL地址失败!
     true, "curl_url: the URL does not parse, has no host, or its scheme is not http or https"},
    {FetchFailure::kSession,
     "702 \xB4\xB4\xBD\xA8WinHttp\xBB\xE1\xBB\xB0\xCA\xA7\xB0\xDC!",  // 创建WinHttp会话失败!
     true, "curl_easy_init, the protocol limits, the proxy (CURLOPT_PROXY) or the transfer callbacks"},
    {FetchFailure::kTimeouts,
     "705 \xC9\xE8\xD6\xC3\xB3\xAC\xCA\xB1\xCA\xB1\xBC\xE4\xCA\xA7\xB0\xDC!",  // 设置超时时间失败!
     true, "CURLOPT_CONNECTTIMEOUT_MS (the idle limit of sending and receiving is kept by the call)"},
    {FetchFailure::kConnection,
     "703 \xB4\xB4\xBD\xA8WinHttp\xC1\xAC\xBD\xD3\xCA\xA7\xB0\xDC!",  // 创建WinHttp连接失败!
     true, "CURLOPT_URL (host and port), HTTP/1.1 and the one-connection-per-call options"},
    {FetchFailure::kRequest,
     "704 \xB4\xB4\xBD\xA8WinHttp\xC7\xEB\xC7\xF3\xCA\xA7\xB0\xDC!",  // 创建WinHttp请求失败!
     true, "the method: CURLOPT_HTTPGET, CURLOPT_POST, CURLOPT_NOBODY or CURLOPT_CUSTOMREQUEST"},
    {FetchFailure::kCredentials,
     "707 \xC9\xE8\xD6\xC3\xB4\xFA\xC0\xED\xC6\xBE\xD6\xA4\xCA\xA7\xB0\xDC!",  // 设置代理凭证失败!
     false, "CURLOPT_USERNAME/PASSWORD/HTTPAUTH or CURLOPT_PROXYUSERNAME/PROXYPASSWORD/PROXYAUTH"},
    {FetchFailure::kCertificates,
     "\xBA\xF6\xC2\xD4\xB4\xED\xCE\xF3/\xD6\xA4\xCA\xE9\xB4\xED\xCE\xF3  \xCA\xA7\xB0\xDC\xA3\xA1",  // 忽略错误/证书错误  失败！
     false, "certificate checking: CURLOPT_SSL_VERIFYPEER/VERIFYHOST on, the extra CA bundle (CURLOPT_CAINFO, CURLOPT_SSL_CTX_FUNCTION)"},
    {FetchFailure::kCookies,
     "708 \xBD\xFB\xD6\xB9\xD7\xD4\xB6\xAF\xC9\xE8\xD6\xC3" "Cookies\xCA\xA7\xB0\xDC!",  // 禁止自动设置Cookies失败!
     false, "never: libcurl keeps no cookie store unless given one, and none is given; cookies travel only in the Cookie line"},
    {FetchFailure::kRedirects,
     "709 \xD6\xD8\xB6\xA8\xCF\xF2\xC9\xE8\xD6\xC3\xCA\xA7\xB0\xDC!",  // 重定向设置失败!
     false, "CURLOPT_FOLLOWLOCATION, CURLOPT_MAXREDIRS, CURLOPT_REDIR_PROTOCOLS_STR, CURLOPT_UNRESTRICTED_AUTH"},
    {FetchFailure::kHeaders,
     "710 \xC9\xE8\xD6\xC3\xD0\xAD\xD2\xE9\xCD\xB7\xCA\xA7\xB0\xDC!",  // 设置协议头失败!
     true, "a header line that is no 'Name: value' line or holds a control byte; curl_slist_append; CURLOPT_HTTPHEADER"},
    {FetchFailure::kSend,
     "711 \xB7\xA2\xCB\xCD\xC7\xEB\xC7\xF3\xCA\xA7\xB0\xDC!",  // 发送请求失败!
     true, "the body options; name resolution, connecting, proxy tunnel, TLS handshake or certificate check, "
           "sending the request, or one of them running past its time"},
    {FetchFailure::kNoResponse,
     "712 \xB7\xFE\xCE\xF1\xC6\xF7\xCE\xB4\xCF\xEC\xD3\xA6!",  // 服务器未响应!
     true, "the request went out but no complete status line and headers of a final response came back: "
           "nothing arrived in time, the connection closed first, the reply was no HTTP, or a redirect "
           "could not be followed"},
    {FetchFailure::kRead,
     "713 \xB6\xC1\xC8\xA1\xCA\xFD\xBE\xDD\xCA\xA7\xB0\xDC!",  // 读取数据失败!
     false, "the body broke off or stalled after the headers; the bytes read so far are kept"},
};

constexpr const FetchFailureText& FetchFailureTextOf(FetchFailure failure) {
  for (const FetchFailureText& entry : kFetchFailureTexts)
    if (entry.failure == failure) return entry;
  return kFetchFailureTexts[0];
}

}  // namespace tplpush::http
