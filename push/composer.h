#pragma once
// The message of a push from the command line's values: --set into the
// message's boxes, each recipient's placeholders filled in, and every
// problem found before anything is sent.
#include <array>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "account/message.h"
#include "account/placeholders.h"
#include "account/push_check.h"
#include "account/recipient_message.h"
#include "account/session.h"
#include "account/template_fields.h"
#include "push/words.h"

namespace tplpush::push {

// The boxes of the window's message, in program text; url last.
inline constexpr std::size_t kUrlBox = account::kValueBoxCount;
using Boxes = std::array<Text, account::kValueBoxCount + 1>;

// `values` (UTF-8 KEY=VALUE) into boxes: first, keyword1..keyword4, remark
// and url by name; any other key must be one of `fields` and goes to the box
// that fills it. nullopt with `error` for a key that fits nowhere.
std::optional<Boxes> BoxesOfValues(const std::vector<std::pair<std::string, std::string>>& values,
                                   const std::vector<account::TemplateField>* fields, const Words& words,
                                   std::string& error);

class Composer {
 public:
  // `fields`: the template's fields, or nullptr when not known.
  Composer(Text templateId, const Boxes& boxes, const std::vector<account::TemplateField>* fields,
           std::vector<Text> columns);

  // Whether a box names the placeholder `name` (program text).
  bool UsesName(const Text& name) const;

  // The message to `recipient` as UTF-8 JSON text.
  std::string BodyFor(const account::RecipientValues& recipient) const;

  // The check the window makes before a push: the warnings, the message's
  // own problems and each recipient's (placeholders, the fields' rules).
  account::PushCheck Check(const std::vector<account::RecipientValues>& recipients) const;

 private:
  Text templateId_;
  Boxes boxes_;
  std::vector<Text> columns_;
  std::vector<account::BoxText> parsed_;
  account::RecipientMessage message_;
  account::MessageCheck check_;
};

}  // namespace tplpush::push
