#include "json/heap_pool.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "json/embedded_script.h"
#include "json/path_rules.h"
#include "json/script_calls.h"

// The callbacks below run inside protected calls, where engine errors unwind
// with longjmp: they keep no locals with destructors.

namespace tplpush::json {
namespace {

// Heaps kept per thread: documents mostly come one after another, and a few
// spare heaps cover a document held while others come and go.
constexpr std::size_t kPoolSize = 4;
// A heap that holds more than this once its document is gone ends instead of
// going back, so the memory of a big document goes back to the system.
constexpr std::size_t kMaxHeldForReuse = std::size_t{8} << 20;
// Document values are freed as soon as nothing refers to them; a full
// collection (for garbage that refers to itself) runs before a heap goes back
// only when this much more is in use than right after set-up.
constexpr std::size_t kCollectAbove = std::size_t{1} << 20;

// Heap stash entries a set-up heap keeps besides its kept code: the names of
// the global object's own enumerable properties right after set-up (a bare
// object with the names as keys), their number, and the memory in use then.
//
// Only enumerable globals are looked at: every global a statement can create
// without defining properties explicitly (var, function declarations,
// assignments) is enumerable, and explicit definitions take script. The
// built-ins are not enumerable, and walking just the few enumerable globals
// keeps a heap's return cheap.
constexpr const char* kBaseGlobals = "baseGlobals";
constexpr const char* kBaseGlobalCount = "baseGlobalCount";
constexpr const char* kBaseBytes = "baseBytes";

constexpr duk_uint_t kGlobalKeys = DUK_ENUM_OWN_PROPERTIES_ONLY | DUK_ENUM_INCLUDE_SYMBOLS;
constexpr duk_uint_t kStashKeys =
    DUK_ENUM_OWN_PROPERTIES_ONLY | DUK_ENUM_INCLUDE_NONENUMERABLE | DUK_ENUM_INCLUDE_SYMBOLS;

// Every name the built-in objects that document values (objects, arrays,
// strings, numbers, booleans) inherit from have of their own, and the names
// that lead from any value to the built-ins. A change through a path that
// steps through none of them can only reach the document's own values.
constexpr const char* kBuiltinNamesSource = R"JS((function () {
  var names = ['__proto__', 'constructor', 'prototype'];
  var protos = [Object.prototype, Array.prototype, String.prototype, Number.prototype,
                Boolean.prototype, Function.prototype];
  for (var i = 0; i < protos.length; i++) names = names.concat(Object.getOwnPropertyNames(protos[i]));
  return names.join('\n');
})())JS";

struct ThreadHeaps {
  ThreadHeaps() { idle.reserve(kPoolSize); }
  // Set-up heaps ready for a document, the most recently returned last.
  std::vector<std::unique_ptr<ScriptEngine>> idle;
  // The embedded script compiled by this thread's first set-up, as bytecode.
  std::string scriptCode;
  // kBuiltinNamesSource's names, sorted; known after the first set-up.
  std::vector<std::string> builtinNames;
  bool namesKnown = false;
};

// The one piece of state of its own that json/ keeps: each thread's heap
// pool. The pointer is plain data, so it can still be read while the thread's
// other thread_local objects are destroyed (a document living in one of them
// may let its heap go then); ThreadEnd frees the pool when the thread ends,
// and from then on the thread's heaps simply end.
struct ThreadSlot {
  ThreadHeaps* heaps = nullptr;
  bool ended = false;
};
constinit thread_local ThreadSlot tSlot;

struct ThreadEnd {
  ~ThreadEnd() {
    ThreadHeaps* heaps = tSlot.heaps;
    tSlot.heaps = nullptr;
    tSlot.ended = true;
    delete heaps;
  }
};
thread_local ThreadEnd tThreadEnd;

ThreadHeaps* Heaps() {
  if (!tSlot.heaps && !tSlot.ended) {
    // Touching the guard makes sure it is constructed, and so destroyed,
    // on this thread.
    static_cast<void>(&tThreadEnd);
    tSlot.heaps = new ThreadHeaps;
  }
  return tSlot.heaps;
}

