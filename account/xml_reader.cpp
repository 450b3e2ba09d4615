/*
 * Wraps expat so that callers receive element opens, closes and character data through the
 * std::function callbacks of an XmlEvents. ReadXml creates a parser, points its user data at a
 * Context holding the parser, the events and a refused flag, and feeds the document in pieces. The
 * static handlers pass local names to the events. Declaring a DOCTYPE or an entity sets refused
 * and stops the parser, and ReadXml then returns false.
 */
#include "account/xml_reader.h"

#include <expat.h>

#include <memory>

namespace tplpush::account {
namespace {

struct ParserDeleter {
  void operator()(XML_ParserStruct* parser) const { XML_ParserFree(parser); }
};
using Parser = std::unique_ptr<XML_ParserStruct, ParserDeleter>;

struct Context {
  XML_Parser parser;
  const XmlEvents& events;
  // Set by the DOCTYPE and entity handlers, so ReadXml can return false even when expat itself
  // reports no error.
  bool refused = false;
};

void XMLCALL OnOpen(void* data, const XML_Char* name, const XML_Char** attributes) {
  auto* context = static_cast<Context*>(data);
  if (context->events.open) context->events.open(LocalName(name), attributes);
}

void XMLCALL OnClose(void* data, const XML_Char* name) {
  auto* context = static_cast<Context*>(data);
  if (context->events.close) context->events.close(LocalName(name));
}

void XMLCALL OnText(void* data, const XML_Char* text, int length) {
  auto* context = static_cast<Context*>(data);
  if (context->events.text) context->events.text(std::string_view(text, static_cast<std::size_t>(length)));
}

// Any DOCTYPE stops the document: nothing it could declare is wanted.
void XMLCALL OnDoctype(void* data, const XML_Char*, const XML_Char*, const XML_Char*, int) {
  auto* context = static_cast<Context*>(data);
  context->refused = true;
  XML_StopParser(context->parser, XML_FALSE);
}

void XMLCALL OnEntityDeclaration(void* data, const XML_Char*, int, const XML_Char*, int, const XML_Char*,
                                 const XML_Char*, const XML_Char*, const XML_Char*) {
  auto* context = static_cast<Context*>(data);
  context->refused = true;
  XML_StopParser(context->parser, XML_FALSE);
}

}  // namespace

std::string_view LocalName(std::string_view name) {
  const std::size_t colon = name.rfind(':');
  return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

std::string_view XmlAttribute(const char** attributes, std::string_view name) {
  // Expat passes attributes as a null-terminated array of alternating names and values; a null
  // array counts as empty, and the first match by local name wins.
  for (const char** a = attributes; a != nullptr && a[0] != nullptr; a += 2)
    if (LocalName(a[0]) == name) return a[1];
  return {};
}

bool ReadXml(std::string_view xml, const XmlEvents& events) {
  Parser parser(XML_ParserCreate("UTF-8"));
  if (!parser) return false;
  Context context{parser.get(), events};
  XML_SetUserData(parser.get(), &context);
  XML_SetElementHandler(parser.get(), &OnOpen, &OnClose);
  XML_SetCharacterDataHandler(parser.get(), &OnText);
  XML_SetStartDoctypeDeclHandler(parser.get(), &OnDoctype);
  XML_SetEntityDeclHandler(parser.get(), &OnEntityDeclaration);
  // Parameter entities are never parsed, so no external DTD part is loaded.
  XML_SetParamEntityParsing(parser.get(), XML_PARAM_ENTITY_PARSING_NEVER);
  // Fed in pieces: expat takes an int length.
  constexpr std::size_t kPiece = 1 << 20;
  std::size_t offset = 0;
  // A do-while, so that an empty document still gets one final XML_Parse call, which expat reports
  // as not well formed.
  do {
    const std::size_t size = std::min(kPiece, xml.size() - offset);
    const bool last = offset + size == xml.size();
    // Each piece is at most 1 MiB, so the cast to int cannot overflow; only the piece that ends
    // the document is marked final.
    if (XML_Parse(parser.get(), xml.data() + offset, static_cast<int>(size), last ? XML_TRUE : XML_FALSE) !=
            XML_STATUS_OK ||
        context.refused)
      return false;
    offset += size;
  } while (offset < xml.size());
  return !context.refused;
}

}  // namespace tplpush::account
