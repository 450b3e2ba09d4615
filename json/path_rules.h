#pragma once
// The shape of paths and of the texts split by the document's reading
// operations, in engine text (CESU-8).
#include <string>
#include <string_view>
#include <vector>

namespace tplpush::json {

// The global variable that holds the document.
inline constexpr std::string_view kRootName = "da";

// What a path that does not stand on its own is put under: the root for the
// empty path and for a path that starts with "[", the root and a "." for
// every other path.
std::string_view RootPrefix(std::string_view path);

// True for a plain member chain: a name followed by any number of ".name" and
// "[digits]" steps, a name being ASCII letters, digits, "_" and "$" (not
// starting with a digit) or non-ASCII characters other than the script's
// blanks and line breaks. Evaluating such a path reads members and nothing
// else (or fails to compile).
bool IsPlainPath(std::string_view path);

// The name a plain path starts with when it is pure ASCII; empty otherwise.
std::string_view LeadingName(std::string_view path);

// The member names of a plain path in order ("[digits]" steps left out);
// empty for a path that is not plain.
std::vector<std::string_view> PathNames(std::string_view path);

// Splits `text` at every `separator`: each separator ends a segment, which
// may be empty; what follows the last one is a segment only when it is not
// empty; an empty text has no segments.
std::vector<std::string_view> SplitSegments(std::string_view text, std::string_view separator);

}  // namespace tplpush::json
