#pragma once
// JsonDocument: one JSON value, the document, held in a script engine of its
// own and read and changed through paths.
//
// A path names a value inside the document as a JavaScript member expression
// relative to the root: member names joined by ".", array elements as "[n]"
// (errmsg, data.first.value, template_list[3], data.openid). The empty path
// names the root. A path that does not already name a value as written is
// put under the root variable "da" (see ResolvePath).
//
// Paths, and the expression of AssignExpression, are PROGRAM TEXT: they are
// spliced into the script statements the document evaluates, unescaped and
// unchecked, so any expression the engine accepts there works. They must
// never come from outside input. Everything else that reaches the engine is
// data: Parse hands its text to the engine's JSON parser as a string value and
// never runs it; JSON values (isJson) are read by the same parser; text values
// are passed as string values and stored exactly as given.
//
// Text values set by SetValue, AddElement and SetElement are stored with
// their own characters, backslashes and U+2400 included: they read back
// exactly as written, and ToJson escapes them as JSON requires, so its output
// is valid JSON whatever the values hold. (The engine still defines str_Code,
// U+2400, and str_reg for expressions that callers write.)
//
// Nothing is thrown: failure shows as false, the empty text, 0, -1 (TypeOf)
// or no names/values. The results of the editing operations are the assigned
// (or returned) script values converted to a truth value, not success flags.
//
// Copies share one engine, and so one document, until one of them parses
// again. Documents are for one thread. An engine whose documents are all
// gone may serve a later document of the same thread, cleared of everything
// but the built-ins and the embedded script (see heap_pool.h); an engine
// that ran script given as program text (AssignExpression, paths that are
// no plain member chain) or was handed out by GetEngine never does.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "json/script_engine.h"
#include "text/types.h"

namespace tplpush::json {

// What the engine said about the failure of the last Parse. Source, HelpFile,
// HelpContext and Text have no counterpart in this engine and stay empty.
// Number is the engine's error code (5 for a syntax error), Line and Column
// the 1-based place of the error in the parsed text where it is known.
struct ScriptError {
  std::int32_t Number = 0;
  ::tplpush::Text Source;
  ::tplpush::Text Description;
  ::tplpush::Text HelpFile;
  std::int32_t HelpContext = 0;
  ::tplpush::Text Text;
  std::int32_t Line = 0;
  std::int32_t Column = 0;
};

// Type codes of TypeOf.
inline constexpr int kJsonNull = 0;  // null, undefined, a missing member
inline constexpr int kJsonBoolean = 1;
inline constexpr int kJsonNumber = 2;
inline constexpr int kJsonObject = 4;
inline constexpr int kJsonArray = 5;
inline constexpr int kJsonString = 6;
inline constexpr int kJsonOther = -1;  // any other kind, or a failed evaluation

class JsonDocument {
 public:
  // A document whose root is an empty object. Its engines (one now, a fresh
  // one for every Parse) may take up to `heapLimit` bytes each; a document
  // that needs more fails to parse or to change.
  JsonDocument();
  explicit JsonDocument(std::size_t heapLimit);
  ~JsonDocument();
  // A copy shares this document's engine.
  JsonDocument(const JsonDocument&);
  JsonDocument& operator=(const JsonDocument&);
  JsonDocument(JsonDocument&&) noexcept;
  JsonDocument& operator=(JsonDocument&&) noexcept;

  // Gives this object a fresh engine whose document is an empty object.
  void InitEngine();

  // Replaces the document (in a fresh engine) by the JSON value `text`.
  // The text is read as data by the engine's JSON parser and never run as
  // script. True when the new root is neither null nor undefined; a text that
  // is not JSON leaves the root null. `direct` matters only for the empty
  // text: without it the root becomes undefined and no error is recorded,
  // with it the empty text is a syntax error like any other non-JSON text.
  // `error`, when given, receives the failure (all zero and empty after a
  // success).
  bool Parse(const Text& text, bool direct = false, ScriptError* error = nullptr);

  // Makes the root an empty object.
  bool Clear();

  // The whole document as compact JSON.
  Text ToJson() const;

  // Sets the value at `path`: to the text `value`, or with `isJson` to the
  // JSON value `value`, which is merged into an existing object (an empty
  // value stands for {}).
  bool SetValue(const Text& path = {}, const Text& value = {}, bool isJson = false);

