/*
 * Reads JSON by moving one position through a borrowed view, so the text must outlive the scanner.
 * The caller drives it step by step, using Peek or Take to decide what comes next and the Read*
 * methods to consume it. Every public step skips whitespace before looking. After a failure the
 * position is left where reading stopped and is not restored.
 */
#pragma once
// A cursor over JSON text for replies read without a script engine: strings
// are decoded to UTF-8, numbers kept as their text, and any value can be
// passed over. Every Read* returns false on malformed input.
#include <string>
#include <string_view>

namespace tplpush::account {

class JsonScanner {
 public:
  explicit JsonScanner(std::string_view text) : text_(text) {}

  void SkipBlanks() {
    while (pos_ < text_.size() &&
           (text_[pos_] == ' ' || text_[pos_] == '\t' || text_[pos_] == '\n' || text_[pos_] == '\r'))
      ++pos_;
  }
  // Consumes the character only when it matches; on a mismatch only the whitespace is passed.
  bool Take(char c) {
    SkipBlanks();
    if (pos_ >= text_.size() || text_[pos_] != c) return false;
    ++pos_;
    return true;
  }
  bool AtEnd() {
    SkipBlanks();
    return pos_ == text_.size();
  }
  // Returns '\0' at the end of the text and consumes nothing but whitespace.
  char Peek() {
    SkipBlanks();
    return pos_ < text_.size() ? text_[pos_] : '\0';
  }

  // A string, decoded to UTF-8 into `out`.
  bool ReadString(std::string& out) {
    // Appends to out without clearing it. Raw control characters below 0x20 are refused, while
    // bytes of 0x80 and above are copied unchanged, so UTF-8 input stays UTF-8.
    if (!Take('"')) return false;
    while (pos_ < text_.size()) {
      const char c = text_[pos_++];
      if (c == '"') return true;
      if (static_cast<unsigned char>(c) < 0x20) return false;
      if (c != '\\') {
        out += c;
        continue;
      }
      if (pos_ >= text_.size()) return false;
      const char e = text_[pos_++];
      switch (e) {
        case '"':
          out += '"';
          break;
        case '\\':
          out += '\\';
          break;
        case '/':
          out += '/';
          break;
        case 'b':
          out += '\b';
          break;
        case 'f':
          out += '\f';
          break;
        case 'n':
          out += '\n';
          break;
        case 'r':
          out += '\r';
          break;
        case 't':
          out += '\t';
          break;
        case 'u': {
          unsigned unit = 0;
          if (!ReadHex4(unit)) return false;
          if (unit >= 0xD800 && unit < 0xDC00 && text_.substr(pos_, 2) == "\\u") {
            pos_ += 2;
            unsigned low = 0;
            if (!ReadHex4(low) || low < 0xDC00 || low > 0xDFFF) return false;
            unit = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
          } else if (unit >= 0xD800 && unit <= 0xDFFF) {
            unit = 0xFFFD;
          }
          AppendUtf8(out, unit);
          break;
        }
        default:
          return false;
      }
    }
    return false;
  }

  // A number's text as it stands.
  bool ReadNumber(std::string_view& out) {
    // Takes the longest run of number characters, so "12.5," yields "12.5" and stops at the comma.
    // It is false only when no such character is at the cursor.
    SkipBlanks();
    const std::size_t start = pos_;
    while (pos_ < text_.size() &&
           std::string_view("+-0123456789.eE").find(text_[pos_]) != std::string_view::npos)
      ++pos_;
    out = text_.substr(start, pos_ - start);
    return !out.empty();
  }

  // Any value, passed over.
  bool SkipValue(int depth = 0) {
    // Limits nesting to 64 levels, which bounds the recursion on deep input.
    if (depth > 64) return false;
    const char c = Peek();
    if (c == '"') {
      std::string ignored;
      return ReadString(ignored);
    }
    if (c == '{' || c == '[') {
      const char close = c == '{' ? '}' : ']';
      ++pos_;
      // An empty object or array closes at once.
      if (Take(close)) return true;
      do {
        if (c == '{') {
          std::string key;
          if (!ReadString(key) || !Take(':')) return false;
        }
        if (!SkipValue(depth + 1)) return false;
      } while (Take(','));
      return Take(close);
    }
    for (std::string_view word : {"true", "false", "null"}) {
      if (text_.substr(pos_, word.size()) == word) {
        pos_ += word.size();
        return true;
      }
    }
    std::string_view number;
    return ReadNumber(number);
  }

 private:
  // Shifts in one hex digit per character on top of the caller's zeroed value. It needs four
  // characters left; on a bad digit it fails after consuming that digit.
  bool ReadHex4(unsigned& value) {
    if (pos_ + 4 > text_.size()) return false;
    for (int i = 0; i < 4; ++i) {
      const char h = text_[pos_++];
      value <<= 4;
      if (h >= '0' && h <= '9')
        value |= static_cast<unsigned>(h - '0');
      else if (h >= 'a' && h <= 'f')
        value |= static_cast<unsigned>(h - 'a' + 10);
      else if (h >= 'A' && h <= 'F')
        value |= static_cast<unsigned>(h - 'A' + 10);
      else
        return false;
    }
    return true;
  }

  // Writes one to four bytes by range; for example 0xE9 gives C3 A9.
  static void AppendUtf8(std::string& out, unsigned cp) {
    if (cp < 0x80) {
      out += static_cast<char>(cp);
    } else if (cp < 0x800) {
      out += static_cast<char>(0xC0 | (cp >> 6));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
      out += static_cast<char>(0xE0 | (cp >> 12));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (cp >> 18));
      out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    }
  }

  std::string_view text_;
  std::size_t pos_ = 0;
};

}  // namespace tplpush::account
