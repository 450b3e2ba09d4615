#pragma once
// Owners of the PCRE2 (16-bit) handles the matcher uses.
#ifndef PCRE2_CODE_UNIT_WIDTH
#define PCRE2_CODE_UNIT_WIDTH 16
#endif
#include <pcre2.h>

#include "handles/c_handle.h"

namespace tplpush::regex {

using CodePtr = handles::CHandle<pcre2_code, pcre2_code_free>;
using MatchDataPtr = handles::CHandle<pcre2_match_data, pcre2_match_data_free>;
using MatchContextPtr = handles::CHandle<pcre2_match_context, pcre2_match_context_free>;
using CompileContextPtr = handles::CHandle<pcre2_compile_context, pcre2_compile_context_free>;

}  // namespace tplpush::regex
