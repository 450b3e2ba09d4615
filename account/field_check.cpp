/*
 * Checks a composed field value against the platform's field rules and, on a fault, words it as
 * Chinese program text. The text names the field key with its rule label, then the limit and
 * length, the accepted characters or the expected format.
 */
#include "account/field_check.h"

#include "rules/field_rules.h"
#include "text/encoding.h"
#include "text/literal.h"

namespace tplpush::account {

std::optional<Text> CheckFieldText(const Text& key, const Text& value) {
  // The value arrives as program text and is converted to UTF-8 before the rules see it.
  const std::string utf8 = text::Utf16ToUtf8(text::GbkToUtf16(value));
  const std::optional<rules::FieldProblem> problem = rules::CheckFieldValue(key, utf8);
  if (!problem) return std::nullopt;
  const rules::FieldRule& rule = *problem->rule;
  const std::string field = key + "（" + std::string(rule.label) + "）";
  std::string said;
  switch (problem->fault) {
    case rules::FieldFault::kTooLong:
      said = field + "最多" + std::to_string(problem->limit) + "个字，这里有" +
             std::to_string(problem->length) + "个";
      // For example, 21 characters against a limit of 20 gives "最多20个字，这里有21个".
      break;
    case rules::FieldFault::kCharacters:
      said = field + "只能填" + std::string(rule.accepts);
      break;
    case rules::FieldFault::kFormat:
      said = field + "应为" + std::string(rule.accepts);
      break;
  }
  return text::Literal(said);
}

}  // namespace tplpush::account
