#pragma once
// A guarded XML reader over expat for documents from outside (the parts of a
// spreadsheet file): a document with a DOCTYPE is refused outright, so no
// entity is ever declared, expanded or fetched; only the five predefined
// entities and character references are understood.
#include <functional>
#include <string_view>

namespace tplpush::account {

struct XmlEvents {
  // An element opens: its local name (any "prefix:" removed) and its
  // attributes as name/value pairs, names without prefix.
  std::function<void(std::string_view name, const char** attributes)> open{};
  std::function<void(std::string_view name)> close{};
  // Character data (UTF-8), possibly in several pieces.
  std::function<void(std::string_view text)> text{};
};

// False when the document is not well-formed XML or has a DOCTYPE.
bool ReadXml(std::string_view xml, const XmlEvents& events);

// The value of attribute `name` (compared without prefix); "" when absent.
std::string_view XmlAttribute(const char** attributes, std::string_view name);

// The local part of a qualified name.
std::string_view LocalName(std::string_view name);

}  // namespace tplpush::account
