// Composing a template message: parse the skeleton, set nine members, write
// the JSON.
#include <benchmark/benchmark.h>

#include <string>

#include "json/json_document.h"
#include "text/encoding.h"

namespace tplpush {
namespace {

constexpr const char* kSkeleton = R"({
  "touser": "OPENID",
  "template_id": "ngqIpbwh8bUfcSsECmogfXcV14J0tQlEpBO27izEYtY",
  "url": "https://weixin.qq.com/download",
  "data": {
    "first": {"value": "恭喜你购买成功！", "color": "#173177"},
    "keyword1": {"value": "巧克力", "color": "#173177"},
    "keyword2": {"value": "39.8元", "color": "#173177"},
    "keyword3": {"value": "2014年9月22日", "color": "#173177"},
    "keyword4": {"value": "2014年9月22日", "color": "#173177"},
    "remark": {"value": "欢迎再次购买！", "color": "#173177"}
  }
})";

Text G(const char* utf8) { return Utf16ToGbk(Utf8ToUtf16(utf8)); }

void BM_ComposeTemplateMessage(benchmark::State& state) {
  const Text skeleton = G(kSkeleton);
  const Text first = G("您好，您的订单已发货");
  const Text k1 = G("巧克力礼盒");
  const Text k2 = G("128.00元");
  const Text k3 = G("2024年5月1日");
  const Text k4 = G("顺丰快递 SF1234567890");
  const Text remark = G("感谢您的支持！😀");
  std::size_t bytes = 0;
  for (auto _ : state) {
    JsonDocument doc;
    doc.Parse(skeleton);
    doc.SetValue("touser", "o6_bmjrPTlm6_2sgVt7hMZOPfL2M");
    doc.SetValue("template_id", "ngqIpbwh8bUfcSsECmogfXcV14J0tQlEpBO27izEYtY");
    doc.SetValue("url", "https://example.com/orders/42");
    doc.SetValue("data.first.value", first);
    doc.SetValue("data.keyword1.value", k1);
    doc.SetValue("data.keyword2.value", k2);
    doc.SetValue("data.keyword3.value", k3);
    doc.SetValue("data.keyword4.value", k4);
    doc.SetValue("data.remark.value", remark);
    bytes += doc.ToJson().size();
  }
  benchmark::DoNotOptimize(bytes);
}
BENCHMARK(BM_ComposeTemplateMessage)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace tplpush
