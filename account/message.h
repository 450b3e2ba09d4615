#pragma once
// The template message: a fixed skeleton filled by path and serialised.
#include "text/types.h"

namespace tplpush::account {

// The skeleton, as UTF-8 source text. Its sample values are always replaced
// before sending; its six "color" members go out unchanged.
extern const char MessageSkeleton[];

struct MessageFields {
  Text touser{}, template_id{}, url{}, first{}, keyword1{}, keyword2{}, keyword3{}, keyword4{}, remark{};
};

// The message as compact JSON, members in skeleton order, every value a string.
Text ComposeTemplateMessage(const MessageFields& fields);

}  // namespace tplpush::account
