/*
 * Builds what the push confirmation and the progress line show: one follower's message as labelled
 * fields, warnings about boxes and empty fields, grouped counts, a time estimate and the time
 * left. PreviewFields and PushWarnings read the same template field list, where nullptr means the
 * ID was not in the template list. With no known fields, both fall back to the skeleton's boxes.
 */
#include "account/push_preview.h"

#include <algorithm>
#include <string>

#include "account/template_fields.h"
#include "text/literal.h"
#include "text/text_ops.h"

namespace tplpush::account {
namespace {

// A null list and an empty list count alike here; only PushWarnings tells them apart, and it warns
// only on null.
bool KnownFields(const std::vector<TemplateField>* templateFields) {
  return templateFields != nullptr && !templateFields->empty();
}

Text Quoted(const Text& name) { return text::Literal("“") + name + text::Literal("”"); }

}  // namespace

std::vector<PreviewField> PreviewFields(const std::vector<TemplateField>* templateFields,
                                        const MessageFields& filled) {
  std::vector<PreviewField> fields;
  // A skeleton field that the template does not list is left out by the continue below. A field it
  // does list takes the template's label when that label is not empty.
  if (!KnownFields(templateFields) || IsSkeletonTemplate(*templateFields)) {
    // A skeleton template's own labels, where it has them.
    for (const auto& [key, box] : kSkeletonFields) {
      PreviewField field{.label = BoxName(box), .key = key, .value = BoxValue(filled, box)};
      if (KnownFields(templateFields)) {
        const auto own = std::find_if(templateFields->begin(), templateFields->end(),
                                      [&](const TemplateField& f) { return f.key == key; });
        if (own == templateFields->end()) continue;
        if (!own->label.empty()) field.label = own->label;
      }
      fields.push_back(std::move(field));
    }
    return fields;
  }
  // BoxesOfFields gives one box index per template field, in order, so boxOf[i] belongs to field
  // i.
  const std::vector<int> boxOf = BoxesOfFields(*templateFields);
  for (std::size_t i = 0; i < templateFields->size(); ++i) {
    const TemplateField& f = (*templateFields)[i];
    fields.push_back(
        {.label = f.label.empty() ? f.key : f.label, .key = f.key, .value = BoxValue(filled, boxOf[i])});
  }
  return fields;
}

std::vector<Text> PushWarnings(const std::vector<TemplateField>* templateFields, const MessageFields& boxes,
                               const std::vector<PreviewField>& fields) {
  std::vector<Text> warnings;
  if (templateFields == nullptr)
    warnings.push_back(
        text::Literal("模板ID不在模板列表里，无法核对模板的字段（可先点“更新token”刷新模板列表）"));
  // The boxes that fill a field of this template.
  std::vector<int> used;
  // Each box a field maps to is kept once, negative indexes are dropped, and the result is sorted
  // so the warnings follow box order: boxes {3, 1, 3, -1} give {1, 3}.
  if (!KnownFields(templateFields)) {
    for (int box = kSubjectBox; box <= kRemarkBox; ++box) used.push_back(box);
  } else {
    for (const int box : BoxesOfFields(*templateFields))
      if (box >= 0 && std::find(used.begin(), used.end(), box) == used.end()) used.push_back(box);
    std::sort(used.begin(), used.end());
  }
  for (const int box : used) {
    // A box whose value equals its own name still holds the window's starting text.
    if (BoxValue(boxes, box) == BoxName(box))
      warnings.push_back(Quoted(BoxName(box)) + text::Literal("框还是初始文字“") + BoxName(box) +
                         text::Literal("”"));
  }
  for (const PreviewField& field : fields) {
    if (text::TrimText(field.value).empty())
      warnings.push_back(text::Literal("字段") + Quoted(field.label) + text::Literal("（") + field.key +
                         text::Literal("）为空"));
  }
  return warnings;
}

// A comma goes before each digit that has a multiple of three digits after it: in "949000" only i
// = 3 qualifies, giving "949,000".
Text GroupedNumber(std::size_t n) {
  const std::string digits = std::to_string(n);
  std::string grouped;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) grouped += ',';
    grouped += digits[i];
  }
  return grouped;
}

Text SkipHeldText(std::size_t held, std::size_t others) {
  return text::Literal("跳过这 ") + GroupedNumber(held) + text::Literal(" 位，推送其余 ") +
         GroupedNumber(others) + text::Literal(" 位");
}

// Each round sends one message per connection, and the count of rounds is rounded up: 10 messages
// on 3 connections take 4 rounds, or 2 s at 500 ms each.
std::chrono::seconds EstimatePush(std::size_t count, int connections, std::chrono::milliseconds perMessage) {
  const auto lanes = static_cast<std::size_t>(std::max(connections, 1));
  const std::size_t rounds = (count + lanes - 1) / lanes;
  const auto total = perMessage * static_cast<long long>(rounds);
  return std::chrono::ceil<std::chrono::seconds>(total);
}

// Negative durations show as 0 秒, and only the two largest units appear: 3725 s reads 1 小时 2 分,
// with its 5 seconds dropped.
Text DurationText(std::chrono::seconds duration) {
  const long long seconds = std::max<long long>(duration.count(), 0);
  const long long hours = seconds / 3600;
  const long long minutes = seconds % 3600 / 60;
  const long long rest = seconds % 60;
  std::string utf8;
  if (hours > 0) {
    utf8 = std::to_string(hours) + " 小时";
    if (minutes > 0) utf8 += " " + std::to_string(minutes) + " 分";
  } else if (minutes > 0) {
    utf8 = std::to_string(minutes) + " 分";
    if (rest > 0) utf8 += " " + std::to_string(rest) + " 秒";
  } else {
    utf8 = std::to_string(rest) + " 秒";
  }
  return text::Literal(utf8);
}

Text PushProgressText(std::size_t sent, std::size_t total, std::size_t failed,
                      std::optional<std::chrono::seconds> left) {
  Text line = text::Literal("已发 ") + std::to_string(sent) + text::Literal(" / 共 ") +
              std::to_string(total) + text::Literal("，失败 ") + std::to_string(failed);
  if (left) line += text::Literal("，约剩 ") + DurationText(*left);
  return line;
}

// Multiplies the mean time per answer so far by the messages still unanswered: 268 answered in 67
// s is 250 ms each, so 19732 left give 4933 s.
std::optional<std::chrono::seconds> TimeLeft(std::size_t sent, std::size_t total,
                                             std::chrono::steady_clock::duration elapsed) {
  if (sent == 0) return std::nullopt;
  const std::size_t left = total > sent ? total - sent : 0;
  const auto perMessage = elapsed / static_cast<long long>(sent);
  return std::chrono::ceil<std::chrono::seconds>(perMessage * static_cast<long long>(left));
}

}  // namespace tplpush::account
