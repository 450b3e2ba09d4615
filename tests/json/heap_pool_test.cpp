// Heaps that serve one document after another: what goes back to the pool,
// what a document on a used heap can see, and what never goes back.
//
// Every test runs on a thread of its own, so it starts with an empty pool.
#include "json/heap_pool.h"

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "json/json_document.h"
#include "json/script_calls.h"

namespace tplpush {
namespace {

using json::PooledHeaps;

void OnNewThread(const std::function<void()>& body) {
  std::thread thread(body);
  thread.join();
}

// What a script sees of the engine around the document: the globals, and the
// members of the built-ins document values inherit from. Probing runs script,
// so the probing document's heap never goes back. (The expression's value is
// evaluated once more unless it is no string, hence the array around it.)
Text Surroundings(json::JsonDocument& doc) {
  doc.AssignExpression(
      "probe",
      "[[Object.getOwnPropertyNames(this), Object.getOwnPropertyNames(Object.prototype), "
      "Object.getOwnPropertyNames(Array.prototype), Object.getOwnPropertyNames(String.prototype), "
      "Object.getOwnPropertyNames(Function.prototype)].map(function (n) { return n.sort().join(); }).join(' "
      "| ') + "
      "' | ' + [typeof str_all, typeof leaked, str_reg.lastIndex, [].length, "
      "Array.prototype.length].join()]");
  return doc.GetText("probe");
}

// Surroundings of a document on a heap set up anew.
Text FreshSurroundings() {
  Text fresh;
  OnNewThread([&] {
    json::JsonDocument doc;
    fresh = Surroundings(doc);
  });
  return fresh;
}

TEST(HeapPool, AHeapGoesBackWhenItsLastHolderIsDone) {
  OnNewThread([] {
    EXPECT_EQ(PooledHeaps(), 0u);
    {
      json::JsonDocument a;
      ASSERT_TRUE(a.Parse(R"({"x":"1"})"));
      json::JsonDocument b = a;
      a = json::JsonDocument();
      EXPECT_EQ(PooledHeaps(), 0u);  // b still holds it
      b.SetValue("y", "2");
      EXPECT_EQ(b.ToJson(), R"({"x":"1","y":"2"})");
      // A new parse gives b another heap and lets the first one go.
      ASSERT_TRUE(b.Parse("[]"));
      EXPECT_EQ(PooledHeaps(), 0u);  // the same heap, right away
      json::JsonDocument c;
      c.ToJson();
      EXPECT_EQ(PooledHeaps(), 0u);
    }
    EXPECT_EQ(PooledHeaps(), 2u);  // a's (later b's) and c's
    json::JsonDocument d;
    ASSERT_TRUE(d.Parse(R"({"z":1})"));
    EXPECT_EQ(PooledHeaps(), 1u);
  });
}

TEST(HeapPool, ADocumentOnAUsedHeapSeesNothingOfTheLastOne) {
  const Text fresh = FreshSurroundings();
  ASSERT_FALSE(fresh.empty());
  OnNewThread([&] {
    {
      // Every operation a heap may go back after.
      json::JsonDocument doc;
      ASSERT_TRUE(
          doc.Parse(R"({"secret":"s","list":["a","b",{"k":"v"}],"obj":{"n":1},"data":{"first":{}}})"));
      doc.SetValue("data.first.value", "x\\y");
      doc.SetValue("added", R"({"deep":[1]})", true);
      doc.SetNumber("obj.m", 2.5);
      doc.AddElement("c", "list");
      doc.AddElement(R"({"j":1})", "fresh", true, true);
      doc.SetElement(0, "list", "A");
      doc.RemoveElement(1, "list");
      doc.Remove("obj.n");
      std::vector<Text> out;
      EXPECT_EQ(doc.GetAllValues(out, "", true), 8);
      EXPECT_EQ(doc.GetMemberNames(out, "obj"), 1);
      EXPECT_EQ(doc.GetCount("list"), 3);
      EXPECT_EQ(doc.GetElementText(0, "list"), "A");
      EXPECT_EQ(doc.GetElementText(0, "list"), "A");
      EXPECT_EQ(doc.TypeOf("list[1].k"), json::kJsonString);
      EXPECT_EQ(doc.GetDocument("obj").ToJson(), R"({"m":2.5})");
      EXPECT_EQ(doc.GetText("data.first.value"), "x\\y");
      Text path = "da.secret";
      EXPECT_TRUE(doc.ResolvePath(path));
      EXPECT_DOUBLE_EQ(doc.GetNumber("obj.m"), 2.5);
      EXPECT_EQ(doc.GetJson("fresh"), R"([{"j":1}])");
    }
    ASSERT_EQ(PooledHeaps(), 2u);  // the document's and GetDocument's
    json::JsonDocument next;
    EXPECT_EQ(next.ToJson(), "{}");
    EXPECT_EQ(PooledHeaps(), 1u);
    EXPECT_EQ(next.GetText("secret"), "");
    EXPECT_EQ(next.TypeOf("list"), json::kJsonNull);
    EXPECT_FALSE(next.Exists("da.secret"));
    EXPECT_EQ(Surroundings(next), fresh);
  });
}

TEST(HeapPool, HeapsLoadedFromTheCompiledScriptWorkAlike) {
  OnNewThread([] {
    // Held at once: the first heap compiles the script, the others load it.
    std::vector<json::JsonDocument> docs(3);
    for (json::JsonDocument& doc : docs) {
      ASSERT_TRUE(doc.Parse(R"({"a":{"b":1},"l":[1,2],"s":"x"})"));
      std::vector<Text> out;
      EXPECT_EQ(doc.GetMemberNames(out), 3);
      EXPECT_EQ(doc.GetAllValues(out, "", true), 4);
      EXPECT_EQ(doc.GetCount("l"), 2);
      doc.SetValue("a", R"({"c":2})", true);
      EXPECT_EQ(doc.ToJson(), R"({"a":{"b":1,"c":2},"l":[1,2],"s":"x"})");
      EXPECT_EQ(doc.TypeOf("a.toJSONString"), json::kJsonOther);
      EXPECT_EQ(doc.TypeOf("a.parseJSON"), json::kJsonOther);
    }
  });
}

// Something a document does that could reach past its own values, and what
// a later document on the same heap would then see.
struct Escape {
  const char* name;
  std::function<void(json::JsonDocument&)> act;
  std::function<Text(json::JsonDocument&)> seen;  // empty unless the escape got out
};

void PrintTo(const Escape& c, std::ostream* os) { *os << c.name; }

class EscapeTable : public testing::TestWithParam<Escape> {};

TEST_P(EscapeTable, AHeapThatMayHaveLetSomethingOutNeverGoesBack) {
  const Escape& c = GetParam();
  constexpr const char* kDoc = R"({"o":{},"arr":[],"s":"t"})";
  OnNewThread([&] {
    {
      json::JsonDocument doc;
      ASSERT_TRUE(doc.Parse(kDoc));
      c.act(doc);
    }
    EXPECT_EQ(PooledHeaps(), 0u);
    {
      // It does get out, as far as the heap goes.
      json::JsonDocument doc;
      ASSERT_TRUE(doc.Parse(kDoc));
      c.act(doc);
      EXPECT_NE(c.seen(doc), "");
      json::JsonDocument again = doc;
      ASSERT_TRUE(again.Parse(kDoc));
      EXPECT_NE(c.seen(doc), "");
    }
    EXPECT_EQ(PooledHeaps(), 1u);  // again's
    json::JsonDocument next;
    ASSERT_TRUE(next.Parse(kDoc));
    EXPECT_EQ(PooledHeaps(), 0u);
    EXPECT_EQ(c.seen(next), "");
  });
}

Text InheritedLeak(json::JsonDocument& doc) { return doc.GetText("o.leaked"); }
Text GlobalLeak(json::JsonDocument& doc) {
  doc.AssignExpression("g", "[typeof leaked == 'undefined' ? '' : leaked]");
  return doc.GetText("g");
}

INSTANTIATE_TEST_SUITE_P(
    Escapes, EscapeTable,
    testing::Values(
        Escape{"assign_expression",
               [](json::JsonDocument& d) { d.AssignExpression("x", "Object.prototype.leaked = 'L'"); },
               InheritedLeak},
        Escape{"raw_engine",
               [](json::JsonDocument& d) {
                 json::RunProgram(d.GetEngine().get(), "Object.prototype.leaked = 'L';");
               },
               InheritedLeak},
        Escape{"proto_path", [](json::JsonDocument& d) { d.SetValue("o.__proto__.leaked", "L"); },
               InheritedLeak},
        Escape{"constructor_path",
               [](json::JsonDocument& d) { d.SetValue("constructor.prototype.leaked", "L"); }, InheritedLeak},
        Escape{"array_prototype", [](json::JsonDocument& d) { d.AddElement("L", "arr.__proto__"); },
               [](json::JsonDocument& d) { return d.GetElementText(0, "arr"); }},
        Escape{"method_member", [](json::JsonDocument& d) { d.SetValue("s.charAt.leaked", "L"); },
               [](json::JsonDocument& d) { return d.GetText("s.charAt.leaked"); }},
        Escape{"merged_proto",
               [](json::JsonDocument& d) { d.SetValue("", R"({"o":{"__proto__":{"leaked":"L"}}})", true); },
               InheritedLeak},
        Escape{"global_by_path", [](json::JsonDocument& d) { d.GetText("['s'], leaked = 'G'"); }, GlobalLeak},
        Escape{"global_by_root_path", [](json::JsonDocument& d) { d.Exists("da, leaked = 'G'"); },
               GlobalLeak}),
    [](const auto& info) { return info.param.name; });

TEST(HeapPool, AUsedHeapKeepsItsLimit) {
  // Far more engine memory than text.
  std::string big = "[";
  for (int i = 0; i < 400000; ++i) big += i ? ",{}" : "{}";
  big += "]";
  const std::size_t limit = std::size_t{16} << 20;
  OnNewThread([&] {
    {
      json::JsonDocument small(limit);
      ASSERT_TRUE(small.Parse("[1]"));
    }
    ASSERT_EQ(PooledHeaps(), 1u);
    {
      // A document of another limit gets a heap of its own.
      json::JsonDocument other;
      ASSERT_TRUE(other.Parse("[2]"));
      EXPECT_EQ(PooledHeaps(), 1u);
    }
    ASSERT_EQ(PooledHeaps(), 2u);
    {
      json::JsonDocument doc(limit);
      EXPECT_EQ(PooledHeaps(), 2u);  // nothing taken before first use
      json::ScriptError error;
      EXPECT_FALSE(doc.Parse(big, false, &error));
      EXPECT_EQ(PooledHeaps(), 1u);
      EXPECT_NE(error.Number, 0);
    }
    // The heap that ran out of memory ends.
    EXPECT_EQ(PooledHeaps(), 1u);
  });
}

TEST(HeapPool, AHeapHoldingMuchMemoryEnds) {
  std::string big = R"({"list":[)";
  for (int i = 0; i < 100000; ++i) big += i ? R"(,{"k":"v"})" : R"({"k":"v"})";
  big += "]}";
  OnNewThread([&] {
    {
      json::JsonDocument doc;
      ASSERT_TRUE(doc.Parse(big));
      EXPECT_EQ(doc.GetCount("list"), 100000);
    }
    EXPECT_EQ(PooledHeaps(), 0u);
    json::JsonDocument next;
    EXPECT_EQ(next.ToJson(), "{}");
  });
}

TEST(HeapPool, KeepsAFewHeapsOnly) {
  OnNewThread([] {
    { std::vector<json::JsonDocument> docs(6, json::JsonDocument()); }
    EXPECT_EQ(PooledHeaps(), 1u);  // copies: one engine
    {
      std::vector<json::JsonDocument> docs(6);
      for (json::JsonDocument& doc : docs) doc.Clear();
    }
    EXPECT_EQ(PooledHeaps(), 4u);
  });
}

duk_ret_t CallFatal(duk_context* ctx, void*) {
  duk_fatal(ctx, "test");
  return 0;
}

duk_ret_t StashSomething(duk_context* ctx, void*) {
  duk_push_heap_stash(ctx);
  duk_push_string(ctx, "document text");
  duk_put_prop_string(ctx, -2, "left");
  return 0;
}

duk_ret_t StashHasIt(duk_context* ctx, void*) {
  duk_push_heap_stash(ctx);
  duk_push_boolean(ctx, duk_has_prop_string(ctx, -1, "left"));
  return 1;
}

TEST(HeapPool, GoingBackClearsGlobalsAndTheStash) {
  OnNewThread([] {
    const std::size_t limit = json::ScriptEngine::kDefaultHeapLimit;
    bool ready = false;
    {
      auto e = json::TakeDocumentHeap(limit, ready);
      ASSERT_TRUE(e && ready);
      // Eval code declares deletable globals; assignments create them too.
      ASSERT_TRUE(json::Evaluate(e.get(), "var a1 = 1; a2 = [2]; function a3() {} str_all = [a2]; 0").Ok());
      ASSERT_TRUE(e->Run(&StashSomething, nullptr, 0, 0));
    }
    ASSERT_EQ(PooledHeaps(), 1u);
    {
      auto e = json::TakeDocumentHeap(limit, ready);
      ASSERT_TRUE(e && ready);
      EXPECT_EQ(PooledHeaps(), 0u);
      for (const char* name : {"a1", "a2", "a3", "str_all"})
        EXPECT_FALSE(json::GlobalHas(e.get(), name)) << name;
      for (const char* name : {"get__nodeValue", "get__count", "get__name_All", "get__extend", "JSON"})
        EXPECT_TRUE(json::GlobalHas(e.get(), name)) << name;
      ASSERT_TRUE(e->Run(&StashHasIt, nullptr, 0, 1, true));
      EXPECT_FALSE(duk_get_boolean(e->Context(), -1));
      duk_pop(e->Context());
      // A global that cannot be deleted keeps the heap from going back.
      ASSERT_TRUE(json::RunProgram(e.get(), "var stuck = 1;"));
    }
    EXPECT_EQ(PooledHeaps(), 0u);
    {
      auto e = json::TakeDocumentHeap(limit, ready);
      ASSERT_TRUE(e && ready);
      e->Run(&CallFatal, nullptr, 0, 1);
      EXPECT_FALSE(e->Usable());
    }
    EXPECT_EQ(PooledHeaps(), 0u);
  });
}

struct Vet {
  const char* path;
  bool changes;
  bool reusable;
};

void PrintTo(const Vet& c, std::ostream* os) { *os << c.path << (c.changes ? " (changes)" : " (reads)"); }

class VetTable : public testing::TestWithParam<Vet> {};

TEST_P(VetTable, KeepsOnlyPathsThatStayInsideTheDocument) {
  const Vet& c = GetParam();
  OnNewThread([&] {
    bool ready = false;
    auto e = json::TakeDocumentHeap(json::ScriptEngine::kDefaultHeapLimit, ready);
    ASSERT_TRUE(e && ready);
    ASSERT_TRUE(e->Reusable());
    json::VetPath(e.get(), c.path, c.changes);
    EXPECT_EQ(e->Reusable(), c.reusable);
  });
}

INSTANTIATE_TEST_SUITE_P(Paths, VetTable,
                         testing::Values(Vet{"da", true, true}, Vet{"da.errmsg", true, true},
                                         Vet{"da.data.first.value", true, true},
                                         Vet{"da.list[3].k", true, true}, Vet{"da.s.length", false, true},
                                         Vet{"da.constructor", false, true}, Vet{"da.s.length", true, false},
                                         Vet{"da.list.push", true, false}, Vet{"da.x.__proto__", true, false},
                                         Vet{"da.x.constructor.y", true, false},
                                         Vet{"da.toJSONString.y", true, false},
                                         Vet{"da.x.hasOwnProperty", true, false},
                                         Vet{"str_all.x", true, false}, Vet{"da['x']", false, false},
                                         Vet{"da.x; leaked = 1", false, false}, Vet{"da.x = 1", false, false},
                                         Vet{"da.f()", false, false}));

TEST(HeapPool, AHeapLetGoAsItsThreadEndsSimplyEnds) {
  OnNewThread([] {
    // Destroyed after the thread's pool: the heap has nowhere to go back to.
    thread_local json::JsonDocument late;
    ASSERT_TRUE(late.Parse(R"({"a":1})"));
    json::JsonDocument early;
    ASSERT_TRUE(early.Parse("[]"));
  });
}

TEST(HeapPool, ThreadsKeepPoolsOfTheirOwn) {
  std::vector<std::thread> threads;
  for (int t = 0; t < 3; ++t) {
    threads.emplace_back([t] {
      for (int i = 0; i < 200; ++i) {
        const std::string id = std::to_string(t) + "-" + std::to_string(i);
        json::JsonDocument doc;
        ASSERT_TRUE(doc.Parse(R"({"errcode":0,"errmsg":")" + id + R"("})"));
        EXPECT_EQ(doc.GetText("errmsg"), id);
        doc.SetValue("seen", id);
        EXPECT_EQ(doc.ToJson(), R"({"errcode":0,"errmsg":")" + id + R"(","seen":")" + id + R"("})");
      }
      EXPECT_EQ(PooledHeaps(), 1u);
    });
  }
  for (std::thread& thread : threads) thread.join();
}

}  // namespace
}  // namespace tplpush
