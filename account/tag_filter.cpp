/*
 * Reads a written tag choice into names, turns the names into ids using the account's tags, tests
 * a follower's tags against the result and describes it back in words. ParseTagNames first splits
 * the text into terms, each with its exclude flag and the mark that joined it, and then sorts them
 * into all, any and none. TagFilterOf finds each name by value in the id -> name map. Accepts and
 * DescribeTagFilter work on ids only.
 */
#include "account/tag_filter.h"

#include <algorithm>

#include "text/encoding.h"
#include "text/literal.h"

namespace tplpush::account {
namespace {

bool Has(const std::vector<long>& tags, long id) {
  return std::find(tags.begin(), tags.end(), id) != tags.end();
}

// One "tag:NAME" or "-tag:NAME" of a written choice, and what joined it to
// the one before ('\0' for the first).
struct Term {
  bool exclude = false;
  std::string name{};
  char joinedBy = '\0';
};

}  // namespace

// For all = {1}, any = {} and none = {3}, tags {1, 2} pass, {1, 3} fail and {2} fails.
bool TagFilter::Accepts(const std::vector<long>& tagIds) const {
  for (const long id : all)
    if (!Has(tagIds, id)) return false;
  for (const long id : none)
    if (Has(tagIds, id)) return false;
  return any.empty() || std::any_of(any.begin(), any.end(), [&](long id) { return Has(tagIds, id); });
}

std::optional<TagNames> ParseTagNames(std::string_view written, TagNamesFault& fault) {
  std::vector<Term> terms;
  std::size_t i = 0;
  char joinedBy = '\0';
  while (true) {
    Term term{.joinedBy = joinedBy};
    // A leading "-" marks the term as excluded and is stepped over.
    if (written.substr(i).starts_with("-")) {
      term.exclude = true;
      ++i;
    }
    if (!written.substr(i).starts_with("tag:")) {
      fault = TagNamesFault::kNotATag;
      return std::nullopt;
    }
    i += 4;
    // The name runs to the next + or , not escaped, or to a "-tag:" that
    // starts the next part without either.
    while (i < written.size() && written[i] != '+' && written[i] != ',' &&
           !(written[i] == '-' && written.substr(i + 1).starts_with("tag:"))) {
      // A backslash keeps the next character as part of the name, so "tag:A\+B" gives "A+B". A
      // backslash at the very end is kept as it is.
      if (written[i] == '\\' && i + 1 < written.size()) ++i;
      term.name += written[i++];
    }
    if (term.name.empty()) {
      fault = TagNamesFault::kEmptyName;
      return std::nullopt;
    }
    terms.push_back(std::move(term));
    // Parsing ends where a name ends the text. A trailing "+" or "," makes one more pass, which
    // finds no "tag:" and fails with kNotATag.
    if (i >= written.size()) break;
    // A "-" that starts the next part counts as "+" and is left in place, to be read as that
    // term's exclude mark; "+" and "," are consumed. So "tag:a-tag:b" gives a wanted and b
    // excluded.
    joinedBy = written[i] == '-' ? '+' : written[i];
    if (written[i] != '-') ++i;
  }
  TagNames names;
  char wantedJoin = '\0';
  const Term* previousWanted = nullptr;
  for (const Term& term : terms) {
    if (term.exclude) {
      names.none.push_back(term.name);
      continue;
    }
    if (previousWanted != nullptr) {
      // A wanted tag is joined to the ones before it by the mark just before it.
      const char join = term.joinedBy;
      // Only the marks before wanted terms are compared. "tag:A,tag:B+-tag:C" is accepted, while
      // "tag:A+tag:B,tag:C" gives kMixedJoins.
      if (wantedJoin != '\0' && join != wantedJoin) {
        fault = TagNamesFault::kMixedJoins;
        return std::nullopt;
      }
      wantedJoin = join;
    }
    previousWanted = &term;
    names.all.push_back(term.name);
  }
  // Wanted tags joined by "," move to any. A single wanted tag, or tags joined by "+", stay in
  // all.
  if (wantedJoin == ',') std::swap(names.all, names.any);
  return names;
}

std::optional<TagFilter> TagFilterOf(const TagNames& names, const std::map<long, Text>& tagNames,
                                     std::vector<std::string>& unknown) {
  const auto ids = [&](const std::vector<std::string>& wanted) {
    std::vector<long> found;
    for (const std::string& name : wanted) {
      // Names are compared as program text. With duplicate names, the lowest id wins, and an id is
      // taken only once.
      const Text programText = text::Utf8ToGbk(name);
      const auto at = std::find_if(tagNames.begin(), tagNames.end(),
                                   [&](const auto& tag) { return tag.second == programText; });
      if (at == tagNames.end())
        unknown.push_back(name);
      else if (!Has(found, at->first))
        found.push_back(at->first);
    }
    return found;
  };
  // All three lists are looked up before unknown is checked, so unknown collects every missing
  // name, not just the first.
  TagFilter filter{.all = ids(names.all), .any = ids(names.any), .none = ids(names.none)};
  if (!unknown.empty()) return std::nullopt;
  return filter;
}

Text DescribeTagFilter(const TagFilter& filter, const std::map<long, Text>& tagNames) {
  const auto nameOf = [&](long id) {
    const auto at = tagNames.find(id);
    // An id no longer in the map is shown as its number.
    return at == tagNames.end() ? Text(std::to_string(id)) : at->second;
  };
  const auto joined = [&](const std::vector<long>& ids, const Text& mark) {
    Text said;
    for (const long id : ids) said += (said.empty() ? Text() : mark) + nameOf(id);
    return said;
  };
  Text said = joined(filter.all, "+");
  if (!filter.any.empty()) {
    if (!said.empty()) said += text::Literal("，且");
    said += joined(filter.any, text::Literal("或"));
  }
  if (!filter.none.empty())
    said += (said.empty() ? text::Literal("全部，") : text::Literal("，")) + text::Literal("不含") +
            joined(filter.none, text::Literal("、"));
  return said;
}

}  // namespace tplpush::account
