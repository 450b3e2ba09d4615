// Code page conversions of ordinary Chinese text (a template message's
// sentence, punctuation and digits, 20 times over) beside the C library's
// converter alone: the GB18030 corrections must cost next to nothing when
// the text holds none of the characters they concern.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>

#include "text/encoding.h"
#include "text/iconv_handle.h"

namespace tplpush::bench {
namespace {

std::u16string Sentences() {
  std::u16string one = u"尊敬的客户，您好！您购买的商品已发货，订单号：２０２４，请注意查收。欢迎再次光临！";
  std::u16string out;
  for (int i = 0; i < 20; ++i) out += one;
  return out;
}

void BM_DecodeGb18030(benchmark::State& state) {
  const std::string bytes = text::Utf16ToGbk(Sentences());
  for (auto _ : state) benchmark::DoNotOptimize(text::GbkToUtf16(bytes));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(BM_DecodeGb18030);

void BM_DecodeIconvAlone(benchmark::State& state) {
  const std::string bytes = text::Utf16ToGbk(Sentences());
  for (auto _ : state) {
    std::string out;
    text::IconvConvert("UTF-16LE", "GB18030", bytes, 1, std::string_view("\xFD\xFF", 2), out);
    std::u16string units(out.size() / 2, u'\0');
    std::memcpy(units.data(), out.data(), units.size() * 2);
    benchmark::DoNotOptimize(units);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(BM_DecodeIconvAlone);

void BM_EncodeGb18030(benchmark::State& state) {
  const std::u16string units = Sentences();
  for (auto _ : state) benchmark::DoNotOptimize(text::Utf16ToGbk(units));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * units.size() * 2));
}
BENCHMARK(BM_EncodeGb18030);

void BM_EncodeIconvAlone(benchmark::State& state) {
  const std::u16string units = Sentences();
  const std::string_view in(reinterpret_cast<const char*>(units.data()), units.size() * 2);
  for (auto _ : state) {
    std::string out;
    text::IconvConvert("GB18030", "UTF-16LE", in, 2, "?", out);
    benchmark::DoNotOptimize(out);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * units.size() * 2));
}
BENCHMARK(BM_EncodeIconvAlone);

}  // namespace
}  // namespace tplpush::bench
