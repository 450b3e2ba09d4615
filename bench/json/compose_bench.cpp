// Composing a template message: parse the skeleton, set nine members, write
// the JSON.
#include <benchmark/benchmark.h>

#include <string>

#include "account/message.h"
#include "text/encoding.h"

namespace tplpush {
namespace {

// Turns a UTF-8 literal into GBK by way of UTF-16, so every Chinese field below holds the GBK text
// that ComposeTemplateMessage is given.
Text G(const char* utf8) { return text::Utf16ToGbk(text::Utf8ToUtf16(utf8)); }

void BM_ComposeTemplateMessage(benchmark::State& state) {
  account::MessageFields fields;
  fields.touser = "o6_bmjrPTlm6_2sgVt7hMZOPfL2M";
  fields.template_id = "ngqIpbwh8bUfcSsECmogfXcV14J0tQlEpBO27izEYtY";
  fields.url = "https://example.com/orders/42";
  fields.first = G("您好，您的订单已发货");
  fields.keyword1 = G("巧克力礼盒");
  fields.keyword2 = G("128.00元");
  fields.keyword3 = G("2024年5月1日");
  fields.keyword4 = G("顺丰快递 SF1234567890");
  // The remark ends with a character outside the Basic Multilingual Plane, which reaches GBK
  // through a UTF-16 surrogate pair.
  fields.remark = G("感谢您的支持！😀");
  std::size_t bytes = 0;
  // Summing each message's size into bytes, then passing it to DoNotOptimize, keeps the compose
  // call from being dropped as unused work.
  for (auto _ : state) bytes += account::ComposeTemplateMessage(fields).size();
  benchmark::DoNotOptimize(bytes);
}
BENCHMARK(BM_ComposeTemplateMessage)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace tplpush
