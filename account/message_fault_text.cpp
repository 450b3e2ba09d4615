/*
 * Turns the store's refusal codes into sentences for the window: a name fault becomes one fixed
 * sentence, and a file error becomes its line and column followed by what was found there.
 */
#include "account/message_fault_text.h"

#include <string>

#include "text/literal.h"

namespace tplpush::account {

Text MessageNameFaultText(store::MessageNameFault fault) {
  using store::MessageNameFault;
  switch (fault) {
    // kNone has no text: it falls out of the switch to the empty Text at the end, as any value
    // without a case does.
    case MessageNameFault::kNone:
      break;
    case MessageNameFault::kEmpty:
      return text::Literal("名称是空的。");
    case MessageNameFault::kTooLong:
      return text::Literal("名称不能超过 64 个字符。");
    case MessageNameFault::kNotUtf8:
      return text::Literal("名称里有无法保存的字符。");
    case MessageNameFault::kControl:
      return text::Literal("名称里不能有控制字符（如换行）。");
    case MessageNameFault::kSlash:
      return text::Literal("名称里不能有“/”或“\\”。");
    case MessageNameFault::kLeadingDot:
      return text::Literal("名称不能以“.”开头。");
    case MessageNameFault::kOuterBlank:
      return text::Literal("名称的开头和结尾不能是空格。");
  }
  return {};
}

Text MessageFileErrorText(const store::MessageFileError& error) {
  using store::MessageFault;
  // Starts empty so that a fault value with no case still gives the position, with nothing after
  // the colon.
  const char* what = "";
  switch (error.fault) {
    case MessageFault::kNotUtf8:
      what = "不是 UTF-8 的字节";
      break;
    case MessageFault::kNotALine:
      what = "既不是 [节] 也不是 名称=值";
      break;
    case MessageFault::kUnknownSection:
      what = "除 [消息] 和 [值] 以外的节";
      break;
    case MessageFault::kOutsideSection:
      what = "在 [消息] 或 [值] 之前的值";
      break;
    case MessageFault::kUnknownName:
      what = "不认识的名称";
      break;
    case MessageFault::kNameTwice:
      what = "重复的名称";
      break;
    case MessageFault::kBadEscape:
      what = "反斜杠后面不是 \\、n、r 或 t";
      break;
  }
  return text::Literal("第 ") + std::to_string(error.line) + text::Literal(" 行第 ") +
         std::to_string(error.column) + text::Literal(" 列：") + text::Literal(what);
}

}  // namespace tplpush::account
