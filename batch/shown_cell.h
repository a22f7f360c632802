#pragma once

// Cells of an input as messages show them. Inline: only `changes` uses them, and only for a failure.
#include <cstddef>
#include <string>
#include <string_view>

namespace markov::batch {

namespace detail {

// At most this many characters of a cell go into a message, so that a message stays a short line.
inline constexpr std::size_t kMostShownCharacters = 40;

// The length of the UTF-8 sequence at text[i], with its code point in `code`; 0 where no character
// starts (a stray, overlong or cut sequence, a surrogate).
inline std::size_t utf8Character(std::string_view text, std::size_t i, char32_t& code) {
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char lead = byte(i);
    if (lead < 0x80) {
        code = lead;
        return 1;
    }
    const std::size_t length = (lead & 0xE0) == 0xC0   ? 2
                               : (lead & 0xF0) == 0xE0 ? 3
                               : (lead & 0xF8) == 0xF0 ? 4
                                                       : 0;
    if (length == 0 || length > text.size() - i) return 0;
    code = lead & (0x7Fu >> length);
    for (std::size_t k = 1; k < length; ++k) {
        if ((byte(i + k) & 0xC0) != 0x80) return 0;
        code = (code << 6) | (byte(i + k) & 0x3Fu);
    }
    constexpr char32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
    if (code < kLeast[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
    return length;
}

// Characters a terminal would obey or hide: controls, the byte-order mark, direction overrides.
inline bool shownByCode(char32_t code) {
    return code < 0x20 || (code >= 0x7F && code <= 0x9F) || code == 0xFEFF ||
           (code >= 0x202A && code <= 0x202E) || (code >= 0x2066 && code <= 0x2069);
}

inline std::string escapedCharacter(char32_t code) {
    switch (code) {
        case 0:
            return "\\0";
        case '\t':
            return "\\t";
        case '\n':
            return "\\n";
        case '\r':
            return "\\r";
        default:
            break;
    }
    const int digits = code < 0x100 ? 2 : 4;
    std::string text = digits == 2 ? "\\x" : "\\u";
    for (int k = digits - 1; k >= 0; --k)
        text += "0123456789abcdef"[(code >> (4 * k)) & 0xFu];
    return text;
}

}  // namespace detail

// A cell as a message shows it: at most 40 characters and an ellipsis, with controls and bytes of no
// UTF-8 character escaped (\0, \t, \x1b, \ufeff), and backslashes and quotes too so that the escapes read
// back.
inline std::string shownCell(std::string_view text) {
    std::string result;
    std::size_t characters = 0;
    for (std::size_t i = 0; i < text.size(); ++characters) {
        if (characters == detail::kMostShownCharacters) return result + "\xe2\x80\xa6";
        char32_t code = 0;
        const std::size_t length = detail::utf8Character(text, i, code);
        if (length == 0) {
            result += detail::escapedCharacter(static_cast<unsigned char>(text[i++]));
            continue;
        }
        if (code == '\\' || code == '"') {
            result += '\\';
            result += static_cast<char>(code);
        } else if (detail::shownByCode(code)) {
            result += detail::escapedCharacter(code);
        } else {
            result.append(text.substr(i, length));
        }
        i += length;
    }
    return result;
}

// shownCell in double quotes.
inline std::string quotedCell(std::string_view text) {
    return "\"" + shownCell(text) + "\"";
}

}  // namespace markov::batch