// Compiles the embedded script, runs it, and leaves its bytecode.
duk_ret_t CompileAndRunScript(duk_context* ctx, void*) {
  const std::string_view script = EmbeddedScript();
  duk_compile_lstring(ctx, 0, script.data(), script.size());
  duk_dup_top(ctx);
  duk_dump_function(ctx);
  duk_swap_top(ctx, -2);
  duk_push_global_object(ctx);
  duk_call_method(ctx, 0);
  duk_pop(ctx);
  return 1;
}

// Loads the bytecode of CompileAndRunScript (made in this process) and runs it.
duk_ret_t LoadAndRunScript(duk_context* ctx, void* udata) {
  const auto* code = static_cast<const std::string*>(udata);
  void* buffer = duk_push_fixed_buffer(ctx, code->size());
  std::memcpy(buffer, code->data(), code->size());
  duk_load_function(ctx);
  duk_push_global_object(ctx);
  duk_call_method(ctx, 0);
  return 1;
}

duk_ret_t SnapshotGlobals(duk_context* ctx, void* udata) {
  const auto* bytes = static_cast<const std::size_t*>(udata);
  duk_push_heap_stash(ctx);       // 0
  duk_push_bare_object(ctx);      // 1
  duk_push_global_object(ctx);    // 2
  duk_enum(ctx, 2, kGlobalKeys);  // 3
  duk_uarridx_t count = 0;
  while (duk_next(ctx, 3, 0)) {
    duk_push_true(ctx);
    duk_put_prop(ctx, 1);
    ++count;
  }
  duk_pop_2(ctx);
  duk_put_prop_string(ctx, 0, kBaseGlobals);
  duk_push_uint(ctx, count);
  duk_put_prop_string(ctx, 0, kBaseGlobalCount);
  duk_push_number(ctx, static_cast<double>(*bytes));
  duk_put_prop_string(ctx, 0, kBaseBytes);
  return 0;
}

// Deletes every own enumerable property of the global object that set-up did
// not create, and every heap stash entry but the kept code and the snapshot.
// Throws when a set-up global is gone or a property cannot be deleted.
// Leaves the memory in use right after set-up.
duk_ret_t ResetHeap(duk_context* ctx, void*) {
  duk_push_heap_stash(ctx);                       // 0
  duk_get_prop_string(ctx, 0, kBaseGlobals);      // 1
  duk_get_prop_string(ctx, 0, kBaseGlobalCount);  // 2
  if (!duk_is_object(ctx, 1) || !duk_is_number(ctx, 2)) return DUK_RET_ERROR;
  const duk_uint_t expected = duk_get_uint(ctx, 2);
  duk_push_global_object(ctx);    // 3
  duk_enum(ctx, 3, kGlobalKeys);  // 4
  duk_uint_t kept = 0;
  while (duk_next(ctx, 4, 0)) {
    duk_dup_top(ctx);
    if (duk_has_prop(ctx, 1)) {
      ++kept;
      duk_pop(ctx);
    } else {
      duk_del_prop(ctx, 3);  // throws for a property that cannot go
    }
  }
  if (kept != expected) return DUK_RET_ERROR;
  duk_pop_2(ctx);
  duk_enum(ctx, 0, kStashKeys);  // 3
  while (duk_next(ctx, 3, 0)) {
    const char* key = duk_is_string(ctx, -1) && !duk_is_symbol(ctx, -1) ? duk_get_string(ctx, -1) : nullptr;
    if (key && (std::strcmp(key, kKeptCodeKey) == 0 || std::strcmp(key, kBaseGlobals) == 0 ||
                std::strcmp(key, kBaseGlobalCount) == 0 || std::strcmp(key, kBaseBytes) == 0)) {
      duk_pop(ctx);
    } else {
      duk_del_prop(ctx, 0);
    }
  }
  duk_pop(ctx);
  duk_get_prop_string(ctx, 0, kBaseBytes);
  return 1;
}

duk_ret_t Collect(duk_context* ctx, void*) {
  duk_gc(ctx, 0);
  return 0;
}

// Loads the embedded script into a new heap, from this thread's bytecode
// when there is some; false when it does not load.
bool LoadScript(ScriptEngine* e, ThreadHeaps* heaps) {
  const bool fromCode = heaps && !heaps->scriptCode.empty();
  const bool ok = fromCode ? e->Run(&LoadAndRunScript, &heaps->scriptCode, 0, 1)
                           : e->Run(&CompileAndRunScript, nullptr, 0, 1);
  if (!e->Usable()) return false;
  duk_context* ctx = e->Context();
  if (ok && !fromCode && heaps) {
    duk_size_t n = 0;
    const void* code = duk_get_buffer(ctx, -1, &n);
    if (code && n > 0) heaps->scriptCode.assign(static_cast<const char*>(code), n);
  }
  duk_pop(ctx);
  return ok;
}

