#include "json/json_document.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <string>
#include <string_view>

#include "json/engine_text.h"
#include "json/heap_pool.h"
#include "json/path_rules.h"
#include "json/script_calls.h"

namespace tplpush::json {
namespace {

// What every engine holds besides the embedded script. str_Code (U+2400)
// and str_reg are there for expressions that callers write; the document
// itself stores every text value with its own characters.
constexpr std::string_view kInitStatement =
    "var da = {}, str_Code = String.fromCharCode(9216), str_reg = new RegExp(str_Code, 'g')";
// Joins the values of GetAllValues inside the engine; a value holding it is
// split in two.
constexpr std::string_view kValueSeparator = "[2020年7月20日20时0分0秒]";

// Sums the sizes first, so the result is allocated once.
std::string Cat(std::initializer_list<std::string_view> parts) {
  std::size_t n = 0;
  for (auto p : parts) n += p.size();
  std::string out;
  out.reserve(n);
  for (auto p : parts) out.append(p);
  return out;
}

// A number as "%.13g" writes it, independent of the locale.
std::string FormatG13(double value) {
  char buf[64];
  // Precision 13 in general notation, as printf's %.13g: 1e20 gives "1e+20".
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::general, 13);
  if (ec != std::errc()) return "NaN";
  return std::string(buf, end);
}

// Saturates instead of casting a double outside int's range: 3.9 gives 3, -3.9 gives -3, 1e10
// gives INT_MAX, NaN gives 0.
int TruncateToInt(double v) {
  if (std::isnan(v)) return 0;
  if (v >= static_cast<double>(std::numeric_limits<int>::max())) return std::numeric_limits<int>::max();
  if (v <= static_cast<double>(std::numeric_limits<int>::min())) return std::numeric_limits<int>::min();
  return static_cast<int>(v);
}

std::vector<Text> SplitToTexts(const ScriptValue& v, std::string_view separator) {
  std::vector<Text> out;
  // A result that is no string yields no texts.
  if (v.kind != ScriptValue::Kind::kString) return out;
  for (std::string_view segment : SplitSegments(v.engineText, separator))
    out.push_back(FromEngineText(segment));
  return out;
}

// Line and column (1-based; the column in UTF-16 code units) of byte
// `offset` of the engine text `source`.
void PlaceOf(std::string_view source, std::size_t offset, std::int32_t& line, std::int32_t& column) {
  offset = std::min(offset, source.size());
  std::int32_t l = 1, c = 1;
  for (std::size_t i = 0; i < offset; ++i) {
    const auto b = static_cast<unsigned char>(source[i]);
    // CR LF counts as one line break and a lone CR as one; the CR of a pair falls to the column
    // branch, but the LF that follows resets the column.
    if (b == '\n' || (b == '\r' && (i + 1 >= source.size() || source[i + 1] != '\n'))) {
      ++l;
      c = 1;
    } else if ((b & 0xC0) != 0x80) {
      ++c;
    }
  }
  line = l;
  column = c;
}

void FillError(ScriptError& error, const ScriptFailure& failure, std::string_view source) {
  error.Number = failure.code;
  error.Description = FromEngineText(failure.message);
  if (std::isfinite(failure.lineNumber)) error.Line = TruncateToInt(failure.lineNumber);
  // The JSON parser names the byte after the one it stopped at (the end of
  // the text counting as one more): "... (at offset N)".
  constexpr std::string_view kAt = "at offset ";
  // rfind takes the last occurrence, so an earlier "at offset" quoted in the message does not
  // count; from_chars stops at the digits' end.
  const std::size_t at = failure.message.rfind(kAt);
  if (at == std::string::npos) return;
  std::size_t offset = 0;
  const char* first = failure.message.data() + at + kAt.size();
  const char* last = failure.message.data() + failure.message.size();
  // Offset 0 names no byte and is skipped; otherwise the place found replaces the line the failure
  // reported.
  if (std::from_chars(first, last, offset).ec == std::errc() && offset > 0)
    PlaceOf(source, offset - 1, error.Line, error.Column);
}

}  // namespace

