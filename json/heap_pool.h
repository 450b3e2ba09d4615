#pragma once
// Heaps for documents, set up once and used again.
//
// Setting up a heap (the engine's built-ins, then the embedded script) costs
// far more than a small document's own work. So when the last holder of a
// document heap lets it go, the heap goes back to a small pool of the calling
// thread instead of ending, and the thread's next document starts from it.
//
// A heap goes back only when nothing but the documents' own statements ran in
// it, over paths that reach no further than the document's own values (see
// VetPath): no script given as program text, no raw access to the engine, no
// fatal error, no refused memory. Those statements cannot change the
// built-ins or the embedded script's functions, and everything they create
// hangs off a global. Before the heap goes back, every global that set-up did
// not create is deleted (the document, the placeholder pattern, collected
// values and anything else), the heap stash keeps nothing but kept code and
// the list of set-up globals, and a heap that still holds more than a few
// megabytes ends instead. The next document so meets what a heap set up anew
// offers: the built-ins as they were and the script's functions.
//
// Kept code (ScriptEngine::Slot) stays with the heap: it is compiled from the
// documents' own statements, which name paths but hold no values, and runs
// against the same global object.
#include <cstddef>
#include <memory>
#include <string_view>

#include "json/script_engine.h"

namespace tplpush::json {

// A heap with the built-ins and the embedded script, from the calling
// thread's pool or set up anew; null when no heap can be created. `ready` is
// false when the script could not be loaded (a limit too small for it): the
// heap is then as far as set-up got, and ends with its last reference.
std::shared_ptr<ScriptEngine> TakeDocumentHeap(std::size_t heapLimit, bool& ready);

// To be called for every engine-text path before a statement built around
// it runs. The heap stays fit for reuse only when the path is a plain member
// chain and, when the statement may change what the path names (`changes`),
// the chain starts at the root and steps through no name that the built-in
// objects a document value inherits from have ("constructor", "__proto__",
// "push", "length" and the like): such a statement can only change the
// document's own values.
void VetPath(ScriptEngine* engine, std::string_view path, bool changes);

// Heaps waiting in the calling thread's pool.
std::size_t PooledHeaps();

}  // namespace tplpush::json
