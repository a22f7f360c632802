#pragma once

#include <string>
#include <string_view>

namespace markov {

// The text of a loaded observation file: the bytes read as UTF-8, with a leading byte-order mark dropped
// (kept, it would make the first value unreadable), each invalid sequence (a maximal ill-formed subpart)
// shown as one '?', and CR LF and lone CR line ends written as LF. The result is valid UTF-8.
std::string decodeFileText(std::string_view bytes);

}  // namespace markov