// Element texts of one array, read in one go: valid while the engine's
// generation stays what it was when they were read.
struct JsonDocument::ElementReads {
  // Compared by address, so reads made through another engine never match.
  const ScriptEngine* engine = nullptr;
  std::uint64_t generation = 0;
  Text path;
  // Set once the bulk read has been tried, so a failed read is not retried until the engine,
  // generation or path changes.
  bool read = false;
  // True only when the bulk read succeeded and left the generation unchanged.
  bool isArray = false;
  // Program texts of the elements one after another; a span of length -1
  // marks an element that is not a string.
  Text texts;
  // Starts are offsets into texts, lengths in program-text units.
  std::vector<StringElements::Span> spans;
};

JsonDocument::JsonDocument() = default;
JsonDocument::JsonDocument(std::size_t heapLimit) : heapLimit_(heapLimit) {}
JsonDocument::~JsonDocument() = default;

JsonDocument::JsonDocument(const JsonDocument& other) : heapLimit_(other.heapLimit_) {
  // Makes the source's engine first, so both documents share one heap rather than each later
  // making its own.
  other.Engine();
  engineMade_ = true;
  engine_ = other.engine_;
  elementReads_ = other.elementReads_;
}

JsonDocument& JsonDocument::operator=(const JsonDocument& other) {
  if (this != &other) {
    other.Engine();
    heapLimit_ = other.heapLimit_;
    engineMade_ = true;
    engine_ = other.engine_;
    elementReads_ = other.elementReads_;
  }
  return *this;
}

JsonDocument::JsonDocument(JsonDocument&& other) noexcept
    : heapLimit_(other.heapLimit_),
      engineMade_(other.engineMade_),
      engine_(std::move(other.engine_)),
      elementReads_(std::move(other.elementReads_)) {
  // The moved-from document takes a new heap on its next use.
  other.engineMade_ = false;
}

JsonDocument& JsonDocument::operator=(JsonDocument&& other) noexcept {
  if (this != &other) {
    heapLimit_ = other.heapLimit_;
    engineMade_ = other.engineMade_;
    engine_ = std::move(other.engine_);
    elementReads_ = std::move(other.elementReads_);
    other.engineMade_ = false;
    other.engine_.reset();
    other.elementReads_.reset();
  }
  return *this;
}

// Every call replaces the engine, dropping the document held so far.
void JsonDocument::InitEngine() { MakeEngine(); }

void JsonDocument::MakeEngine() const {
  engineMade_ = true;
  elementReads_.reset();
  // Let the old engine go first: when this object held it alone, it can
  // serve again at once.
  engine_.reset();
  bool ready = false;
  engine_ = TakeDocumentHeap(heapLimit_, ready);
  // When the script did not load, the heap is kept but `da`, str_Code and str_reg are never
  // defined.
  if (ready) Evaluate(engine_.get(), kInitStatement, true);
}

ScriptEngine* JsonDocument::Engine() const {
  if (!engineMade_) MakeEngine();
  return engine_.get();
}

bool JsonDocument::ReadsOnly(const std::string& path) const {
  const ScriptEngine* e = engine_.get();
  // True only for an existing engine with no script given as program text and a plain path;
  // ReadsOnly results go to Evaluate and CallFunction, and Resolve may skip an evaluation on them.
  return e && !e->Scripted() && IsPlainPath(path);
}

