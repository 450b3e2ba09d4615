#pragma once
// The calls a JsonDocument makes into its engine. Sources and texts here are
// engine text (CESU-8, see engine_text.h); every call is a protected one and
// reports failure through its result.
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "json/script_engine.h"
#include "json/script_value.h"

namespace tplpush::json {

// The heap stash entry that holds kept code (see ScriptEngine::Slot).
inline constexpr const char* kKeptCodeKey = "code";

// Runs `source` as a program at global scope; declarations stay defined.
bool RunProgram(ScriptEngine* engine, std::string_view source);

// Evaluates `source` as eval code at global scope (statements allowed; the
// value is that of the last expression statement). With `keep`, the compiled
// code is kept in the engine and reused by later evaluations of the same
// source. An object result is converted to its text. `readOnly` promises
// that the code changes nothing (see ScriptEngine::Run).
ScriptValue Evaluate(ScriptEngine* engine, std::string_view source, bool keep = false, bool readOnly = false);

// An argument of CallFunction: a string, a JSON text read with the engine's
// JSON parser (a text that is not JSON fails the call before the function
// runs), or a number.
struct ScriptArg {
  enum class Kind { kString, kJson, kNumber };
  Kind kind;
  std::string_view text;
  double number = 0;

  static ScriptArg String(std::string_view s) { return {Kind::kString, s, 0}; }
  static ScriptArg Json(std::string_view s) { return {Kind::kJson, s, 0}; }
  static ScriptArg Number(double n) { return {Kind::kNumber, {}, n}; }
};

// Evaluates `source`, a parenthesised function expression, once per engine
// and calls the function with `args` (this = the global object).
ScriptValue CallFunction(ScriptEngine* engine, const std::string& source,
                         std::initializer_list<ScriptArg> args, bool readOnly = false);

// The string elements of an array: their engine texts one after another in
// `text`, and for each element where its text starts and how long it is, or
// a length of -1 for an element that is not a string.
struct StringElements {
  struct Span {
    std::uint32_t start;
    std::int32_t length;
  };
  std::string text;
  std::vector<Span> spans;
};

// Calls the function of `source` (as CallFunction, without arguments, read
// only) and, when it returns an array, reads its elements into `out`. False
// when the call fails or its value is not an array.
bool ReadStringElements(ScriptEngine* engine, const std::string& source, StringElements& out);

// Whether the global object has a property `name` (own or inherited), that
// is, whether the identifier resolves at global scope.
bool GlobalHas(ScriptEngine* engine, std::string_view name);

// What an engine error object says about itself.
struct ScriptFailure {
  int code = 0;           // the engine's error code (5 = SyntaxError, ...)
  std::string message;    // engine text
  double lineNumber = 0;  // 0 when the error has none
};

// Reads `engineText` with the engine's JSON parser into the global variable
// `name`. On failure `name` keeps its value and `failure` (when given)
// describes the error.
bool DecodeGlobal(ScriptEngine* engine, const char* name, std::string_view engineText,
                  ScriptFailure* failure);

}  // namespace tplpush::json
