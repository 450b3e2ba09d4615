#pragma once
// RegexMatcher: runs one regular expression over one subject text and keeps
// the result for the reading operations.
//
// Patterns are ECMAScript-style: classes, \w \d \s (ASCII), greedy and lazy
// repetition, alternation, groups. The dot matches anything but a line feed;
// in multi-line mode ^ and $ also match at line feeds.
//
// Texts in and out are program text (GB18030). Indexes given to the matcher
// count from 1; the positions it returns are 0-based byte offsets into the
// subject, exact even after double-byte characters.
//
// Nothing throws. A pattern that does not compile makes Execute return false
// and every reading operation return its empty value. A search that runs into
// the engine's work limits (a pattern that backtracks without end) stops
// there: what was found before stays, nothing more is found.
//
// Copies share the result of the last Execute; a later Execute on one of them
// does not affect the others.
#include <cstdint>
#include <memory>
#include <optional>

#include "text/types.h"

namespace tplpush::regex {

class RegexMatcher {
 public:
  RegexMatcher();
  ~RegexMatcher();
  RegexMatcher(const RegexMatcher& other);
  RegexMatcher& operator=(const RegexMatcher& other);

  // Runs `pattern` over `subject`. Case is ignored unless `caseSensitive` is
  // true; `multiline` and `global` are on unless given as false. With
  // `quoteMarker` true every "#引号" in the pattern stands for a double quote.
  // True when the pattern compiled (even without a match).
  bool Execute(const Text& pattern, const Text& subject, std::optional<bool> caseSensitive = std::nullopt,
               std::optional<bool> multiline = std::nullopt, std::optional<bool> global = std::nullopt,
               std::optional<bool> quoteMarker = std::nullopt);

  // Does nothing.
  void NoOperation() const;

  // The pattern of the last Execute, with quote markers replaced; "" before.
  Text GetPattern() const;

  // The last subject with the matches of the last Execute (the first only,
  // when it was not global) replaced. The replacement may use $1..$99, $&,
  // $`, $' and $$. "" before any Execute or after one that failed.
  Text Replace(const Text& replacement = Text()) const;

  // Number of matches of the last Execute.
  std::int32_t GetMatchCount() const;

  // Text of match `matchIndex` (1-based); "" when there is no such match.
  // When `wantPosition` is true, `position` receives the match's byte offset
  // in the subject; for a missing match it receives 0, or -2 when the subject
  // is empty.
  Text GetMatch(std::int32_t matchIndex, std::int32_t& position, bool wantPosition) const;
  Text GetMatch(std::int32_t matchIndex) const;

  // Text of capture group `groupIndex` (1-based) of match `matchIndex`; "" for
  // a missing match or group and for a group that took no part, whose
  // position is then reported as for a missing match.
  Text GetSubMatch(std::int32_t matchIndex, std::int32_t groupIndex, std::int32_t& position,
                   bool wantPosition) const;
  Text GetSubMatch(std::int32_t matchIndex, std::int32_t groupIndex) const;

  // Number of capture groups of the pattern when there was a match; else 0.
  std::int32_t GetSubMatchCount() const;

 private:
  struct Result;

  // Byte range of group `group` (0 = whole match) of match `match` (0-based);
  // false for a missing match or group, or one that took no part.
  bool GroupRange(std::size_t match, std::size_t group, std::size_t& begin, std::size_t& end) const;
  Text RangeText(std::int32_t matchIndex, std::int32_t groupIndex, std::int32_t& position) const;
  std::int32_t MissingPosition() const;

  std::shared_ptr<const Result> result_;
};

}  // namespace tplpush::regex