bool JsonDocument::Parse(const Text& text, bool direct, ScriptError* error) {
  // A document whose engine could not be created stays without one.
  if (engineMade_ && !engine_) return false;
  // Each parse starts from a new or pooled heap; MakeEngine lets the old one go first.
  MakeEngine();
  ScriptEngine* e = engine_.get();
  if (!e) return false;
  Evaluate(e, "var da = null", true);
  ScriptFailure failure;
  // Plain ASCII is engine text as it is: spare a reply the copy.
  std::string converted;
  std::string_view source = text;
  // `converted` outlives `source`, which views it.
  if (!IsAscii(text)) source = converted = ToEngineText(text);
  bool decoded = true;
  // Empty text without `direct` leaves `da` undefined, so Parse returns false without decoding.
  if (text.empty() && !direct) {
    Evaluate(e, "da = undefined");
  } else {
    decoded = DecodeGlobal(e, "da", source, &failure);
  }
  if (error) {
    *error = ScriptError{};
    if (!decoded) FillError(*error, failure, source);
  }
  // True only when `da` ends up neither null nor undefined: "null" decodes yet returns false.
  return ToTruth(Evaluate(e, "da != null", true, true));
}

// Keeps the heap and only replaces `da`.
bool JsonDocument::Clear() { return ToTruth(Evaluate(Engine(), "da = {}", true)); }

Text JsonDocument::ToJson() const {
  ScriptEngine* e = Engine();
  return ToText(StringOnly(Evaluate(e, "JSON.stringify(da)", true, ReadsOnly("da"))));
}

bool JsonDocument::SetValue(const Text& path, const Text& value, bool isJson) {
  ScriptEngine* e = Engine();
  std::string p = ToEngineText(path);
  if (!isJson) {
    Resolve(p, false, Access::kChange);
    // The value goes in as a string argument, never as script source, so its text is stored as
    // written.
    return ToTruth(CallFunction(e, Cat({"(function (__v) { return ", p, " = __v; })"}),
                                {ScriptArg::String(ToEngineText(value))}));
  }
  const bool exists = Resolve(p, true, Access::kChange);
  // An empty JSON value stands for an empty object.
  const std::string v = value.empty() ? std::string("{}") : ToEngineText(value);
  const ScriptValue kind = Evaluate(e, Cat({"Object.prototype.toString.call(", p, ")"}), true, ReadsOnly(p));
  // Only an existing plain object is merged with get__extend; an array, a primitive or a missing
  // path is replaced outright.
  if (exists && kind.kind == ScriptValue::Kind::kString && kind.engineText == "[object Object]") {
    // The merge walks the value's members into whatever the document has
    // under the same names, inherited ones included: not for a heap that
    // is to serve again.
    if (e) e->MarkNotReusable();
    return ToTruth(CallFunction(e, Cat({"(function (__v) { return ", p, " = get__extend(", p, ", __v); })"}),
                                {ScriptArg::Json(v)}));
  }
  return ToTruth(CallFunction(e, Cat({"(function (__v) { return ", p, " = __v; })"}), {ScriptArg::Json(v)}));
}

bool JsonDocument::AssignExpression(const Text& path, const Text& expression) {
  ScriptEngine* e = Engine();
  // Marked before the eval runs: from then on ReadsOnly is false and RememberedElement returns
  // false.
  if (e) e->MarkScripted();
  std::string p = ToEngineText(path);
  Resolve(p, false, Access::kChange);
  return ToTruth(Evaluate(e, Cat({p, " = eval(", ToEngineText(expression), ")"})));
}

bool JsonDocument::ResolvePath(Text& path) const {
  std::string p = ToEngineText(path);
  bool kept = false;
  const bool exists = Resolve(p, true, Access::kRead, &kept);
  // A path that resolved as written stays as it is; any other gets the prefix RootPrefix gives the
  // program text.
  if (!kept) path.insert(0, RootPrefix(path));
  return exists;
}

bool JsonDocument::Exists(const Text& path) const {
  std::string p = ToEngineText(path);
  return Resolve(p, true);
}

