#pragma once
// The platform's answer to a template message: {"errcode":0,"errmsg":"ok",
// "msgid":200228332}. Read without a script engine, and the msgid as its
// digits: msgids reach 19 digits, beyond what a double holds exactly.
#include <optional>
#include <string_view>

#include "text/types.h"

namespace tplpush::account {

struct SendReply {
  long errcode = 0;
  Text errmsg;  // program text
  Text msgid;   // the number's text as sent; "" when the reply has none
};

// nullopt unless `utf8` is a JSON object with a numeric "errcode" member.
// Other members, nested values included, are passed over.
std::optional<SendReply> ReadSendReply(std::string_view utf8);

}  // namespace tplpush::account
