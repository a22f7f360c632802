#pragma once

#include <string>
#include <string_view>

namespace markov {

// A loaded file's bytes become the text the program holds in three steps; decodeFileText takes all
// three, a reader of single lines only the one it needs.

// The bytes without a leading UTF-8 byte-order mark: kept, it would make the first value unreadable.
std::string_view withoutByteOrderMark(std::string_view bytes);

// Appends `bytes` to `text` as valid UTF-8: each invalid sequence (a maximal ill-formed subpart) becomes
// one '?', everything else stays as it is.
void appendRepairedUtf8(std::string_view bytes, std::string& text);

// Writes every line end of `text` (CR LF, a lone CR) as LF, in place.
void normaliseLineEnds(std::string& text);

// The text of a loaded observation file: the three steps above. The result is valid UTF-8.
std::string decodeFileText(std::string_view bytes);

}  // namespace markov