int JsonDocument::TypeOf(const Text& path) const {
  ScriptEngine* e = Engine();
  std::string p = ToEngineText(path);
  Resolve(p, false);
  const bool readOnly = ReadsOnly(p);
  // Checked first because toString.call gives "[object Null]" or "[object Undefined]" for these;
  // `== null` matches both.
  if (ToTruth(Evaluate(e, Cat({p, " == null"}), true, readOnly))) return kJsonNull;
  const ScriptValue kind = Evaluate(e, Cat({"Object.prototype.toString.call(", p, ")"}), true, readOnly);
  if (kind.kind != ScriptValue::Kind::kString) return kJsonOther;
  const std::string& k = kind.engineText;
  // Primitive and boxed values give the same tag, so "x" and new String("x") are both strings.
  if (k == "[object String]") return kJsonString;
  if (k == "[object Array]") return kJsonArray;
  if (k == "[object Object]") return kJsonObject;
  if (k == "[object Number]") return kJsonNumber;
  if (k == "[object Boolean]") return kJsonBoolean;
  return kJsonOther;
}

Text JsonDocument::GetText(const Text& path, bool asJson) const {
  ScriptEngine* e = Engine();
  std::string p = ToEngineText(path);
  Resolve(p, false);
  const std::string source = asJson ? Cat({"JSON.stringify(", p, ")"}) : Cat({p, ".toString()"});
  return ToText(StringOnly(Evaluate(e, source, true, ReadsOnly(p))));
}

int JsonDocument::GetMemberNames(std::vector<Text>& names, const Text& path) const {
  ScriptEngine* e = Engine();
  std::string p = ToEngineText(path);
  Resolve(p, false);
  // get__name_All joins the names with CR LF, so a name holding CR LF comes back as two, and a
  // result that is no string gives zero names.
  names = SplitToTexts(Evaluate(e, Cat({"get__name_All(", p, ")"}), true, ReadsOnly(p)), "\r\n");
  return static_cast<int>(names.size());
}

int JsonDocument::GetCount(const Text& path) const {
  ScriptEngine* e = Engine();
  std::string p = ToEngineText(path);
  Resolve(p, false);
  // A count past int's range is clamped by TruncateToInt.
  return TruncateToInt(ToDouble(Evaluate(e, Cat({"get__count(", p, ")"}), true, ReadsOnly(p))));
}

JsonDocument JsonDocument::GetDocument(const Text& path) const {
  ScriptEngine* e = Engine();
  std::string p = ToEngineText(path);
  Resolve(p, false);
  // Round-trips through JSON into a document with its own heap, so changes to it do not reach this
  // one.
  return DocumentFromJson(
      ToText(StringOnly(Evaluate(e, Cat({"JSON.stringify(", p, ")"}), true, ReadsOnly(p)))));
}

bool JsonDocument::AddElement(const Text& value, const Text& path, bool isJson, bool atFront) {
  ScriptEngine* e = Engine();
  std::string p = ToEngineText(path);
  Resolve(p, false, Access::kChange);
  const std::string head =
      Cat({"(function (__v) { if (Object.prototype.toString.call(", p, ") != '[object Array]') { ", p,
           " = new Array() } return ", p, atFront ? ".unshift(" : ".push("});
  if (!isJson) {
    return ToTruth(CallFunction(e, Cat({head, "__v); })"}), {ScriptArg::String(ToEngineText(value))}));
  }
  // An empty JSON value calls push or unshift with no arguments, which adds nothing.
  if (value.empty()) return ToTruth(CallFunction(e, Cat({head, "); })"}), {}));
  const std::string v = ToEngineText(value);
  return ToTruth(CallFunction(e, Cat({head, "__v); })"}), {ScriptArg::Json(v)}));
}

JsonDocument JsonDocument::GetElementDocument(int index, const Text& path) const {
  ScriptEngine* e = Engine();
  std::string p = ToEngineText(path);
  Resolve(p, false);
  return DocumentFromJson(
      ToText(StringOnly(CallFunction(e, Cat({"(function (__i) { return JSON.stringify(", p, "[__i]); })"}),
                                     {ScriptArg::Number(index)}, ReadsOnly(p)))));
}

