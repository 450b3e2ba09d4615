/*
 * Runs script in the Duktape heap of a ScriptEngine. Code is compiled as a program, as eval code,
 * or as a function expression, and can be kept compiled in an array in the heap stash under
 * kKeptCodeKey, at the index engine->Slot gives its key. Each public function packs a request,
 * hands a callback to engine->Run with its counts of stack arguments and results, then reads and
 * pops what the callback left. When a fresh slot was never filled because compiling threw, its key
 * is forgotten so that a later call compiles again.
 */
#include "json/script_calls.h"

#include <cstring>

// The callbacks below run inside protected calls, where engine errors unwind
// with longjmp: they keep no locals with destructors.

namespace tplpush::json {
namespace {

enum class Form { kProgram, kEval, kFunction };

struct CodeRequest {
  std::string_view source;
  Form form;
  long slot;    // stash entry of the kept code; -1 when not kept
  bool fresh;   // the entry must be compiled and stored
  bool stored;  // set once it was
  const ScriptArg* args;
  std::size_t argc;
};

// Pushes what `r` runs: compiled program or eval code, or the function value
// of a function expression.
void PushCompiled(duk_context* ctx, const CodeRequest* r) {
  // Eval code yields the value of its last expression; the function form depends on that to obtain
  // its function value.
  const duk_uint_t flags = r->form == Form::kProgram ? 0 : DUK_COMPILE_EVAL;
  duk_compile_lstring(ctx, flags, r->source.data(), r->source.size());
  // The function form is evaluated here, once, so a kept entry holds the function value itself and
  // later calls skip creating it.
  if (r->form == Form::kFunction) {
    duk_push_global_object(ctx);
    duk_call_method(ctx, 0);
  }
}

void PushCode(duk_context* ctx, CodeRequest* r) {
  if (r->slot < 0) {
    PushCompiled(ctx, r);
    return;
  }
  // If the stash has no holder array yet, the undefined read is popped and a new array is stored;
  // both branches leave [stash holder].
  duk_push_heap_stash(ctx);
  if (!duk_get_prop_string(ctx, -1, kKeptCodeKey)) {
    duk_pop(ctx);
    duk_push_bare_array(ctx);
    duk_dup_top(ctx);
    duk_put_prop_string(ctx, -3, kKeptCodeKey);
  }
  const auto index = static_cast<duk_uarridx_t>(r->slot);
  // stored is set only after the put; a compile error unwinds past it, which Run and
  // ReadStringElements detect in order to forget the key.
  if (r->fresh) {
    PushCompiled(ctx, r);
    duk_dup_top(ctx);
    duk_put_prop_index(ctx, -3, index);
    r->stored = true;
  } else {
    duk_get_prop_index(ctx, -1, index);
  }
  // [stash holder code] -> [code]
  duk_replace(ctx, -3);
  duk_pop(ctx);
}

duk_ret_t RunCode(duk_context* ctx, void* udata) {
  auto* r = static_cast<CodeRequest*>(udata);
  PushCode(ctx, r);
  // The global object is the this value for every form.
  duk_push_global_object(ctx);
  for (std::size_t i = 0; i < r->argc; ++i) {
    const ScriptArg& a = r->args[i];
    switch (a.kind) {
      case ScriptArg::Kind::kNumber:
        duk_push_number(ctx, a.number);
        break;
      case ScriptArg::Kind::kString:
        duk_push_lstring(ctx, a.text.data(), a.text.size());
        break;
      // JSON arguments go through the JSON parser, so they arrive as data and are never run.
      case ScriptArg::Kind::kJson:
        duk_push_lstring(ctx, a.text.data(), a.text.size());
        duk_json_decode(ctx, -1);
        break;
    }
  }
  duk_call_method(ctx, static_cast<duk_idx_t>(r->argc));
  // Objects, buffers, pointers, lightfuncs and symbols go through duk_to_string, so TakeResult
  // sees a string in their place.
  if (duk_is_symbol(ctx, -1) || duk_check_type_mask(ctx, -1,
                                                    DUK_TYPE_MASK_OBJECT | DUK_TYPE_MASK_BUFFER |
                                                        DUK_TYPE_MASK_POINTER | DUK_TYPE_MASK_LIGHTFUNC)) {
    duk_to_string(ctx, -1);
  }
  return 1;
}

// Reads the value a successful call left on the stack, and drops it.
ScriptValue TakeResult(ScriptEngine* engine, bool ok) {
  ScriptValue v;
  // With an unusable engine nothing is read or popped.
  if (!engine->Usable()) return v;
  duk_context* ctx = engine->Context();
  if (ok) {
    switch (duk_get_type(ctx, -1)) {
      case DUK_TYPE_UNDEFINED:
        v.kind = ScriptValue::Kind::kUndefined;
        break;
      case DUK_TYPE_NULL:
        v.kind = ScriptValue::Kind::kNull;
        break;
      case DUK_TYPE_BOOLEAN:
        v.kind = ScriptValue::Kind::kBoolean;
        v.boolean = duk_get_boolean(ctx, -1) != 0;
        break;
      case DUK_TYPE_NUMBER:
        v.kind = ScriptValue::Kind::kNumber;
        v.number = duk_get_number(ctx, -1);
        break;
      case DUK_TYPE_STRING: {
        duk_size_t n = 0;
        const char* s = duk_get_lstring(ctx, -1, &n);
        v.kind = ScriptValue::Kind::kString;
        v.engineText.assign(s, n);
        break;
      }
      default:
        break;
    }
  }
  // This pops the result after success and the thrown value after failure; failure leaves the
  // default kind.
  duk_pop(ctx);
  return v;
}

ScriptValue Run(ScriptEngine* engine, std::string_view source, Form form, bool keep, const ScriptArg* args,
                std::size_t argc, bool readOnly) {
  if (!engine || !engine->Usable()) return {};
  // Unkept code has slot -1 and counts as fresh, so it is compiled on every call.
  CodeRequest r{source, form, -1, true, false, args, argc};
  std::string key;
  if (keep) {
    key.reserve(source.size() + 1);
    // The form letter keeps one source in different forms apart: "a.b" is kept as "Ea.b" for eval
    // and "Fa.b" for a function.
    key.push_back(form == Form::kFunction ? 'F' : form == Form::kEval ? 'E' : 'P');
    key.append(source);
    const auto slot = engine->Slot(key);
    r.slot = slot.index;
    r.fresh = slot.fresh;
  }
  const bool ok = engine->Run(&RunCode, &r, 0, 1, readOnly);
  if (r.slot >= 0 && r.fresh && !r.stored) engine->Forget(key);
  return TakeResult(engine, ok);
}

// Leaves two buffers: for each element of the array the code of `udata`
// returns a 32-bit start and a 32-bit length (-1 for anything but a string),
// and the texts of the string elements one after another. Throws when the
// value is no array.
duk_ret_t PackStringElements(duk_context* ctx, void* udata) {
  auto* r = static_cast<CodeRequest*>(udata);
  PushCode(ctx, r);
  duk_push_global_object(ctx);
  duk_call_method(ctx, 0);
  // Returning an error code throws inside the protected call, so the caller's ok is false.
  if (!duk_is_array(ctx, -1)) return DUK_RET_TYPE_ERROR;
  const duk_size_t n = duk_get_length(ctx, -1);
  // Starts are stored in 32 bits and lengths in signed 32 bits, so every count must fit.
  if (n > 0x7FFFFFFF) return DUK_RET_RANGE_ERROR;
  auto* spans =
      static_cast<StringElements::Span*>(duk_push_fixed_buffer(ctx, n * sizeof(StringElements::Span)));
  // The first guess is 32 bytes per element, growing to twice the size needed. For n=2 that is 64;
  // strings of 50 and 30 bytes need 80 > 64, so capacity becomes 160.
  duk_size_t capacity = n * 32;
  auto* text = static_cast<char*>(duk_push_dynamic_buffer(ctx, capacity));
  duk_size_t total = 0;
  for (duk_size_t i = 0; i < n; ++i) {
    // The stack is [array spans text], so the array sits at -3 until the element is pushed.
    duk_get_prop_index(ctx, -3, static_cast<duk_uarridx_t>(i));
    duk_size_t len = 0;
    const char* s = nullptr;
    if (duk_is_string(ctx, -1) && !duk_is_symbol(ctx, -1)) s = duk_get_lstring(ctx, -1, &len);
    if (s) {
      if (len > 0x7FFFFFFF || total > 0xFFFFFFFFu - len) return DUK_RET_RANGE_ERROR;
      if (total + len > capacity) {
        capacity = (total + len) * 2;
        // With the element on top, the text buffer sits at -2; resizing may move it, so the
        // pointer is taken again.
        text = static_cast<char*>(duk_resize_buffer(ctx, -2, capacity));
      }
      std::memcpy(text + total, s, len);
      spans[i] = {static_cast<std::uint32_t>(total), static_cast<std::int32_t>(len)};
      total += len;
    } else {
      // A non-string element records the current offset with length -1.
      spans[i] = {static_cast<std::uint32_t>(total), -1};
    }
    duk_pop(ctx);
  }
  // The buffer is trimmed to the bytes actually written.
  duk_resize_buffer(ctx, -1, total);
  return 2;
}

duk_ret_t HasGlobal(duk_context* ctx, void* udata) {
  const auto* name = static_cast<const std::string_view*>(udata);
  duk_push_global_object(ctx);
  duk_push_lstring(ctx, name->data(), name->size());
  // duk_has_prop tests the way the in operator does, so inherited global properties count too.
  duk_push_boolean(ctx, duk_has_prop(ctx, -2));
  return 1;
}

struct DecodeRequest {
  const char* name;
  std::string_view text;
};

duk_ret_t DecodeIntoGlobal(duk_context* ctx, void* udata) {
  const auto* r = static_cast<const DecodeRequest*>(udata);
  duk_push_lstring(ctx, r->text.data(), r->text.size());
  // A text that is not JSON throws before the put, so the global keeps its earlier value.
  duk_json_decode(ctx, -1);
  duk_put_global_string(ctx, r->name);
  return 0;
}

// Takes the thrown value as its argument.
duk_ret_t ReadFailure(duk_context* ctx, void* udata) {
  auto* f = static_cast<ScriptFailure*>(udata);
  // Index 0 holds the thrown value; a value that is no Error gives code 0.
  f->code = static_cast<int>(duk_get_error_code(ctx, 0));
  if (duk_is_object(ctx, 0)) {
    duk_get_prop_literal(ctx, 0, "lineNumber");
    if (duk_is_number(ctx, -1)) f->lineNumber = duk_get_number(ctx, -1);
    duk_pop(ctx);
    duk_get_prop_literal(ctx, 0, "message");
  } else {
    duk_dup(ctx, 0);
  }
  // An undefined message leaves the text empty; any other value is coerced to a string.
  if (!duk_is_undefined(ctx, -1)) {
    duk_size_t n = 0;
    const char* s = duk_to_lstring(ctx, -1, &n);
    f->message.assign(s, n);
  }
  return 0;
}

}  // namespace

bool RunProgram(ScriptEngine* engine, std::string_view source) {
  return Run(engine, source, Form::kProgram, false, nullptr, 0, false).Ok();
}

ScriptValue Evaluate(ScriptEngine* engine, std::string_view source, bool keep, bool readOnly) {
  return Run(engine, source, Form::kEval, keep, nullptr, 0, readOnly);
}

ScriptValue CallFunction(ScriptEngine* engine, const std::string& source,
                         std::initializer_list<ScriptArg> args, bool readOnly) {
  return Run(engine, source, Form::kFunction, true, args.begin(), args.size(), readOnly);
}

bool GlobalHas(ScriptEngine* engine, std::string_view name) {
  if (!engine || !engine->Usable()) return false;
  const bool ok = engine->Run(&HasGlobal, &name, 0, 1, true);
  return ToTruth(TakeResult(engine, ok));
}

bool DecodeGlobal(ScriptEngine* engine, const char* name, std::string_view engineText,
                  ScriptFailure* failure) {
  if (!engine || !engine->Usable()) return false;
  DecodeRequest r{name, engineText};
  const bool ok = engine->Run(&DecodeIntoGlobal, &r, 0, 1);
  if (!engine->Usable()) return false;
  // The single value left, a result or a thrown value, is dropped when no failure details are
  // wanted.
  if (ok || !failure) {
    duk_pop(engine->Context());
    return ok;
  }
  *failure = ScriptFailure{};
  // The thrown value left by the failed run becomes ReadFailure's one argument, and its one result
  // is popped below.
  engine->Run(&ReadFailure, failure, 1, 1);
  if (engine->Usable()) duk_pop(engine->Context());
  return false;
}

bool ReadStringElements(ScriptEngine* engine, const std::string& source, StringElements& out) {
  out.text.clear();
  out.spans.clear();
  if (!engine || !engine->Usable()) return false;
  // This is the same key CallFunction would build, so both share a kept function value.
  const std::string key = "F" + source;
  const auto slot = engine->Slot(key);
  CodeRequest r{source, Form::kFunction, slot.index, slot.fresh, false, nullptr, 0};
  const bool ok = engine->Run(&PackStringElements, &r, 0, 2, true);
  if (r.slot >= 0 && r.fresh && !r.stored) engine->Forget(key);
  if (!engine->Usable()) return false;
  duk_context* ctx = engine->Context();
  if (ok) {
    duk_size_t spanBytes = 0, textBytes = 0;
    // The spans buffer sits below the text buffer on the stack.
    const void* spans = duk_get_buffer(ctx, -2, &spanBytes);
    const void* text = duk_get_buffer(ctx, -1, &textBytes);
    out.spans.resize(spanBytes / sizeof(StringElements::Span));
    if (spanBytes) std::memcpy(out.spans.data(), spans, out.spans.size() * sizeof(StringElements::Span));
    out.text.assign(static_cast<const char*>(text), textBytes);
  }
  duk_pop_2(ctx);
  return ok;
}

}  // namespace tplpush::json