void LearnBuiltinNames(ScriptEngine* e, ThreadHeaps* heaps) {
  const ScriptValue joined = Evaluate(e, kBuiltinNamesSource, false, true);
  if (joined.kind != ScriptValue::Kind::kString) return;
  for (std::string_view name : SplitSegments(joined.engineText, "\n")) heaps->builtinNames.emplace_back(name);
  std::sort(heaps->builtinNames.begin(), heaps->builtinNames.end());
  heaps->namesKnown = true;
}

// Makes a used heap ready for another document; false when it cannot be.
bool Reset(ScriptEngine* e) {
  if (!e->Reusable() || duk_get_top(e->Context()) != 0) return false;
  const bool ok = e->Run(&ResetHeap, nullptr, 0, 1);
  if (!e->Usable()) return false;
  const double baseBytes = duk_get_number_default(e->Context(), -1, 0);
  duk_pop(e->Context());
  if (!ok) return false;
  if (static_cast<double>(e->HeapBytes()) > baseBytes + static_cast<double>(kCollectAbove))
    e->Run(&Collect, nullptr, 0, 0);
  return e->Reusable() && e->HeapHeld() <= kMaxHeldForReuse;
}

// The deleter of the heaps handed out: back to the pool, or the end.
void GiveBack(ScriptEngine* e) {
  ThreadHeaps* heaps = tSlot.heaps;
  if (!heaps || !Reset(e)) {
    delete e;
    return;
  }
  if (heaps->idle.size() >= kPoolSize) heaps->idle.erase(heaps->idle.begin());
  heaps->idle.emplace_back(e);
}

std::unique_ptr<ScriptEngine> SetUp(std::size_t heapLimit, ThreadHeaps* heaps, bool& ready) {
  std::unique_ptr<ScriptEngine> e = ScriptEngine::CreateOwned(heapLimit);
  if (!e) return nullptr;
  ready = LoadScript(e.get(), heaps);
  if (!ready || !heaps) return e;
  if (!heaps->namesKnown) LearnBuiltinNames(e.get(), heaps);
  std::size_t bytes = e->HeapBytes();
  if (e->Run(&SnapshotGlobals, &bytes, 0, 1)) e->MarkReusable();
  if (e->Usable()) duk_pop(e->Context());
  return e;
}

}  // namespace

std::shared_ptr<ScriptEngine> TakeDocumentHeap(std::size_t heapLimit, bool& ready) {
  ready = false;
  ThreadHeaps* heaps = Heaps();
  std::unique_ptr<ScriptEngine> e;
  if (heaps) {
    const std::size_t limit = std::min(heapLimit, HeapBudget::kMaxLimit);
    auto& idle = heaps->idle;
    for (auto it = idle.rbegin(); it != idle.rend(); ++it) {
      if ((*it)->HeapLimit() == limit) {
        e = std::move(*it);
        idle.erase(std::next(it).base());
        ready = true;
        break;
      }
    }
  }
  if (!e) e = SetUp(heapLimit, heaps, ready);
  if (!e) return nullptr;
  return std::shared_ptr<ScriptEngine>(e.release(), &GiveBack);
}

void VetPath(ScriptEngine* engine, std::string_view path, bool changes) {
  if (!engine || !engine->Reusable()) return;
  if (!IsPlainPath(path)) {
    engine->MarkNotReusable();
    return;
  }
  if (!changes) return;
  const ThreadHeaps* heaps = tSlot.heaps;
  const std::vector<std::string_view> names = PathNames(path);
  bool contained = heaps && heaps->namesKnown && !names.empty() && names.front() == kRootName;
  for (std::size_t i = 1; contained && i < names.size(); ++i)
    contained = !std::binary_search(heaps->builtinNames.begin(), heaps->builtinNames.end(), names[i]);
  if (!contained) engine->MarkNotReusable();
}

std::size_t PooledHeaps() {
  const ThreadHeaps* heaps = tSlot.heaps;
  return heaps ? heaps->idle.size() : 0;
}

}  // namespace tplpush::json
