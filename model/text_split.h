#pragma once

#include <string_view>
#include <vector>

namespace markov {

// The fields of `text` between the occurrences of `separator`; a text without one is one field, and
// the empty text is one empty field.
inline std::vector<std::string_view> splitAt(std::string_view text, char separator) {
    std::vector<std::string_view> fields;
    for (;;) {
        const std::size_t at = text.find(separator);
        fields.push_back(text.substr(0, at));
        if (at == std::string_view::npos) return fields;
        text.remove_prefix(at + 1);
    }
}

}  // namespace markov
