/*
 * Execute compiles the pattern with 16-bit UTF PCRE2, converts the subject to UTF-16 through
 * SubjectText, and records every match's group offsets in one flat vector inside a new Result. The
 * Result is stored in result_ before compiling, so even after a failed compile GetPattern and
 * MissingPosition have something to read; `compiled` stays false until matching ends. The reading
 * operations go through GroupRange, which maps UTF-16 offsets back to byte offsets in the program
 * text. Replace walks the matches in order and has AppendReplacement expand the replacement for
 * each one.
 */
#include "regex/regex_matcher.h"

#include <algorithm>
#include <climits>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "regex/pcre2_handles.h"
#include "regex/replacement.h"
#include "regex/subject_text.h"
#include "text/encoding.h"
#include "text/text_ops.h"

namespace tplpush::regex {

namespace {

// "#引号" in the program's code page.
constexpr std::string_view kQuoteMarker = "#\xD2\xFD\xBA\xC5";

// Work limits of one search: a pattern that backtracks without end stops
// after this much work instead of holding the thread.
constexpr std::uint32_t kMatchLimit = 1'000'000;
constexpr std::uint32_t kDepthLimit = 100'000;
// pcre2_set_heap_limit takes kibibytes, so 64 × 1024 KiB is 64 MiB.
constexpr PCRE2_SIZE kHeapLimitKib = 64 * 1024;

// Marks a group that took no part. Subjects of this many units or more are refused, so no real
// offset can equal it.
constexpr std::uint32_t kUnset = UINT32_MAX;

// Clamps a byte offset to the int32 range that the interface returns.
std::int32_t ToPosition(std::size_t offset) {
  return static_cast<std::int32_t>(std::min<std::size_t>(offset, INT32_MAX));
}

CodePtr Compile(const Text& pattern, bool ignoreCase, bool multiline) {
  CompileContextPtr context(pcre2_compile_context_create(nullptr));
  if (!context) return nullptr;
  pcre2_set_newline(context.get(), PCRE2_NEWLINE_LF);
  pcre2_set_compile_extra_options(context.get(), PCRE2_EXTRA_ALT_BSUX);
  std::uint32_t options = PCRE2_UTF | PCRE2_ALT_BSUX | PCRE2_ALLOW_EMPTY_CLASS | PCRE2_MATCH_UNSET_BACKREF |
                          PCRE2_DOLLAR_ENDONLY | PCRE2_NEVER_BACKSLASH_C;
  if (ignoreCase) options |= PCRE2_CASELESS;
  if (multiline) options |= PCRE2_MULTILINE;
  std::u16string units = text::GbkToUtf16(pattern);
  int error = 0;
  PCRE2_SIZE errorOffset = 0;
  return CodePtr(pcre2_compile(reinterpret_cast<PCRE2_SPTR>(units.data()), units.size(), options, &error,
                               &errorOffset, context.get()));
}

}  // namespace

// What one Execute leaves behind; shared by copies, never changed.
struct RegexMatcher::Result {
  Text pattern;
  bool compiled = false;
  // Kept apart from `subject`, which is set only after matching ends, so MissingPosition can
  // answer after any Execute.
  bool subjectEmpty = true;
  std::unique_ptr<SubjectText> subject;
  // Capture groups only; group 0, the whole match, is not counted.
  std::size_t groupCount = 0;
  // Per match, (groupCount + 1) pairs of UTF-16 offsets; kUnset for a group
  // that took no part.
  std::vector<std::uint32_t> offsets;
  std::size_t matchCount = 0;
};

RegexMatcher::RegexMatcher() = default;
RegexMatcher::~RegexMatcher() = default;
RegexMatcher::RegexMatcher(const RegexMatcher& other) = default;
RegexMatcher& RegexMatcher::operator=(const RegexMatcher& other) = default;

// An unset caseSensitive means case is ignored.
bool RegexMatcher::Execute(const Text& pattern, const Text& subject, std::optional<bool> caseSensitive,
                           std::optional<bool> multiline, std::optional<bool> global,
                           std::optional<bool> quoteMarker) {
  // The earlier result goes first, so a failed Execute never leaves old matches readable.
  result_.reset();
  try {
    auto result = std::make_shared<Result>();
    // Markers are replaced before compiling, and the replaced pattern is what GetPattern returns.
    result->pattern = quoteMarker.value_or(false) ? text::ReplaceText(pattern, kQuoteMarker, "\"") : pattern;
    result->subjectEmpty = subject.empty();
    result_ = result;

    CodePtr code = Compile(result->pattern, !caseSensitive.value_or(false), multiline.value_or(true));
    if (!code) return false;
    auto text = std::make_unique<SubjectText>(subject);
    const std::u16string& units = text->units();
    // Refusing a subject this large keeps every offset below the kUnset sentinel; `compiled` stays
    // false.
    if (units.size() >= kUnset) return false;
    MatchDataPtr data(pcre2_match_data_create_from_pattern(code.get(), nullptr));
    MatchContextPtr context(pcre2_match_context_create(nullptr));
    if (!data || !context) return false;
    pcre2_set_match_limit(context.get(), kMatchLimit);
    pcre2_set_depth_limit(context.get(), kDepthLimit);
    pcre2_set_heap_limit(context.get(), kHeapLimitKib);

    std::uint32_t captureCount = 0;
    pcre2_pattern_info(code.get(), PCRE2_INFO_CAPTURECOUNT, &captureCount);
    const std::size_t pairs = static_cast<std::size_t>(captureCount) + 1;
    const bool all = global.value_or(true);
    const PCRE2_SPTR subjectUnits = reinterpret_cast<PCRE2_SPTR>(units.data());
    std::size_t start = 0;
    std::size_t matchCount = 0;
    // The count is capped at INT32_MAX so GetMatchCount's cast stays in range.
    while (start <= units.size() && matchCount < INT32_MAX) {
      // The subject's units are valid UTF-16 by construction; checking them
      // on every call would cost the whole subject per match.
      int rc = pcre2_match(code.get(), subjectUnits, units.size(), start, PCRE2_NO_UTF_CHECK, data.get(),
                           context.get());
      // No match, or the work limits ran out: the search ends here.
      if (rc <= 0) break;
      const PCRE2_SIZE* ovector = pcre2_get_ovector_pointer(data.get());
      for (std::size_t i = 0; i < pairs; ++i) {
        // rc can be smaller than `pairs` when trailing groups took no part, and those groups get
        // kUnset.
        bool set = i < static_cast<std::size_t>(rc) && ovector[2 * i] != PCRE2_UNSET;
        result->offsets.push_back(set ? static_cast<std::uint32_t>(ovector[2 * i]) : kUnset);
        result->offsets.push_back(set ? static_cast<std::uint32_t>(ovector[2 * i + 1]) : kUnset);
      }
      ++matchCount;
      if (!all) break;
      const std::size_t matchStart = ovector[0];
      const std::size_t matchEnd = ovector[1];
      // A non-empty match that moved forward: the next search starts at its end. \d+ over "12a3"
      // finds [0,2) and then [3,4).
      if (matchEnd > matchStart && matchEnd > start) {
        start = matchEnd;
        continue;
      }
      // After an empty match the next search begins one character later.
      start = std::max(start, matchEnd);
      if (start >= units.size()) break;
      bool pair = units[start] >= 0xD800 && units[start] <= 0xDBFF && start + 1 < units.size() &&
                  units[start + 1] >= 0xDC00 && units[start + 1] <= 0xDFFF;
      start += pair ? 2 : 1;
    }
    // Reached only after matching ran, so `compiled` is true even with zero matches.
    result->compiled = true;
    result->groupCount = captureCount;
    result->matchCount = matchCount;
    result->subject = std::move(text);
    return true;
  } catch (const std::bad_alloc&) {
    // On out-of-memory the half-built result is dropped, so no reader sees partial offsets.
    result_.reset();
    return false;
  }
}

void RegexMatcher::NoOperation() const {}

Text RegexMatcher::GetPattern() const { return result_ ? result_->pattern : Text(); }

// Copies the text between matches unchanged and appends the expanded replacement for each match.
// Subject "a1b2" with matches [1,2) and [3,4) and replacement "X" gives "aXbX".
Text RegexMatcher::Replace(const Text& replacement) const {
  if (!result_ || !result_->compiled) return Text();
  const Text& subject = result_->subject->bytes();
  Text out;
  out.reserve(subject.size());
  std::vector<ByteRange> ranges(result_->groupCount + 1);
  std::size_t copied = 0;
  for (std::size_t m = 0; m < result_->matchCount; ++m) {
    for (std::size_t g = 0; g < ranges.size(); ++g) {
      // Each range is reset, so a group that took no part reaches AppendReplacement with set
      // false.
      ranges[g] = ByteRange{};
      ranges[g].set = GroupRange(m, g, ranges[g].begin, ranges[g].end);
    }
    if (ranges[0].begin > copied) out.append(subject, copied, ranges[0].begin - copied);
    AppendReplacement(out, replacement, subject, ranges);
    copied = std::max(copied, ranges[0].end);
  }
  if (copied < subject.size()) out.append(subject, copied);
  return out;
}

std::int32_t RegexMatcher::GetMatchCount() const {
  return result_ ? static_cast<std::int32_t>(result_->matchCount) : 0;
}

Text RegexMatcher::GetMatch(std::int32_t matchIndex, std::int32_t& position, bool wantPosition) const {
  std::int32_t found = 0;
  // Group 0 is the whole match.
  Text text = RangeText(matchIndex, 0, found);
  if (wantPosition) position = found;
  return text;
}

Text RegexMatcher::GetMatch(std::int32_t matchIndex) const {
  std::int32_t unused = 0;
  return GetMatch(matchIndex, unused, false);
}

Text RegexMatcher::GetSubMatch(std::int32_t matchIndex, std::int32_t groupIndex, std::int32_t& position,
                               bool wantPosition) const {
  std::int32_t found = 0;
  // Group 0 is not accepted here, so the whole match cannot be read as a submatch; it reports the
  // missing position.
  Text text = groupIndex >= 1 ? RangeText(matchIndex, groupIndex, found) : Text();
  if (groupIndex < 1) found = MissingPosition();
  if (wantPosition) position = found;
  return text;
}

Text RegexMatcher::GetSubMatch(std::int32_t matchIndex, std::int32_t groupIndex) const {
  std::int32_t unused = 0;
  return GetSubMatch(matchIndex, groupIndex, unused, false);
}

std::int32_t RegexMatcher::GetSubMatchCount() const {
  if (!result_ || result_->matchCount == 0) return 0;
  return static_cast<std::int32_t>(std::min<std::size_t>(result_->groupCount, INT32_MAX));
}

bool RegexMatcher::GroupRange(std::size_t match, std::size_t group, std::size_t& begin,
                              std::size_t& end) const {
  // Indexes are 0-based here; RangeText turns the interface's 1-based match index into this one.
  if (!result_ || !result_->compiled || match >= result_->matchCount || group > result_->groupCount)
    return false;
  // Offsets are stored match by match, each with groupCount + 1 begin/end pairs. With 2 groups,
  // match 1 group 2 starts at slot (1 × 3 + 2) × 2 = 10.
  std::size_t slot = (match * (result_->groupCount + 1) + group) * 2;
  std::uint32_t unitBegin = result_->offsets[slot];
  std::uint32_t unitEnd = result_->offsets[slot + 1];
  if (unitBegin == kUnset) return false;
  begin = result_->subject->ByteOffset(unitBegin);
  // end is kept no smaller than begin, so the substring length in RangeText cannot wrap around.
  end = std::max(begin, result_->subject->ByteOffset(unitEnd));
  return true;
}

Text RegexMatcher::RangeText(std::int32_t matchIndex, std::int32_t groupIndex, std::int32_t& position) const {
  std::size_t begin = 0;
  std::size_t end = 0;
  if (matchIndex < 1 || groupIndex < 0 ||
      !GroupRange(static_cast<std::size_t>(matchIndex) - 1, static_cast<std::size_t>(groupIndex), begin,
                  end)) {
    position = MissingPosition();
    return Text();
  }
  position = ToPosition(begin);
  return result_->subject->bytes().substr(begin, end - begin);
}

// -2 also before any Execute, when there is no result.
std::int32_t RegexMatcher::MissingPosition() const { return !result_ || result_->subjectEmpty ? -2 : 0; }

}  // namespace tplpush::regex
