#pragma once
// The value an evaluation yields and its conversion to what an operation
// returns, following the usual automation coercions: undefined converts to
// false, the empty text and 0; null and failed evaluations convert to nothing
// (false, the empty text, 0); true is -1 as a number; a text is true or false
// when it reads as a number (non-zero) or as "true"/"false", and a number
// when it reads as one; anything else gives the empty value.
#include <string>
#include <string_view>

#include "text/types.h"

namespace tplpush::json {

struct ScriptValue {
  enum class Kind { kFailed, kUndefined, kNull, kBoolean, kNumber, kString };
  Kind kind = Kind::kFailed;
  bool boolean = false;
  double number = 0;
  std::string engineText;  // kString: the engine's own (CESU-8) text

  bool Ok() const { return kind != Kind::kFailed; }
};

// A string as it is; any other value (which has no text) as a failure.
ScriptValue StringOnly(ScriptValue v);

bool ToTruth(const ScriptValue& v);
Text ToText(const ScriptValue& v);
double ToDouble(const ScriptValue& v);

// The number a text reads as: optional blanks, an optional sign, decimal
// digits with an optional fraction and exponent, optional blanks. False for
// anything else.
bool ReadNumber(std::string_view text, double& out);

// A number as the automation coercion writes it: up to 15 significant digits.
Text FormatNumber(double value);

}  // namespace tplpush::json
