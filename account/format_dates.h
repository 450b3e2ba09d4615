#pragma once
// The date and time sections of number formats: a serial day number shown
// through years, months, days, hours, minutes, seconds, AM/PM and elapsed
// times, in the 1900 system (with its 1900-02-29) or the 1904 one.
#include <optional>
#include <string>

#include "account/format_code.h"
#include "account/number_format.h"

namespace tplpush::account {

// nullopt for a value no date can show (negative, after 9999-12-31).
std::optional<std::string> FormatDateSection(double value, const FormatSection& section, DateSystem system);

}  // namespace tplpush::account
