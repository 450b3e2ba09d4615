#pragma once
// One Duktape heap, the script engine behind a JsonDocument.
//
// The heap takes its memory from a HeapBudget of its own, so no script and no
// document can take more than the limit; a request past it fails inside the
// engine and surfaces as an ordinary script error. Everything that calls into
// the engine goes through Run(), a protected call, so script errors never
// leave the engine. A fatal engine error (which Duktape would answer with
// abort()) leaves the engine unusable instead: Run() returns false from then
// on and the heap's memory is released when the engine object goes.
//
// Not thread-safe; use an engine from one thread at a time.
#include <duktape.h>

#include <csetjmp>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>

#include "json/heap_budget.h"

namespace tplpush::json {

class ScriptEngine {
 public:
  static constexpr std::size_t kDefaultHeapLimit = std::size_t{256} << 20;

  // A fresh heap with the engine's built-ins and nothing else; null when the
  // heap cannot be created.
  static std::shared_ptr<ScriptEngine> Create(std::size_t heapLimit = kDefaultHeapLimit);
  // The same, for an owner that decides how the engine ends.
  static std::unique_ptr<ScriptEngine> CreateOwned(std::size_t heapLimit = kDefaultHeapLimit);

  ~ScriptEngine();
  ScriptEngine(const ScriptEngine&) = delete;
  ScriptEngine& operator=(const ScriptEngine&) = delete;

  // False after a fatal engine error.
  bool Usable() const { return ctx_ != nullptr && !dead_; }

  // The raw context, for use inside Run() callbacks.
  duk_context* Context() const { return ctx_; }

  // Runs `fn` as a protected call taking `nargs` values from the stack and
  // leaving `nrets` values on it. True when `fn` returned normally; false when
  // it threw (the error value is then the first of the `nrets` values) or the
  // engine is unusable or died during the call (then nothing is on the stack
  // and Usable() is false). `fn` may call any API that throws, but must not
  // hold objects with destructors across such calls: errors unwind with
  // longjmp. Unless the caller promises that `fn` changes nothing
  // (`readOnly`), the call counts as a change (see Generation()).
  bool Run(duk_safe_call_function fn, void* udata, duk_idx_t nargs, duk_idx_t nrets, bool readOnly = false);

  // Counts the calls that may have changed the heap's contents: what was read
  // from the heap holds as long as this stays the same.
  std::uint64_t Generation() const { return generation_; }

  // Whether code other than its owner's own statements may have run in the
  // heap (script supplied as program text, raw access through Context()),
  // so that reading a value might have effects of its own, and the heap may
  // hold finalizers: only then does the engine's own teardown run when the
  // engine goes (otherwise its memory is simply released).
  bool Scripted() const { return scripted_; }
  void MarkScripted() { scripted_ = true; }

  // Whether the heap may serve another owner once this one is done with it
  // (see heap_pool.h): its owner says so after setting it up, and anything
  // that might have reached past the owner's own data takes it back. Never
  // true for a heap that ran script of unknown effect, died, or was refused
  // memory.
  bool Reusable() const { return reusable_ && !scripted_ && Usable() && !budget_.Refused(); }
  void MarkReusable() { reusable_ = true; }
  void MarkNotReusable() { reusable_ = false; }

  std::size_t HeapBytes() const { return budget_.InUse(); }
  std::size_t HeapLimit() const { return budget_.Limit(); }
  // Memory taken from the system for the heap, whether in use or not.
  std::size_t HeapHeld() const { return budget_.Held(); }

  // Compiled code kept for the life of the heap (in its stash), by key.
  // Slot() gives the index of the stash entry for `key` and whether the key
  // is new (its code must be compiled and stored); -1 once the table is full,
  // when code is compiled for each use instead. Forget() drops a key whose
  // code never got stored.
  struct CodeSlot {
    long index;
    bool fresh;
  };
  CodeSlot Slot(const std::string& key);
  void Forget(const std::string& key) { slots_.erase(key); }

 private:
  explicit ScriptEngine(std::size_t heapLimit) : budget_(heapLimit) {}

  static void* Alloc(void* udata, duk_size_t size);
  static void* Realloc(void* udata, void* ptr, duk_size_t size);
  static void Free(void* udata, void* ptr);
  [[noreturn]] static void OnFatal(void* udata, const char* message);

  static constexpr std::size_t kMaxCodeSlots = 4096;

  HeapBudget budget_;
  duk_context* ctx_ = nullptr;
  bool dead_ = false;
  bool guarded_ = false;
  bool scripted_ = false;
  bool reusable_ = false;
  std::uint64_t generation_ = 0;
  std::jmp_buf guard_;
  std::unordered_map<std::string, long> slots_;
  long nextSlot_ = 0;
};

}  // namespace tplpush::json
