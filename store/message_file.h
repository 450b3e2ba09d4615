#pragma once
// A composed message as a file a person can read and edit: UTF-8, one value
// a line, the message's template in section [消息] and the values of its
// boxes or fields in section [值]:
//
//   # tplpush 消息
//   [消息]
//   模板ID=Sbx1QmT5q0x2mBf8rWkR4nJcH7yLpDeZ3aVgUo9iK6s
//   模板=购买成功通知
//   [值]
//   url=https://example.com/
//   first=${备注|同学}，您好
//   keyword1=C:\\单据\n第二行
//
// A value is everything after the first "=" up to the line's end, blanks
// included (but for the template's ID and title); a backslash starts an escape (\\, \n, \r, \t), which is how
// a value holds a line break. Lines starting with "#" or ";" and blank lines are comments. A file that cannot
// be read exactly (bytes that are no UTF-8, an unknown escape, section or name, a value named twice, a line
// of none of these forms) is refused with its line and column, never guessed.
#include <cstddef>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "text/types.h"

namespace tplpush::store {

struct MessageFile {
  Text templateId{};     // program text
  Text templateTitle{};  // the template's title when it was kept ("" when not known)
  // The values by name, in the order given: the boxes ("first", "keyword1" ..
  // "keyword4", "remark", "url") or a template's own fields ("thing2").
  std::vector<std::pair<Text, Text>> values{};

  // The value named `name`; nullopt when there is none.
  std::optional<Text> Value(const Text& name) const;
  // Sets the value named `name`, keeping its place, or adds it at the end.
  void Set(const Text& name, const Text& value);
};

// Why a message file was refused.
enum class MessageFault {
  kNotUtf8,         // bytes that are no UTF-8
  kNotALine,        // neither a comment, a section nor NAME=VALUE
  kUnknownSection,  // a section other than [消息] and [值]
  kOutsideSection,  // a value before the first section
  kUnknownName,     // a name [消息] does not have, or no field name in [值]
  kNameTwice,       // the same name twice in one section
  kBadEscape,       // a backslash not followed by \, n, r or t
};

struct MessageFileError {
  MessageFault fault{};
  std::size_t line = 0;    // from 1
  std::size_t column = 0;  // from 1, in characters
};

// Whether `name` (program text) can name a value: "url", or an ASCII letter
// followed by letters, digits or "_", 64 characters at most.
bool IsMessageValueName(const Text& name);

// The file's text (UTF-8, LF line ends).
std::string FormatMessageFile(const MessageFile& message);

// The message `bytes` hold; nullopt with `error` set when they are refused.
// A byte-order mark and CR LF line ends are taken as well.
std::optional<MessageFile> ParseMessageFile(const std::string& bytes, MessageFileError& error);

}  // namespace tplpush::store
