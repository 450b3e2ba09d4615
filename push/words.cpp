/*
 * Picks the language from the first locale variable that is set and not empty, so an LC_ALL of "C"
 * gives English even when LANG starts with "zh".
 */
#include "push/words.h"

#include <cstdlib>

namespace tplpush::push {

Words WordsFor(const char* lcAll, const char* lcMessages, const char* lang) {
  for (const char* value : {lcAll, lcMessages, lang}) {
    if (value == nullptr || *value == '\0') continue;
    return Words{std::string(value).starts_with("zh")};
  }
  return Words{};
}

Words WordsOfEnvironment() {
  return WordsFor(std::getenv("LC_ALL"), std::getenv("LC_MESSAGES"), std::getenv("LANG"));
}

}  // namespace tplpush::push
