#pragma once
// A composed value checked against its template field the way the platform
// checks it (the rules of rules/field_rules.h), before anything is sent.
#include <optional>

#include "text/types.h"

namespace tplpush::account {

// nullopt when the platform takes `value` (program text) for field `key`;
// otherwise a short Chinese text naming the field and what is wrong, e.g.
// "thing1（事物）最多20个字，这里有21个".
std::optional<Text> CheckFieldText(const Text& key, const Text& value);

}  // namespace tplpush::account
