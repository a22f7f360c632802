/*
 * Turns the raw bytes of a file into valid UTF-8 whose only line end is LF. decodeFileText strips
 * the mark as a view, repairs into a new string, then shortens that string in place. The repair
 * asks sequenceLength at each byte outside ASCII how many bytes to copy or to replace.
 */
#include "model/file_text.h"

#include "model/line_rule.h"

namespace markov {

namespace {

// Length of the well-formed UTF-8 sequence at `i`, or of the maximal ill-formed subpart there (as a
// negative number), following the table of well-formed byte sequences.
int sequenceLength(std::string_view s, std::size_t i) {
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    const unsigned char lead = byte(i);
    if (lead < 0x80) return 1;
    int length = 0;
    // These bounds hold for the second byte only, where the lead may narrow them; the loop below
    // widens them again for later bytes. E0 80 fails at once because 80 is below A0, so E0 and 80
    // become one '?' each.
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;  // no surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;  // nothing past U+10FFFF
    } else {
        return -1;
    }
    for (int k = 1; k < length; ++k) {
        const std::size_t at = i + static_cast<std::size_t>(k);
        // A sequence cut off by the end of the input counts as one subpart: a final E2 82 gives -2
        // and so a single '?'.
        if (at >= s.size()) return -k;
        const unsigned char c = byte(at);
        if (c < low || c > high) return -k;
        low = 0x80;
        high = 0xBF;
    }
    return length;
}

}  // namespace

std::string_view withoutByteOrderMark(std::string_view bytes) {
    if (bytes.substr(0, 3) == "\xEF\xBB\xBF") bytes.remove_prefix(3);
    return bytes;
}

void appendRepairedUtf8(std::string_view bytes, std::string& text) {
    std::size_t i = 0;
    while (i < bytes.size()) {
        // Runs of ASCII, nearly all of a series, go in one append.
        std::size_t ascii = i;
        while (ascii < bytes.size() && static_cast<unsigned char>(bytes[ascii]) < 0x80)
            ++ascii;
        text.append(bytes, i, ascii - i);
        i = ascii;
        if (i == bytes.size()) return;
        const int length = sequenceLength(bytes, i);
        // The length is never 0, so each pass moves on by at least one byte.
        if (length > 0) {
            text.append(bytes, i, static_cast<std::size_t>(length));
            i += static_cast<std::size_t>(length);
        } else {
            text.push_back('?');
            i += static_cast<std::size_t>(-length);
        }
    }
}

void normaliseLineEnds(std::string& text) {
    const std::size_t firstCr = text.find('\r');
    if (firstCr == std::string::npos) return;
    std::size_t out = firstCr;
    // `out` never passes `i`, so a write only lands on bytes already read. In "a\r\nb" the LF goes
    // to index 1 and b to index 2, and the text shrinks to 3 bytes.
    for (std::size_t i = firstCr; i < text.size(); ++out) {
        if (text[i] == '\r') {
            const std::size_t length = lineEndLength(text, i);
            text[out] = '\n';
            i += length;
        } else {
            text[out] = text[i++];
        }
    }
    text.resize(out);
}

std::string decodeFileText(std::string_view bytes) {
    bytes = withoutByteOrderMark(bytes);
    std::string text;
    text.reserve(bytes.size());
    appendRepairedUtf8(bytes, text);
    normaliseLineEnds(text);
    return text;
}

}  // namespace markov