Text JsonDocument::GetElementText(int index, const Text& path, bool asJson) const {
  ScriptEngine* e = Engine();
  if (!asJson) {
    Text text;
    // Only plain reads use the element texts read in bulk; JSON text always goes to the engine.
    if (RememberedElement(e, index, path, text)) return text;
  }
  std::string p = ToEngineText(path);
  Resolve(p, false);
  const std::string source = asJson ? Cat({"(function (__i) { return JSON.stringify(", p, "[__i]); })"})
                                    : Cat({"(function (__i) { return ", p, "[__i]; })"});
  return ToText(StringOnly(CallFunction(e, source, {ScriptArg::Number(index)}, ReadsOnly(p))));
}

bool JsonDocument::RememberedElement(ScriptEngine* e, int index, const Text& path, Text& out) const {
  if (!e || !e->Usable() || e->Scripted()) return false;
  ElementReads* r = elementReads_.get();
  // The first read of a path only records engine, generation and path and returns false; a second
  // read with nothing changed since reads all elements at once.
  if (!r || r->engine != e || r->generation != e->Generation() || r->path != path) {
    // The first read of an array goes to the engine; a second one of the
    // same array with nothing changed in between reads all its strings.
    elementReads_ = std::make_shared<ElementReads>();
    elementReads_->engine = e;
    elementReads_->generation = e->Generation();
    elementReads_->path = path;
    return false;
  }
  if (!r->read) {
    r->read = true;
    std::string p = ToEngineText(path);
    Resolve(p, false);
    StringElements strings;
    // A path that is not read-only, or a value that is no array, leaves isArray false, and each
    // read of this path then goes to the engine.
    if (ReadsOnly(p) && ReadStringElements(e, Cat({"(function () { return ", p, "; })"}), strings)) {
      r->isArray = true;
      // ASCII engine text is already program text, so texts and spans are taken over unchanged.
      if (IsAscii(strings.text)) {
        // Already program text.
        r->texts = std::move(strings.text);
        r->spans = std::move(strings.spans);
      } else {
        r->spans.reserve(strings.spans.size());
        for (const auto& span : strings.spans) {
          if (span.length < 0) {
            r->spans.push_back({static_cast<std::uint32_t>(r->texts.size()), -1});
            continue;
          }
          // Elements are converted one by one, so each span is measured again in program-text
          // units.
          const Text text = FromEngineText(
              std::string_view(strings.text).substr(span.start, static_cast<std::size_t>(span.length)));
          r->spans.push_back(
              {static_cast<std::uint32_t>(r->texts.size()), static_cast<std::int32_t>(text.size())});
          r->texts += text;
        }
      }
    }
    // Reading changed nothing; anything else would make the strings stale.
    if (r->generation != e->Generation()) r->isArray = false;
  }
  // An index outside the array falls back to the engine.
  if (!r->isArray || index < 0 || static_cast<std::size_t>(index) >= r->spans.size()) return false;
  const auto& span = r->spans[static_cast<std::size_t>(index)];
  if (span.length < 0) {
    out.clear();  // not a string: no text
  } else {
    out.assign(r->texts, span.start, static_cast<std::size_t>(span.length));
  }
  return true;
}

bool JsonDocument::SetElement(int index, const Text& path, const Text& value, bool isJson) {
  ScriptEngine* e = Engine();
  std::string p = ToEngineText(path);
  Resolve(p, false, Access::kChange);
  if (!isJson) {
    return ToTruth(CallFunction(e, Cat({"(function (__i, __v) { return ", p, "[__i] = __v; })"}),
                                {ScriptArg::Number(index), ScriptArg::String(ToEngineText(value))}));
  }
  const std::string v = ToEngineText(value);
  // The index goes in as a number argument, so a negative one names a property, not a position
  // from the end.
  return ToTruth(CallFunction(e, Cat({"(function (__i, __v) { return ", p, "[__i] = __v; })"}),
                              {ScriptArg::Number(index), ScriptArg::Json(v)}));
}

