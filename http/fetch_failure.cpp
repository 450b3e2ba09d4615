#include "http/fetch_failure.h"

#include <array>
#include <cstddef>
#include <string_view>

#include "text/literal.h"

namespace tplpush::http {
namespace {

// Indexed by FetchFailure. The texts are the ones administrators and their
// scripts have always seen, old product names included; keep them as they are.
constexpr std::string_view kTexts[] = {
    "700 当前系统不支持WinHttp服务!",
    "701 解析URL地址失败!",
    "702 创建WinHttp会话失败!",
    "705 设置超时时间失败!",
    "703 创建WinHttp连接失败!",
    "704 创建WinHttp请求失败!",
    "707 设置代理凭证失败!",
    "忽略错误/证书错误  失败！",
    "708 禁止自动设置Cookies失败!",
    "709 重定向设置失败!",
    "710 设置协议头失败!",
    "711 发送请求失败!",
    "712 服务器未响应!",
    "713 读取数据失败!",
};
constexpr std::size_t kCount = std::size(kTexts);
static_assert(kCount == static_cast<std::size_t>(FetchFailure::kRead) + 1);

}  // namespace

bool PumpsMessages(FetchFailure failure) {
  for (const FetchFailure quiet : {FetchFailure::kCredentials, FetchFailure::kCertificates,
                                   FetchFailure::kCookies, FetchFailure::kRedirects, FetchFailure::kRead})
    if (failure == quiet) return false;
  return true;
}

const Text& to_string(FetchFailure failure) {
  static const std::array<Text, kCount> texts = [] {
    std::array<Text, kCount> converted;
    for (std::size_t i = 0; i < kCount; ++i) converted[i] = text::Literal(kTexts[i]);
    return converted;
  }();
  const auto index = static_cast<std::size_t>(failure);
  return texts[index < kCount ? index : 0];
}

}  // namespace tplpush::http
