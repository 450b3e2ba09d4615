#pragma once
// The command's language: Chinese when the locale (LC_ALL, else LC_MESSAGES,
// else LANG, the first one set and not empty) starts with "zh", English
// otherwise. Every text the command prints is UTF-8.
#include <string>

namespace tplpush::push {

struct Words {
  bool chinese = false;
  // `english` or `chinese`, as the language says.
  const char* operator()(const char* english, const char* chineseText) const {
    return chinese ? chineseText : english;
  }
};

// The language of the locale variables given (each may be null).
Words WordsFor(const char* lcAll, const char* lcMessages, const char* lang);
// The same, from the process environment.
Words WordsOfEnvironment();

}  // namespace tplpush::push
