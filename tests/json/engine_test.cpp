// The engine underneath: its memory budget, protected calls, kept code, and
// surviving a fatal engine error.
#include <gtest/gtest.h>

#include <cstring>

#include "json/heap_budget.h"
#include "json/json_document.h"
#include "json/script_calls.h"
#include "json/script_engine.h"

namespace tplpush {
namespace {

using json::ScriptValue;

TEST(HeapBudget, CountsRefusesAndReleases) {
  json::HeapBudget budget(1000);
  void* a = budget.Allocate(400);
  ASSERT_NE(a, nullptr);
  std::memset(a, 1, 400);
  EXPECT_EQ(budget.InUse(), 400u);
  EXPECT_EQ(budget.Allocate(601), nullptr);
  void* b = budget.Allocate(600);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(budget.Reallocate(a, 401), nullptr);  // would pass the limit; `a` stays
  EXPECT_EQ(static_cast<unsigned char*>(a)[399], 1);
  a = budget.Reallocate(a, 100);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(static_cast<unsigned char*>(a)[99], 1);
  EXPECT_EQ(budget.InUse(), 700u);
  EXPECT_EQ(budget.Reallocate(b, 0), nullptr);
  EXPECT_EQ(budget.InUse(), 100u);
  void* c = budget.Reallocate(nullptr, 50);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(budget.Blocks(), 2u);
  budget.ReleaseAll();  // frees a and c
  EXPECT_EQ(budget.InUse(), 0u);
  EXPECT_EQ(budget.Blocks(), 0u);
}

TEST(ScriptEngine, StaysWithinItsHeapLimit) {
  auto engine = ScriptEngine::Create(8u << 20);
  ASSERT_TRUE(engine);
  EXPECT_FALSE(json::RunProgram(engine.get(), "var s = 'x'; while (true) s += s;"));
  EXPECT_FALSE(json::RunProgram(engine.get(), "var a = []; while (true) a.push({k: [1, 2, 3]});"));
  EXPECT_LE(engine->HeapBytes(), engine->HeapLimit());
  ASSERT_TRUE(engine->Usable());
  json::RunProgram(engine.get(), "s = null; a = null;");
  EXPECT_EQ(json::Evaluate(engine.get(), "1 + 1").number, 2);
}

TEST(ScriptEngine, KeptCodeSeesTheCurrentState) {
  auto engine = ScriptEngine::Create();
  ASSERT_TRUE(engine);
  ASSERT_TRUE(json::RunProgram(engine.get(), "var x = 1;"));
  EXPECT_EQ(json::Evaluate(engine.get(), "x + 1", true).number, 2);
  json::RunProgram(engine.get(), "x = 41;");
  EXPECT_EQ(json::Evaluate(engine.get(), "x + 1", true).number, 42);
  // Code that failed to compile is not kept in a broken state.
  EXPECT_FALSE(json::Evaluate(engine.get(), "x +", true).Ok());
  EXPECT_FALSE(json::Evaluate(engine.get(), "x +", true).Ok());
  const std::string f = "(function (a) { return a + x; })";
  EXPECT_EQ(json::CallFunction(engine.get(), f, {json::ScriptArg::Number(1)}).number, 42);
  EXPECT_EQ(json::CallFunction(engine.get(), f, {json::ScriptArg::Json("[5]")}).engineText, "541");
  EXPECT_FALSE(json::CallFunction(engine.get(), f, {json::ScriptArg::Json("[5")}).Ok());
}

TEST(ScriptEngine, ErrorsStayInside) {
  auto engine = ScriptEngine::Create();
  ASSERT_TRUE(engine);
  for (const char* source : {"throw new Error('x')", "throw 'plain'", "undefinedName.x", "null.x", "(",
                             "var f = function () { return 1 + f(); }; f()"}) {
    EXPECT_EQ(json::Evaluate(engine.get(), source).kind, ScriptValue::Kind::kFailed) << source;
  }
  EXPECT_TRUE(engine->Usable());
  EXPECT_EQ(duk_get_top(engine->Context()), 0);
}

duk_ret_t CallFatal(duk_context* ctx, void*) {
  duk_fatal(ctx, "test");
  return 0;
}

TEST(ScriptEngine, AFatalErrorEndsTheEngineNotTheProgram) {
  auto engine = ScriptEngine::Create();
  ASSERT_TRUE(engine);
  EXPECT_FALSE(engine->Run(&CallFatal, nullptr, 0, 1));
  EXPECT_FALSE(engine->Usable());
  EXPECT_FALSE(json::Evaluate(engine.get(), "1").Ok());
  EXPECT_FALSE(engine->Run(&CallFatal, nullptr, 0, 1));
}

TEST(ScriptEngine, ADocumentRecoversFromAFatalErrorByParsing) {
  JsonDocument doc;
  ASSERT_TRUE(doc.Parse(R"({"a":"1"})"));
  JsonDocument copy = doc;
  doc.GetEngine()->Run(&CallFatal, nullptr, 0, 1);
  EXPECT_EQ(doc.GetText("a"), "");
  EXPECT_EQ(copy.ToJson(), "");
  EXPECT_EQ(doc.TypeOf("a"), kJsonOther);
  EXPECT_FALSE(doc.SetValue("a", "2"));
  EXPECT_TRUE(doc.Parse(R"({"a":"3"})"));
  EXPECT_EQ(doc.GetText("a"), "3");
}

}  // namespace
}  // namespace tplpush
