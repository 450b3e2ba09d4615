// The engine underneath: its memory budget, protected calls, kept code, and
// surviving a fatal engine error.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "json/heap_budget.h"
#include "json/json_document.h"
#include "json/script_calls.h"
#include "json/script_engine.h"

namespace tplpush {
namespace {

using json::ScriptValue;

TEST(HeapBudget, CountsRefusesAndReleases) {
  json::HeapBudget budget(std::size_t{1} << 20);
  void* a = budget.Allocate(100000);
  ASSERT_NE(a, nullptr);
  std::memset(a, 1, 100000);
  // The header size is whatever InUse counts beyond the requested bytes. For example, an InUse of
  // 100032 gives a header of 32, which must not exceed 64.
  const std::size_t header = budget.InUse() - 100000;  // bookkeeping of a large block
  EXPECT_LE(header, 64u);
  // With 100000 bytes already in use, a further 1 MiB request would pass the 1 MiB limit, so it is
  // refused.
  EXPECT_EQ(budget.Allocate(std::size_t{1} << 20), nullptr);
  // The largest size_t cannot have a header added without wrapping, and the expected result is
  // still null.
  EXPECT_EQ(budget.Allocate(~std::size_t{0}), nullptr);
  // A refused growth leaves the old block allocated with its contents, which the next line reads
  // back.
  EXPECT_EQ(budget.Reallocate(a, std::size_t{2} << 20), nullptr);  // `a` stays as it was
  EXPECT_EQ(static_cast<unsigned char*>(a)[99999], 1);
  a = budget.Reallocate(a, 200000);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(static_cast<unsigned char*>(a)[99999], 1);
  // InUse grows by the size difference only, so the old block's count was replaced rather than
  // added to.
  EXPECT_EQ(budget.InUse(), 200000u + header);

  // Small blocks: a freed block serves the next request of its class, a
  // block grown within its class stays where it is, one grown past it moves.
  void* s = budget.Allocate(40);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(s) % alignof(std::max_align_t), 0u);
  std::memset(s, 7, 40);
  // 40 and 48 bytes share a size class, so the block grows in place.
  EXPECT_EQ(budget.Reallocate(s, 48), s);
  void* moved = budget.Reallocate(s, 300);
  ASSERT_NE(moved, nullptr);
  EXPECT_EQ(static_cast<unsigned char*>(moved)[39], 7);
  // Moving to 300 freed the 40-byte block, and a 33-byte request of the same class gets it back.
  void* again = budget.Allocate(33);
  EXPECT_EQ(again, s);
  // Reallocating to zero frees the block and returns null.
  EXPECT_EQ(budget.Reallocate(again, 0), nullptr);
  EXPECT_GE(budget.InUse(), 200000u + 300u + header);
  EXPECT_LE(budget.InUse(), 200000u + 300u + header + 64u);
  // Only `a` and `moved` are still live.
  EXPECT_EQ(budget.Blocks(), 2u);