bool JsonDocument::RemoveElement(int index, const Text& path) {
  ScriptEngine* e = Engine();
  std::string p = ToEngineText(path);
  Resolve(p, false, Access::kChange);
  // splice counts a negative index from the end, so -1 removes the last element.
  return ToTruth(CallFunction(e, Cat({"(function (__i) { return ", p, ".splice(__i, 1); })"}),
                              {ScriptArg::Number(index)}));
}

bool JsonDocument::Remove(const Text& path) {
  ScriptEngine* e = Engine();
  std::string p = ToEngineText(path);
  Resolve(p, false, Access::kChange);
  // delete is true for a missing property too, so this does not tell whether anything was there.
  return ToTruth(Evaluate(e, Cat({"delete ", p}), true));
}

bool JsonDocument::SetNumber(const Text& path, double number) {
  ScriptEngine* e = Engine();
  std::string p = ToEngineText(path);
  Resolve(p, false, Access::kChange);
  // The number is spliced as source text with 13 significant digits, so 0.1 + 0.2 is stored as
  // 0.3.
  return ToTruth(Evaluate(e, Cat({p, " = ", FormatG13(number)})));
}

double JsonDocument::GetNumber(const Text& path) const {
  ScriptEngine* e = Engine();
  std::string p = ToEngineText(path);
  Resolve(p, false);
  return ToDouble(Evaluate(e, p, true, ReadsOnly(p)));
}

Text JsonDocument::GetJson(const Text& path) const { return GetText(path, true); }

std::shared_ptr<ScriptEngine> JsonDocument::GetEngine() const {
  // Raw access marks the engine scripted, which turns off ReadsOnly and the bulk element reads for
  // this heap.
  if (ScriptEngine* e = Engine()) e->MarkScripted();
  return engine_;
}

int JsonDocument::GetAllValues(std::vector<Text>& values, const Text& path, bool recursive) const {
  ScriptEngine* e = Engine();
  std::string p = ToEngineText(path);
  Resolve(p, false);
  // str_all is a global that get__nodeValue fills; it is cleared before each call.
  Evaluate(e, "var str_all = new Array()", true);
  Evaluate(e, Cat({"get__nodeValue(", p, recursive ? ", true)" : ", false)"}), true);
  values = SplitToTexts(StringOnly(Evaluate(e, Cat({"str_all.join('", kValueSeparator, "')"}), true)),
                        kValueSeparator);
  return static_cast<int>(values.size());
}

bool JsonDocument::Resolve(std::string& path, bool needResult, Access access, bool* keptAsWritten) const {
  ScriptEngine* e = Engine();
  const bool changes = access == Access::kChange;
  if (keptAsWritten) *keptAsWritten = false;
  // A path that already begins with the root's name is first tried as written.
  if (path.starts_with(kRootName)) {
    // Vetted as a read first, since this evaluation only tests the path; the real access is vetted
    // once the path to use is known.
    VetPath(e, path, false);
    // A plain path whose leading name is no global would only raise a
    // reference error: skip the evaluation.
    const std::string_view lead = LeadingName(path);
    // A path merely beginning with the root's letters, such as a longer name, has a leading name
    // that is no global and gets the prefix.
    const bool unresolvable = IsPlainPath(path) && !lead.empty() && !GlobalHas(e, lead);
    if (!unresolvable && ToTruth(Evaluate(e, Cat({path, " != null"}), true, ReadsOnly(path)))) {
      if (keptAsWritten) *keptAsWritten = true;
      VetPath(e, path, changes);
      return true;
    }
  }
  path.insert(0, RootPrefix(path));
  VetPath(e, path, changes);
  // A result nobody uses is not worth an evaluation that only reads.
  if (!needResult && ReadsOnly(path)) return false;
  return ToTruth(Evaluate(e, Cat({path, " != null"}), true, ReadsOnly(path)));
}

JsonDocument JsonDocument::DocumentFromJson(const Text& json) const {
  // Same heap limit, with a heap of its own; a failed parse leaves its `da` null.
  JsonDocument temp(heapLimit_);
  temp.Parse(json);
  return temp;
}

}  // namespace tplpush::json
