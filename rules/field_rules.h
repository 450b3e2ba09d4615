#pragma once
// What the platform accepts in a template message field, by the field's kind.
//
// Templates added under the platform's later rules name each field by its
// kind and a number ("thing1", "time2", "character_string3"); the platform
// refuses a message (47003) whose value does not fit the kind. The platform
// stand-in and the tool's check before a push both read this one table, so
// what the tool lets through is what the platform takes.
//
// Values are UTF-8 and lengths count characters (code points), not bytes. An
// empty value, a field of the first kind ("first", "keyword1", "remark") and
// a kind the table does not know are not checked.
#include <cstddef>
#include <optional>
#include <string_view>

namespace tplpush::rules {

enum class FieldKind {
  kThing,
  kNumber,
  kLetter,
  kSymbol,
  kCharacterString,
  kTime,
  kDate,
  kAmount,
  kPhoneNumber,
  kCarNumber,
  kName,
  kPhrase,
  kConst,
};

struct FieldRule {
  FieldKind kind;
  std::string_view prefix;   // the key without its number
  std::size_t maxChars;      // 0: no limit of its own (the format decides)
  std::string_view label;    // the kind's name as the platform shows it (UTF-8)
  std::string_view accepts;  // what the field takes, in words (UTF-8)
};

// The rule of a field key: the key without its trailing digits names the
// kind ("thing12" -> thing). nullptr when the table has no such kind.
const FieldRule* RuleOfKey(std::string_view key);

enum class FieldFault {
  kTooLong,     // more characters than the kind allows
  kCharacters,  // a character the kind does not take (or not UTF-8)
  kFormat,      // the characters are right but the form is not (time, date, amount)
};

struct FieldProblem {
  const FieldRule* rule = nullptr;
  FieldFault fault = FieldFault::kFormat;
  std::size_t length = 0;  // the value's length in characters
  std::size_t limit = 0;   // the limit that applied (kTooLong)
};

// nullopt when the platform takes `utf8` as the value of field `key`.
std::optional<FieldProblem> CheckFieldValue(std::string_view key, std::string_view utf8);

}  // namespace tplpush::rules
