#pragma once
// Why a message's name or file was refused, in the window's words.
#include "store/message_file.h"
#include "store/saved_messages.h"
#include "text/types.h"

namespace tplpush::account {

Text MessageNameFaultText(store::MessageNameFault fault);
// "第 4 行第 9 列：…"
Text MessageFileErrorText(const store::MessageFileError& error);

}  // namespace tplpush::account
