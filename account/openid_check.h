#pragma once
// What an openid looks like: 28 characters, each a letter, a digit, "_" or
// "-". The one check of an openid's form that the file import uses.
#include <string_view>

namespace tplpush::account {

inline constexpr std::size_t kOpenidLength = 28;

bool IsWellFormedOpenid(std::string_view openid);

}  // namespace tplpush::account
