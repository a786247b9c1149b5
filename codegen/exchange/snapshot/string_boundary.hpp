// Where a piece of JSON text may be cut without cutting a string. The
// windowed snapshot reader hands the parser text that starts between two
// values; the end of what it hands over must lie outside every string too,
// or the parser would see a string that never closes.
#pragma once

#include <cstddef>
#include <string_view>

namespace vexa_codegen::exchange::json {

// The length of the longest prefix of `text` that ends outside a string,
// given that `text` starts outside one: all of it when its strings are
// closed, otherwise everything before the opening quote of the string left
// open. A backslash escapes the byte after it wherever it stands, as the
// parser's own scan has it, so `\"` never opens or closes a string.
std::size_t string_closed_prefix(std::string_view text);

} // namespace vexa_codegen::exchange::json
