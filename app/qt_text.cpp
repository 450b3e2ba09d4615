/*
 * Converts between the program's GB18030 text and QString, passing through UTF-16 with the text
 * module's converters in both directions.
 */
#include "app/qt_text.h"

#include <string>
#include <string_view>

#include "text/encoding.h"

namespace tplpush::app {

QString ToQString(const Text& text) {
  const std::u16string utf16 = text::GbkToUtf16(text);
  return QString::fromUtf16(utf16.data(), static_cast<qsizetype>(utf16.size()));
}

Text ToText(const QString& s) {
  return text::Utf16ToGbk(
      std::u16string_view(reinterpret_cast<const char16_t*>(s.utf16()), static_cast<std::size_t>(s.size())));
}

}  // namespace tplpush::app
