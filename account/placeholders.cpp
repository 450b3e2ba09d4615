/*
 * Splits a message box into literal runs and placeholder pieces, fills those pieces for one
 * follower, and checks a whole push before anything is sent. ParseBoxText feeds both ComposeBox
 * and CheckPlaceholders. ValueOfName supplies the values for filling and for the missing-value
 * check, so a file column named like a built-in wins in both.
 */
#include "account/placeholders.h"

#include <algorithm>

#include "text/char_length.h"
#include "text/literal.h"

namespace tplpush::account {
namespace {

// Each built-in name is a function-local static built once on first use, and every comparison in
// ValueOfName and CheckPlaceholders uses that one copy.
const Text& BuiltinOpenid() {
  static const Text name = "openid";
  return name;
}
const Text& BuiltinRemark() {
  static const Text name = text::Literal("备注");
  return name;
}
const Text& BuiltinNumber() {
  static const Text name = text::Literal("序号");
  return name;
}

// Literal text is merged into the last piece when that piece is literal, so "a$${b" yields one
// literal piece "a${b" rather than three; an empty piece is dropped.
void AddLiteral(BoxText& box, std::string_view piece) {
  if (piece.empty()) return;
  if (!box.pieces.empty() && !box.pieces.back().isName) {
    box.pieces.back().text.append(piece);
  } else {
    box.pieces.push_back({.isName = false, .text = Text(piece)});
  }
}

// A placeholder's text between "${" and "}": the name, then after the first
// "|" the default, in which "\|" stands for "|". Read character by
// character: a byte of a Chinese character is never taken for "|" or "\".
BoxPiece NamePiece(std::string_view inside) {
  std::size_t bar = 0;
  while (bar < inside.size() && inside[bar] != '|') bar += text::Gb18030CharLength(inside, bar);
  BoxPiece piece{.isName = true, .text = Text(inside.substr(0, std::min(bar, inside.size())))};
  // Without a "|" there is no default (nullopt), while "${x|}" gives an empty default, which still
  // counts as a default in FilledValue and CheckPlaceholders.
  if (bar >= inside.size()) return piece;
  Text fallback;
  for (std::size_t i = bar + 1; i < inside.size();) {
    if (inside.compare(i, 2, "\\|") == 0) {
      fallback += '|';
      i += 2;
      continue;
    }
    const std::size_t length = text::Gb18030CharLength(inside, i);
    fallback.append(inside.substr(i, length));
    i += length;
  }
  piece.fallback = std::move(fallback);
  return piece;
}

}  // namespace

bool BoxText::HasNames() const {
  return std::any_of(pieces.begin(), pieces.end(), [](const BoxPiece& p) { return p.isName; });
}

// Literal text accumulates from literalStart and is flushed before each escape or placeholder and
// at the end. Example: "您好${姓名|同学}，$${x}" yields literal "您好", name "姓名" with default "同学", then
// the literal "，${x}".
BoxText ParseBoxText(const Text& box) {
  BoxText parsed;
  const std::string_view text = box;
  std::size_t literalStart = 0;
  std::size_t i = 0;
  while (i < text.size()) {
    // This test comes before the "${" test, so the escape's own "${" is not read as the start of a
    // placeholder.
    if (text.compare(i, 3, "$${") == 0) {
      AddLiteral(parsed, text.substr(literalStart, i - literalStart));
      AddLiteral(parsed, "${");
      i += 3;
      literalStart = i;
      continue;
    }
    if (text.compare(i, 2, "${") == 0) {
      // The name runs to the first "}" that is a character of its own.
      std::size_t end = i + 2;
      while (end < text.size() && text[end] != '}') end += text::Gb18030CharLength(text, end);
      AddLiteral(parsed, text.substr(literalStart, i - literalStart));
      // With no closing "}", the rest of the box is recorded as unclosed and also kept as literal
      // text, so ComposeBox prints it as written.
      if (end >= text.size()) {
        parsed.unclosed.emplace_back(text.substr(i));
        AddLiteral(parsed, text.substr(i));
        i = literalStart = text.size();
        break;
      }
      parsed.pieces.push_back(NamePiece(text.substr(i + 2, end - i - 2)));
      i = literalStart = end + 1;
      continue;
    }
    i += text::Gb18030CharLength(text, i);
  }
  AddLiteral(parsed, text.substr(literalStart));
  return parsed;
}

// Columns are searched first, so a file column named "openid" shadows the built-in. A follower
// with fewer values than columns gets "" for the missing ones, which FilledValue and
// CheckPlaceholders treat like an empty value.
std::optional<Text> ValueOfName(const Text& name, const std::vector<Text>& columns,
                                const RecipientValues& recipient) {
  const auto it = std::find(columns.begin(), columns.end(), name);
  if (it != columns.end()) {
    const auto column = static_cast<std::size_t>(it - columns.begin());
    return column < recipient.values.size() ? recipient.values[column] : Text();
  }
  if (name == BuiltinOpenid()) return recipient.openid;
  if (name == BuiltinRemark()) return recipient.remark;
  if (name == BuiltinNumber()) return std::to_string(recipient.number);
  return std::nullopt;
}

std::optional<Text> FilledValue(const BoxPiece& piece, const std::vector<Text>& columns,
                                const RecipientValues& recipient) {
  std::optional<Text> value = ValueOfName(piece.text, columns, recipient);
  // An empty value counts as absent, so the default is used instead; with no default either, the
  // result is nullopt rather than "".
  if (value && !value->empty()) return value;
  return piece.fallback;
}

Text ComposeBox(const BoxText& box, const std::vector<Text>& columns, const RecipientValues& recipient) {
  Text composed;
  for (const BoxPiece& piece : box.pieces) {
    if (!piece.isName) {
      composed += piece.text;
    } else if (const std::optional<Text> value = FilledValue(piece, columns, recipient)) {
      composed += *value;
    }
  }
  return composed;
}

std::vector<PlaceholderProblem> CheckPlaceholders(const std::vector<Text>& boxes,
                                                  const std::vector<Text>& columns,
                                                  const std::vector<RecipientValues>& recipients) {
  std::vector<PlaceholderProblem> problems;
  // The names in use without a default, each once, with the box of its
  // first such use; a name with a default is never without a value.
  std::vector<std::pair<Text, std::size_t>> needed;
  // seen marks names already met, so an unknown name is reported only at its first use. needed
  // holds each name that lacks a default in some use, so a name with a default in one box but none
  // in another is still checked.
  std::vector<Text> seen;
  for (std::size_t b = 0; b < boxes.size(); ++b) {
    const BoxText box = ParseBoxText(boxes[b]);
    for (const Text& raw : box.unclosed)
      problems.push_back({.fault = PlaceholderFault::kUnclosed, .name = raw, .box = b});
    for (const BoxPiece& piece : box.pieces) {
      if (!piece.isName) continue;
      const bool first = std::find(seen.begin(), seen.end(), piece.text) == seen.end();
      if (first) seen.push_back(piece.text);
      const bool isColumn = std::find(columns.begin(), columns.end(), piece.text) != columns.end();
      if (!isColumn && piece.text != BuiltinOpenid() && piece.text != BuiltinRemark() &&
          piece.text != BuiltinNumber()) {
        if (first)
          problems.push_back({.fault = PlaceholderFault::kUnknownName, .name = piece.text, .box = b});
        continue;
      }
      if (piece.fallback) continue;
      if (std::none_of(needed.begin(), needed.end(), [&](const auto& n) { return n.first == piece.text; }))
        needed.emplace_back(piece.text, b);
    }
  }
  // Every follower is checked against every needed name, so problems come follower by follower, in
  // the order the names were first needed.
  for (const RecipientValues& recipient : recipients) {
    for (const auto& [name, box] : needed) {
      const std::optional<Text> value = ValueOfName(name, columns, recipient);
      if (value && !value->empty()) continue;
      problems.push_back({.fault = PlaceholderFault::kMissingValue,
                          .name = name,
                          .box = box,
                          .number = recipient.number,
                          .openid = recipient.openid});
    }
  }
  return problems;
}

// The unknown-name and unclosed wordings ignore number and openid, and the empty return after the
// switch covers a fault value outside the enum.
Text DescribePlaceholderProblem(const PlaceholderProblem& problem) {
  static const Text kOpen = text::Literal("“");
  static const Text kClose = text::Literal("”");
  switch (problem.fault) {
    case PlaceholderFault::kUnknownName:
      return text::Literal("没有名为") + kOpen + problem.name + kClose + text::Literal("的列");
    case PlaceholderFault::kUnclosed:
      return kOpen + problem.name + kClose + text::Literal("缺少 }（要写 ${ 本身请写 $${）");
    case PlaceholderFault::kMissingValue:
      return text::Literal("第") + std::to_string(problem.number) + text::Literal("个粉丝（") +
             problem.openid + text::Literal("）没有") + kOpen + problem.name + kClose + text::Literal("的值");
  }
  return {};
}

}  // namespace tplpush::account