  // Sets the value at `path` to eval(expression); `expression` is program text.
  bool AssignExpression(const Text& path = {}, const Text& expression = {});

  // Puts `path` under the root unless it names a value as written; true when
  // the value it names is neither null nor undefined.
  bool ResolvePath(Text& path) const;

  // As ResolvePath, leaving `path` alone.
  bool Exists(const Text& path = {}) const;

  // One of the kJson* type codes.
  int TypeOf(const Text& path = {}) const;

  // The value at `path` as text (a string's content, a number or boolean in
  // script form, an array's elements joined by ","), or with `asJson` as JSON.
  Text GetText(const Text& path = {}, bool asJson = false) const;

  // The member names of the object at `path`, in order; their number.
  int GetMemberNames(std::vector<Text>& names, const Text& path = {}) const;

  // The length of the array at `path`; 0 for anything else.
  int GetCount(const Text& path = {}) const;

  // A new, independent document holding a copy of the value at `path`.
  JsonDocument GetDocument(const Text& path = {}) const;

  // Appends (or with `atFront` prepends) a text or JSON value to the array at
  // `path`; whatever is there and is not an array is replaced by an empty
  // array first. An empty JSON value adds nothing.
  bool AddElement(const Text& value = {}, const Text& path = {}, bool isJson = false, bool atFront = false);

  // A new, independent document holding a copy of element `index` of `path`.
  JsonDocument GetElementDocument(int index = 0, const Text& path = {}) const;

  // Element `index` of the array at `path`: a string element's text (any
  // other element gives the empty text), or with `asJson` the element's JSON.
  Text GetElementText(int index = 0, const Text& path = {}, bool asJson = false) const;

  // Sets element `index` of the array at `path`; past the end the array grows.
  bool SetElement(int index = 0, const Text& path = {}, const Text& value = {}, bool isJson = false);

  // Removes element `index` of the array at `path`; later elements move down.
  bool RemoveElement(int index = 0, const Text& path = {});

  // Deletes the member at `path`.
  bool Remove(const Text& path = {});

  // Sets the value at `path` to `number`, kept to 13 significant digits.
  bool SetNumber(const Text& path = {}, double number = 0);

  // The value at `path` as a number: a number, -1 for true, 0 for false, a
  // text that reads as a number; 0 for anything else.
  double GetNumber(const Text& path = {}) const;

  // GetText with asJson.
  Text GetJson(const Text& path = {}) const;

  // The engine (shared); null when it could not be created. Whatever the
  // holder runs in it is taken as script of unknown effect: the document no
  // longer relies on reads being free of effects.
  std::shared_ptr<ScriptEngine> GetEngine() const;

  // The strings, numbers and booleans held by the object or array at `path`
  // (with `recursive`, depth first through nested objects and arrays); their
  // number. A trailing empty value is not counted.
  int GetAllValues(std::vector<Text>& values, const Text& path = {}, bool recursive = false) const;

 private:
  struct ElementReads;

  // The engine, created on first use; null when its creation failed.
  ScriptEngine* Engine() const;
  void MakeEngine() const;
  // Whether evaluating code built around the engine-text path `path` only
  // reads: a plain member chain over a document that no script has touched.
  bool ReadsOnly(const std::string& path) const;
  // What the statement built around a resolved path does with it.
  enum class Access { kRead, kChange };
  // Resolves the engine-text path `path` in place. With `needResult` false
  // the caller ignores the result, and a path that only reads is not
  // evaluated for it.
  bool Resolve(std::string& path, bool needResult, Access access = Access::kRead,
               bool* keptAsWritten = nullptr) const;
  // Element `index` of `path` from the strings read in one go, when `path`
  // was read before with nothing changed since; false when not at hand.
  bool RememberedElement(ScriptEngine* e, int index, const Text& path, Text& out) const;
  JsonDocument DocumentFromJson(const Text& json) const;

  std::size_t heapLimit_ = ScriptEngine::kDefaultHeapLimit;
  // A copy must share the engine, so it is made before the first copy;
  // otherwise on first use, which spares a document that is parsed at once
  // an engine of its own.
  mutable bool engineMade_ = false;
  mutable std::shared_ptr<ScriptEngine> engine_;
  mutable std::shared_ptr<ElementReads> elementReads_;
};

}  // namespace tplpush::json
