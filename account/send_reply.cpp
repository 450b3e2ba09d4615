/*
 * Scans the reply one member at a time: errcode and msgid are read only when their value is not a
 * string, object or array, errmsg only when it is a string, and every other value is skipped. A
 * key met twice with a readable value keeps the last one.
 */
#include "account/send_reply.h"

#include <charconv>
#include <string>

#include "account/json_scanner.h"
#include "text/encoding.h"

namespace tplpush::account {
namespace {

bool IsInteger(std::string_view digits) {
  // Allows one leading minus sign and rejects fractions or exponents, so "1.0" fails.
  if (digits.starts_with('-')) digits.remove_prefix(1);
  if (digits.empty()) return false;
  for (char c : digits)
    if (c < '0' || c > '9') return false;
  return true;
}

}  // namespace

std::optional<SendReply> ReadSendReply(std::string_view utf8) {
  JsonScanner in(utf8);
  if (!in.Take('{')) return std::nullopt;
  SendReply reply;
  bool hasErrcode = false;
  std::string errmsg;
  if (!in.Take('}')) {
    do {
      std::string key;
      if (!in.ReadString(key) || !in.Take(':')) return std::nullopt;
      std::string_view number;
      if (key == "errcode" && in.Peek() != '"' && in.Peek() != '{' && in.Peek() != '[') {
        if (!in.ReadNumber(number) || !IsInteger(number)) return std::nullopt;
        long value = 0;
        // An errcode beyond the range of long fails here rather than wrapping.
        if (std::from_chars(number.data(), number.data() + number.size(), value).ec != std::errc())
          return std::nullopt;
        reply.errcode = value;
        hasErrcode = true;
      } else if (key == "errmsg" && in.Peek() == '"') {
        errmsg.clear();
        if (!in.ReadString(errmsg)) return std::nullopt;
      } else if (key == "msgid" && in.Peek() != '"' && in.Peek() != '{' && in.Peek() != '[') {
        if (!in.ReadNumber(number) || !IsInteger(number)) return std::nullopt;
        reply.msgid = Text(number);
      } else if (!in.SkipValue()) {
        return std::nullopt;
      }
    } while (in.Take(','));
    if (!in.Take('}')) return std::nullopt;
  }
  // Trailing text after the object fails the whole read.
  if (!in.AtEnd() || !hasErrcode) return std::nullopt;
  reply.errmsg = text::Utf8ToGbk(errmsg);
  return reply;
}

}  // namespace tplpush::account
