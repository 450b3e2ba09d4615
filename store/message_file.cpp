/*
 * Turns a MessageFile into its UTF-8 text and back. FormatMessageFile writes the header comment,
 * the [消息] names and the [值] values, escaping each value and converting program text to UTF-8.
 * ParseMessageFile walks the bytes line by line, tracking the current section and which [消息] names
 * were seen, and stops at the first fault with its line and column. MessageFile's Value and Set
 * keep values in insertion order and find them by linear search.
 */
#include "store/message_file.h"

#include <string_view>

#include "text/encoding.h"

namespace tplpush::store {

namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
constexpr std::string_view kMessageSection = "消息";
constexpr std::string_view kValueSection = "值";
constexpr std::string_view kTemplateIdName = "模板ID";
constexpr std::string_view kTemplateTitleName = "模板";
constexpr std::size_t kMaxNameLength = 64;

// The length of the UTF-8 sequence at `at`, or 0 when none starts there
// (overlong forms, surrogates and code points past U+10FFFF are none).
std::size_t Utf8SequenceAt(std::string_view s, std::size_t at) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
  const unsigned char lead = byte(at);
  if (lead < 0x80) return 1;
  std::size_t length = 0;
  unsigned char low = 0x80;
  unsigned char high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  // The length is checked before any trail byte is read, so a sequence cut off at the line's end
  // gives 0 and is not read past.
  if (at + length > s.size()) return 0;
  if (byte(at + 1) < low || byte(at + 1) > high) return 0;
  for (std::size_t i = 2; i < length; ++i)
    if (byte(at + i) < 0x80 || byte(at + i) > 0xBF) return 0;
  return length;
}

// The column (from 1, in characters) of byte `at` of a valid UTF-8 line.
std::size_t ColumnOf(std::string_view line, std::size_t at) {
  // Counts the bytes before `at` that are not continuation bytes; in "值=x" the '=' is byte 3 and
  // one lead byte precedes it, so it is column 2.
  std::size_t column = 1;
  for (std::size_t i = 0; i < at && i < line.size(); ++i)
    if ((static_cast<unsigned char>(line[i]) & 0xC0) != 0x80) ++column;
  return column;
}

bool IsAsciiLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

bool IsFieldName(std::string_view name) {
  // The first byte must be a letter, so "", "1a" and "_a" are refused, as is any name of 65 bytes
  // or more.
  if (name.empty() || name.size() > kMaxNameLength || !IsAsciiLetter(name.front())) return false;
  for (const char c : name)
    if (!IsAsciiLetter(c) && !(c >= '0' && c <= '9') && c != '_') return false;
  return true;
}

// The inverse of the escape decoding in ParseMessageFile. A backslash is doubled, so a value
// holding a backslash followed by 'n' is written with a doubled backslash and never reads back as
// a line break.
std::string Escaped(std::string_view value) {
  std::string out;
  out.reserve(value.size());
  for (const char c : value) {
    switch (c) {
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        out += c;
    }
  }
  return out;
}

void AppendLine(std::string& out, std::string_view name, std::string_view value) {
  out.append(name);
  out += '=';
  out += Escaped(value);
  // Always LF; ParseMessageFile also accepts CR LF.
  out += '\n';
}

// Only space and tab count as blanks here, unlike the INI helpers, which treat every byte up to
// 0x20 as blank.
std::string_view TrimBlanks(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

}  // namespace

std::optional<Text> MessageFile::Value(const Text& name) const {
  // The first pair with an equal name wins; ParseMessageFile never adds a name twice.
  for (const auto& [key, value] : values)
    if (key == name) return value;
  return std::nullopt;
}

void MessageFile::Set(const Text& name, const Text& value) {
  for (auto& [key, held] : values) {
    if (key == name) {
      held = value;
      return;
    }
  }
  // A new name goes at the end, so FormatMessageFile writes the values in the order they were
  // first set.
  values.emplace_back(name, value);
}

bool IsMessageValueName(const Text& name) { return IsFieldName(name); }

std::string FormatMessageFile(const MessageFile& message) {
  std::string out = "# tplpush 消息\n[消息]\n";
  AppendLine(out, kTemplateIdName, text::GbkToUtf8(message.templateId));
  // An empty title is left out and reads back as empty, because haveTitle then stays false.
  if (!message.templateTitle.empty())
    AppendLine(out, kTemplateTitleName, text::GbkToUtf8(message.templateTitle));
  out += "[值]\n";
  for (const auto& [name, value] : message.values)
    AppendLine(out, text::GbkToUtf8(name), text::GbkToUtf8(value));
  return out;
}