  budget.ReleaseAll();  // frees `a`, `moved` and the chunk
  EXPECT_EQ(budget.InUse(), 0u);
  EXPECT_EQ(budget.Held(), 0u);
  EXPECT_EQ(budget.Blocks(), 0u);
}

// Fills the budget with 32-byte blocks and frees them all, then checks that 500-byte requests can
// still use more than half the limit.
TEST(HeapBudget, FreedSmallBlocksDoNotStarveOtherSizes) {
  const std::size_t limit = std::size_t{4} << 20;
  json::HeapBudget budget(limit);
  std::vector<void*> blocks;
  while (void* p = budget.Allocate(32)) blocks.push_back(p);
  // The loop stops only at the first refusal, so usage ends within 64 bytes of the limit.
  EXPECT_GT(budget.InUse(), limit - 64);
  for (void* p : blocks) budget.Free(p);
  blocks.clear();
  // Held memory may grow to twice the limit, not past it.
  while (void* p = budget.Allocate(500)) blocks.push_back(p);
  EXPECT_GT(budget.InUse(), limit / 2);
  EXPECT_LE(budget.Held(), 2 * limit);
  for (void* p : blocks) budget.Free(p);
  EXPECT_EQ(budget.InUse(), 0u);
}

// Each runaway script must fail on memory, leaving the engine usable, instead of ending the
// process.
TEST(ScriptEngine, StaysWithinItsHeapLimit) {
  auto engine = json::ScriptEngine::Create(8u << 20);
  ASSERT_TRUE(engine);
  EXPECT_FALSE(json::RunProgram(engine.get(), "(function () { var s = 'x'; while (true) s += s; })()"));
  EXPECT_FALSE(
      json::RunProgram(engine.get(), "(function () { var a = []; while (true) a.push({k: [1, 2]}); })()"));
  EXPECT_LE(engine->HeapBytes(), engine->HeapLimit());
  ASSERT_TRUE(engine->Usable());
  // What the failed code built is gone with it.
  EXPECT_LT(engine->HeapBytes(), engine->HeapLimit() / 2);
  EXPECT_EQ(json::Evaluate(engine.get(), "1 + 1").number, 2);
}

TEST(ScriptEngine, KeptCodeSeesTheCurrentState) {
  auto engine = json::ScriptEngine::Create();
  ASSERT_TRUE(engine);
  ASSERT_TRUE(json::RunProgram(engine.get(), "var x = 1;"));
  // The second Evaluate must see x as 41, so kept code reads current globals rather than an
  // earlier result.
  EXPECT_EQ(json::Evaluate(engine.get(), "x + 1", true).number, 2);
  json::RunProgram(engine.get(), "x = 41;");
  EXPECT_EQ(json::Evaluate(engine.get(), "x + 1", true).number, 42);
  // Code that failed to compile is not kept in a broken state.
  EXPECT_FALSE(json::Evaluate(engine.get(), "x +", true).Ok());
  // The same broken source is tried twice, and both attempts must fail the same way.
  EXPECT_FALSE(json::Evaluate(engine.get(), "x +", true).Ok());
  const std::string f = "(function (a) { return a + x; })";
  EXPECT_EQ(json::CallFunction(engine.get(), f, {json::ScriptArg::Number(1)}).number, 42);
  // The JSON argument becomes the array [5]; adding 41 to it joins them as text, giving "541".
  EXPECT_EQ(json::CallFunction(engine.get(), f, {json::ScriptArg::Json("[5]")}).engineText, "541");
  EXPECT_FALSE(json::CallFunction(engine.get(), f, {json::ScriptArg::Json("[5")}).Ok());
}

TEST(ScriptEngine, ErrorsStayInside) {
  auto engine = json::ScriptEngine::Create();
  ASSERT_TRUE(engine);
  // These cover a thrown Error, a thrown string, a reference error, a type error, a syntax error
  // and unbounded recursion.
  for (const char* source : {"throw new Error('x')", "throw 'plain'", "undefinedName.x", "null.x", "(",
                             "var f = function () { return 1 + f(); }; f()"}) {
    EXPECT_EQ(json::Evaluate(engine.get(), source).kind, ScriptValue::Kind::kFailed) << source;
  }
  EXPECT_TRUE(engine->Usable());
  // A failed evaluation leaves nothing on the value stack.
  EXPECT_EQ(duk_get_top(engine->Context()), 0);
}

duk_ret_t CallFatal(duk_context* ctx, void*) {
  duk_fatal(ctx, "test");
  return 0;
}

TEST(ScriptEngine, AFatalErrorEndsTheEngineNotTheProgram) {
  auto engine = json::ScriptEngine::Create();
  ASSERT_TRUE(engine);
  // Run reports the fatal error as a failure, and the test process keeps running.
  EXPECT_FALSE(engine->Run(&CallFatal, nullptr, 0, 1));
  EXPECT_FALSE(engine->Usable());
  EXPECT_FALSE(json::Evaluate(engine.get(), "1").Ok());
  EXPECT_FALSE(engine->Run(&CallFatal, nullptr, 0, 1));
}

TEST(ScriptEngine, ADocumentRecoversFromAFatalErrorByParsing) {
  json::JsonDocument doc;
  ASSERT_TRUE(doc.Parse(R"({"a":"1"})"));
  json::JsonDocument copy = doc;
  // `copy` shares this engine, so after the fatal error it loses its content too; only a new Parse
  // brings `doc` back.
  doc.GetEngine()->Run(&CallFatal, nullptr, 0, 1);
  EXPECT_EQ(doc.GetText("a"), "");
  EXPECT_EQ(copy.ToJson(), "");
  EXPECT_EQ(doc.TypeOf("a"), json::kJsonOther);
  EXPECT_FALSE(doc.SetValue("a", "2"));
  EXPECT_TRUE(doc.Parse(R"({"a":"3"})"));
  EXPECT_EQ(doc.GetText("a"), "3");
}

}  // namespace
}  // namespace tplpush
