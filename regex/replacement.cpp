/*
 * Expands a replacement text for one match by scanning it left to right, copying plain bytes and
 * turning each recognised "$" sequence into a slice of the subject. RangeText gives the text of a
 * range, and gives empty text for a group that took no part or for an empty range.
 */
#include "regex/replacement.h"

namespace tplpush::regex {
namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

std::string_view RangeText(std::string_view subject, const ByteRange& range) {
  if (!range.set || range.end <= range.begin) return {};
  return subject.substr(range.begin, range.end - range.begin);
}

}  // namespace

void AppendReplacement(Text& out, std::string_view replacement, std::string_view subject,
                       const std::vector<ByteRange>& ranges) {
  // ranges[0] is the whole match, so groups are numbered from 1; with no ranges there are no
  // groups and every $n stays literal.
  const std::size_t groupCount = ranges.empty() ? 0 : ranges.size() - 1;
  const ByteRange whole = ranges.empty() ? ByteRange{} : ranges[0];
  std::size_t i = 0;
  while (i < replacement.size()) {
    char c = replacement[i];
    if (c != '$' || i + 1 >= replacement.size()) {
      out += c;
      ++i;
      continue;
    }
    char next = replacement[i + 1];
    if (next == '$') {
      out += '$';
      i += 2;
    } else if (next == '&') {
      out += RangeText(subject, whole);
      i += 2;
    } else if (next == '`') {
      out += subject.substr(0, whole.begin);
      i += 2;
    } else if (next == '\'') {
      out += subject.substr(whole.end);
      i += 2;
    } else if (IsDigit(next)) {
      // Two digits when they name a group, else one digit when it does.
      std::size_t one = static_cast<std::size_t>(next - '0');
      bool hasTwo = i + 2 < replacement.size() && IsDigit(replacement[i + 2]);
      std::size_t two = hasTwo ? one * 10 + static_cast<std::size_t>(replacement[i + 2] - '0') : 0;
      if (hasTwo && two >= 1 && two <= groupCount) {
        out += RangeText(subject, ranges[two]);
        i += 3;
      } else if (one >= 1 && one <= groupCount) {
        out += RangeText(subject, ranges[one]);
        i += 2;
      } else {
        // With 5 groups, "$12" takes group 1 and leaves "2" as text; "$0" copies the "$" here and
        // the "0" on the next pass.
        out += c;
        ++i;
      }
    } else {
      out += c;
      ++i;
    }
  }
}

}  // namespace tplpush::regex