std::optional<MessageFile> ParseMessageFile(const std::string& bytes, MessageFileError& error) {
  std::string_view rest = bytes;
  // The mark is dropped before parsing, so it does not shift the first line's columns.
  if (rest.starts_with(kByteOrderMark)) rest.remove_prefix(kByteOrderMark.size());
  MessageFile message;
  enum class Section { kNone, kMessage, kValues } section = Section::kNone;
  bool haveId = false;
  bool haveTitle = false;
  std::size_t lineNumber = 0;
  // Every refusal goes through here. It records the current line number and turns a byte offset in
  // `line` into a character column, and the nullopt it returns converts to the function's return
  // type.
  const auto fail = [&](MessageFault fault, std::string_view line, std::size_t at) {
    error = {fault, lineNumber, ColumnOf(line, at)};
    return std::nullopt;
  };
  while (!rest.empty()) {
    ++lineNumber;
    std::size_t end = rest.find('\n');
    std::string_view line = rest.substr(0, end);
    rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
    // Only one trailing CR is dropped, so a CR elsewhere in a line stays part of its text.
    if (line.ends_with('\r')) line.remove_suffix(1);

    // The whole line, comments included, must be UTF-8 before anything else is looked at, so the
    // first bad byte is the fault reported.
    for (std::size_t i = 0; i < line.size();) {
      const std::size_t length = Utf8SequenceAt(line, i);
      if (length == 0) return fail(MessageFault::kNotUtf8, line, i);
      i += length;
    }
    const std::string_view trimmed = TrimBlanks(line);
    if (trimmed.empty() || trimmed.front() == '#' || trimmed.front() == ';') continue;
    if (trimmed.front() == '[') {
      // `at` is the byte offset of the '[' in the line, used for the fault's column.
      const std::size_t at = static_cast<std::size_t>(trimmed.data() - line.data());
      // After trimming, a section line must end in ']', so "[值] x" is refused rather than read as
      // a section.
      if (trimmed.back() != ']') return fail(MessageFault::kNotALine, line, at);
      const std::string_view name = TrimBlanks(trimmed.substr(1, trimmed.size() - 2));
      if (name == kMessageSection) {
        section = Section::kMessage;
      } else if (name == kValueSection) {
        section = Section::kValues;
      } else {
        return fail(MessageFault::kUnknownSection, line, at);
      }
      continue;
    }
    // The first '=' splits the line, so a value may itself hold '='. A line without '=' is refused
    // as kNotALine even before the first section.
    const std::size_t equals = line.find('=');
    const std::size_t nameAt = static_cast<std::size_t>(trimmed.data() - line.data());
    if (equals == std::string_view::npos) return fail(MessageFault::kNotALine, line, nameAt);
    const std::string_view name = TrimBlanks(line.substr(0, equals));
    if (section == Section::kNone) return fail(MessageFault::kOutsideSection, line, nameAt);

    std::string value;
    const std::string_view raw = line.substr(equals + 1);
    for (std::size_t i = 0; i < raw.size(); ++i) {
      if (raw[i] != '\\') {
        value += raw[i];
        continue;
      }
      // A backslash at the end of the value sees '\0' and falls to kBadEscape, reported at the
      // backslash, since equals + 1 + i is its byte offset in the line.
      const char next = i + 1 < raw.size() ? raw[i + 1] : '\0';
      switch (next) {
        case '\\':
          value += '\\';
          break;
        case 'n':
          value += '\n';
          break;
        case 'r':
          value += '\r';
          break;
        case 't':
          value += '\t';
          break;
        default:
          return fail(MessageFault::kBadEscape, line, equals + 1 + i);
      }
      // Skips the escape's second character, so a doubled backslash followed by n decodes to a
      // backslash and the letter n, not a line break.
      ++i;
    }

    if (section == Section::kMessage) {
      // Only the two [消息] names are known; `seen` points at the flag of the one matched, so each
      // name may appear once.
      bool* seen = name == kTemplateIdName ? &haveId : name == kTemplateTitleName ? &haveTitle : nullptr;
      if (seen == nullptr) return fail(MessageFault::kUnknownName, line, nameAt);
      if (*seen) return fail(MessageFault::kNameTwice, line, nameAt);
      *seen = true;
      // The template's ID and title hold no blanks at either end.
      (seen == &haveId ? message.templateId : message.templateTitle) =
          text::Utf8ToGbk(Text(TrimBlanks(value)));
      continue;
    }
    // Value names are stored as their bytes without conversion, and IsFieldName has limited them
    // to ASCII letters, digits and '_'. Value scans all pairs kept so far, so a name repeated
    // anywhere in [值] is caught.
    if (!IsFieldName(name)) return fail(MessageFault::kUnknownName, line, nameAt);
    const Text key(name);
    if (message.Value(key)) return fail(MessageFault::kNameTwice, line, nameAt);
    message.values.emplace_back(key, text::Utf8ToGbk(value));
  }
  // No name is required, so a file holding only comments gives a message with an empty ID and no
  // values.
  return message;
}

}  // namespace tplpush::store
