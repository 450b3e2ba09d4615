/*
 * Checks an openid's form: exactly kOpenidLength characters, each an ASCII letter, digit,
 * underscore or hyphen, so any byte of a multibyte character fails.
 */
#include "account/openid_check.h"

#include <algorithm>

namespace tplpush::account {

bool IsWellFormedOpenid(std::string_view openid) {
  return openid.size() == kOpenidLength && std::all_of(openid.begin(), openid.end(), [](char c) {
           return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
                  c == '-';
         });
}

}  // namespace tplpush::account
