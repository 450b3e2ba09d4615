/*
 * Finds the fields a template's content names, maps each to a window value box, and builds the
 * JSON message that fills them. ParseTemplateFields scans for "{{KEY.DATA}}" placeholders with
 * text::FindText, which counts positions from 1 and returns 0 for none. It takes the text before
 * each placeholder as the field's label. BoxesOfFields gives boxes by skeleton name or by order.
 * ComposeMessageForTemplate either falls back to ComposeTemplateMessage or fills an all-empty JSON
 * shape through JsonDocument::SetValue using those boxes.
 */
#include "account/template_fields.h"

#include <algorithm>
#include <set>
#include <string_view>

#include "json/json_document.h"
#include "text/literal.h"
#include "text/text_ops.h"

namespace tplpush::account {
namespace {

constexpr std::string_view kOpen = "{{";
constexpr std::string_view kClose = "}}";
constexpr std::string_view kDataSuffix = ".DATA";
constexpr std::size_t kMaxKeyLength = 64;
// The boxes taken in turn by fields other than "first" and "remark": four variables, then the
// remark box.
constexpr int kOwnFieldBoxes[] = {kVariable1Box, kVariable2Box, kVariable3Box, kVariable4Box, kRemarkBox};

bool IsAsciiLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool IsAsciiDigit(char c) { return c >= '0' && c <= '9'; }

// Keys end up as member names of the message and in the paths that fill it:
// only plain identifiers pass.
bool IsFieldKey(std::string_view key) {
  // A key is 1 to 64 characters and must begin with a letter.
  if (key.empty() || key.size() > kMaxKeyLength || !IsAsciiLetter(key.front())) return false;
  return std::all_of(key.begin(), key.end(),
                     [](char c) { return IsAsciiLetter(c) || IsAsciiDigit(c) || c == '_'; });
}

// Blanks (ASCII, full-width, tabs, CR) and trailing colons off both ends.
Text LabelOf(std::string_view before) {
  static const Text kWideColon = text::Literal("：");
  constexpr const char* kBlanks = " \t\r";
  Text label(before);
  // The loop repeats because dropping a colon can expose more blanks. "商品名称 ：" loses "：" on one
  // pass and the space on the next, leaving "商品名称".
  for (;;) {
    label = text::TrimText(label);
    const std::size_t first = label.find_first_not_of(kBlanks);
    const std::size_t last = label.find_last_not_of(kBlanks);
    label = first == Text::npos ? Text() : label.substr(first, last - first + 1);
    if (label.ends_with(kWideColon)) {
      label.resize(label.size() - kWideColon.size());
    } else if (label.ends_with(':')) {
      label.pop_back();
    } else {
      return label;
    }
  }
}

// Skeleton keys: "first", "keyword1" to "keyword4", "remark"; the box of each.
int SkeletonBox(std::string_view key) {
  if (key == "first") return kSubjectBox;
  if (key == "remark") return kRemarkBox;
  // Only keyword1 to keyword4 map to boxes: "keyword3" gives kVariable1Box + 2, and "keyword5"
  // gives -1.
  if (key.size() == 8 && key.starts_with("keyword") && key[7] >= '1' && key[7] <= '4') {
    return kVariable1Box + (key[7] - '1');
  }
  return -1;
}

// The member of the values each box fills, by box (kSubjectBox to kRemarkBox).
constexpr Text MessageFields::*kBoxMembers[] = {&MessageFields::first,    &MessageFields::keyword1,
                                                &MessageFields::keyword2, &MessageFields::keyword3,
                                                &MessageFields::keyword4, &MessageFields::remark};

}  // namespace

const Text& BoxValue(const MessageFields& v, int box) {
  static const Text kNone;
  // The range check comes before indexing kBoxMembers, whose entries follow the ValueBox order.
  if (box < kSubjectBox || box > kRemarkBox) return kNone;
  return v.*kBoxMembers[box];
}

Text BoxName(int box) {
  static constexpr std::string_view kNames[] = {"主题", "变量1", "变量2", "变量3", "变量4", "备注"};
  if (box < kSubjectBox || box > kRemarkBox) return {};
  return text::Literal(kNames[box]);
}

std::vector<TemplateField> ParseTemplateFields(const Text& content) {
  std::vector<TemplateField> fields;
  std::set<Text> seen;
  std::size_t segmentStart = 0;  // 0-based: where the current label may begin
  std::size_t from = 1;          // 1-based search position
  while (const std::size_t open = text::FindText(content, kOpen, from)) {
    // open is 1-based, so keyStart is 0-based. In "a{{x.DATA}}", open is 2 and keyStart is 3 (the
    // 'x'). close is found at 10, and inner covers 10 - 1 - 3 = 6 characters, "x.DATA".
    const std::size_t keyStart = open - 1 + kOpen.size();
    const std::size_t close = text::FindText(content, kClose, keyStart + 1);
    if (close == 0) break;
    // "{{" again before the "}}": the first one opened nothing.
    if (const std::size_t reopen = text::FindText(content, kOpen, keyStart + 1);
        reopen != 0 && reopen < close) {
      from = reopen;
      continue;
    }
    // open - 1 is the 0-based index of the "{{". The label starts after the last newline before
    // it, when that newline falls after the previous placeholder.
    const std::size_t lineStart = content.rfind('\n', open - 1);
    if (lineStart != Text::npos && lineStart + 1 > segmentStart) segmentStart = lineStart + 1;
    const std::string_view inner(content.data() + keyStart, close - 1 - keyStart);
    from = close + kClose.size();
    // Only placeholders ending in ".DATA" name fields.
    if (!inner.ends_with(kDataSuffix)) continue;
    const std::string_view key = inner.substr(0, inner.size() - kDataSuffix.size());
    // An invalid or repeated key adds no field, but segmentStart still moves past its placeholder.
    if (IsFieldKey(key) && seen.insert(Text(key)).second) {
      const std::string_view before(content.data() + segmentStart, open - 1 - segmentStart);
      fields.push_back({Text(key), LabelOf(before)});
    }
    // from is 1-based, so from - 1 is the 0-based index just after "}}", where the next label may
    // begin.
    segmentStart = from - 1;
  }
  return fields;
}

bool IsSkeletonTemplate(const std::vector<TemplateField>& fields) {
  return std::all_of(fields.begin(), fields.end(),
                     [](const TemplateField& f) { return SkeletonBox(f.key) >= 0; });
}

std::vector<int> BoxesOfFields(const std::vector<TemplateField>& fields) {
  std::vector<int> boxes;
  boxes.reserve(fields.size());
  // An empty list also counts as a skeleton template, so it gets no boxes.
  if (IsSkeletonTemplate(fields)) {
    for (const TemplateField& f : fields) boxes.push_back(SkeletonBox(f.key));
    return boxes;
  }
  std::size_t own = 0;
  for (const TemplateField& f : fields) {
    if (f.key == "first") {
      boxes.push_back(kSubjectBox);
    } else if (f.key == "remark") {
      boxes.push_back(kRemarkBox);
    } else {
      // Keys thing1, time2, first, amount3, phrase4 and thing5 get 变量1, 变量2, 主题, 变量3, 变量4 and 备注.
      // A seventh key of that kind would get -1.
      boxes.push_back(own < std::size(kOwnFieldBoxes) ? kOwnFieldBoxes[own] : -1);
      ++own;
    }
  }
  return boxes;
}

Text ComposeMessageForTemplate(const std::vector<TemplateField>* fields, const MessageFields& values) {
  // Each of these cases is sent as the skeleton, with every box's value.
  if (fields == nullptr || fields->empty() || IsSkeletonTemplate(*fields)) {
    return ComposeTemplateMessage(values);
  }
  // The message's shape, with every value empty; the keys are plain
  // identifiers (ParseTemplateFields), so they need no escaping here and
  // name their values by plain member paths below.
  Text shape = R"({"touser":"","template_id":"","url":"","data":{)";
  for (std::size_t i = 0; i < fields->size(); ++i) {
    if (i > 0) shape += ',';
    // Keys go in unescaped because ParseTemplateFields only let plain identifiers through.
    shape += '"' + (*fields)[i].key + R"(":{"value":""})";
  }
  shape += "}}";

  json::JsonDocument doc;
  doc.Parse(shape);
  doc.SetValue("touser", values.touser);
  doc.SetValue("template_id", values.template_id);
  doc.SetValue("url", values.url);
  const std::vector<int> boxes = BoxesOfFields(*fields);
  for (std::size_t i = 0; i < fields->size(); ++i) {
    // Each value is set by its member path, e.g. "data.thing1.value". A field with box -1 gets the
    // empty text from BoxValue.
    doc.SetValue("data." + (*fields)[i].key + ".value", BoxValue(values, boxes[i]));
  }
  return doc.ToJson();
}

}  // namespace tplpush::account
