#include "json/script_engine.h"

#include <cstdlib>

namespace tplpush::json {

std::shared_ptr<ScriptEngine> ScriptEngine::Create(std::size_t heapLimit) { return CreateOwned(heapLimit); }

std::unique_ptr<ScriptEngine> ScriptEngine::CreateOwned(std::size_t heapLimit) {
  std::unique_ptr<ScriptEngine> engine(new ScriptEngine(heapLimit));
  ScriptEngine* e = engine.get();
  if (setjmp(e->guard_) != 0) {
    e->guarded_ = false;
    e->dead_ = true;
    return nullptr;
  }
  e->guarded_ = true;
  e->ctx_ = duk_create_heap(&Alloc, &Realloc, &Free, e, &OnFatal);
  e->guarded_ = false;
  if (!e->ctx_) return nullptr;
  return engine;
}

ScriptEngine::~ScriptEngine() {
  // The budget holds every byte of the heap. Unless script of unknown effect
  // may have left finalizers to run, giving it all back at once is the whole
  // teardown, and spares walking every object of the heap one by one.
  if (ctx_ && !dead_ && scripted_) {
    if (setjmp(guard_) == 0) {
      guarded_ = true;
      duk_destroy_heap(ctx_);
    }
    guarded_ = false;
  }
  // Whatever the heap did not free (all of it after a fatal error) goes here.
  budget_.ReleaseAll();
}

bool ScriptEngine::Run(duk_safe_call_function fn, void* udata, duk_idx_t nargs, duk_idx_t nrets,
                       bool readOnly) {
  if (!Usable()) return false;
  if (!readOnly) ++generation_;
  if (guarded_) {
    // Called from inside another Run(): that call's guard still holds.
    return duk_safe_call(ctx_, fn, udata, nargs, nrets) == DUK_EXEC_SUCCESS;
  }
  if (setjmp(guard_) != 0) {
    guarded_ = false;
    dead_ = true;
    return false;
  }
  guarded_ = true;
  const duk_int_t rc = duk_safe_call(ctx_, fn, udata, nargs, nrets);
  guarded_ = false;
  return rc == DUK_EXEC_SUCCESS;
}

ScriptEngine::CodeSlot ScriptEngine::Slot(const std::string& key) {
  if (auto it = slots_.find(key); it != slots_.end()) return {it->second, false};
  if (slots_.size() >= kMaxCodeSlots) return {-1, true};
  const long index = nextSlot_++;
  slots_.emplace(key, index);
  return {index, true};
}

void* ScriptEngine::Alloc(void* udata, duk_size_t size) {
  return static_cast<ScriptEngine*>(udata)->budget_.Allocate(size);
}

void* ScriptEngine::Realloc(void* udata, void* ptr, duk_size_t size) {
  return static_cast<ScriptEngine*>(udata)->budget_.Reallocate(ptr, size);
}

void ScriptEngine::Free(void* udata, void* ptr) { static_cast<ScriptEngine*>(udata)->budget_.Free(ptr); }

void ScriptEngine::OnFatal(void* udata, const char* /*message*/) {
  auto* e = static_cast<ScriptEngine*>(udata);
  // Every entry into the engine sets the guard; a fatal error outside one
  // would mean a call that bypassed Run(), and there is no safe way back.
  if (!e || !e->guarded_) std::abort();
  std::longjmp(e->guard_, 1);
}

}  // namespace tplpush::json
