#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace markov::batch {

// libcsv reads a byte at a time through a state machine, about 6 ns a byte: `changes` over libcsv alone
// could not be three times as fast as awk splitting the same file. A row without a quote is split here
// instead, exactly as libcsv splits it (csv_init with CSV_REPALL_NL, the quote '"', spaces and tabs
// trimmed around fields); every other row is libcsv's still.
namespace plain_rows {

constexpr std::uint64_t kOnes = 0x0101010101010101u;
constexpr std::uint64_t kLowSeven = 0x7f7f7f7f7f7f7f7fu;

// The top bit of each byte of `word` that equals `byte`, and no other bit: exact for every byte, so that
// every flagged byte can be taken, not only the lowest.
inline std::uint64_t equalBytes(std::uint64_t word, std::uint8_t byte) {
    const std::uint64_t x = word ^ (kOnes * byte);
    return ~(((x & kLowSeven) + kLowSeven) | x | kLowSeven);
}

inline std::uint64_t wordAt(const char* p) {
    static_assert(std::endian::native == std::endian::little, "the lowest flagged byte comes first");
    std::uint64_t word = 0;
    std::memcpy(&word, p, sizeof word);
    return word;
}

inline bool isLineEnd(char c) {
    return c == '\r' || c == '\n';
}
// The bytes libcsv trims around an unquoted field and skips at a row's start, when they are not the
// delimiter.
inline bool isSpace(char c) {
    return c == ' ' || c == '\t';
}

// The first line end, or quote too where `orQuote`, at or after `begin`; else the end of `bytes`.
template <bool orQuote>
std::size_t rowEnd(std::string_view bytes, std::size_t begin) {
    std::size_t i = begin;
    for (; i + 8 <= bytes.size(); i += 8) {
        const std::uint64_t word = wordAt(bytes.data() + i);
        std::uint64_t flagged = equalBytes(word, '\n') | equalBytes(word, '\r');
        if constexpr (orQuote) flagged |= equalBytes(word, '"');
        if (flagged != 0) return i + static_cast<std::size_t>(std::countr_zero(flagged) / 8);
    }
    for (; i < bytes.size(); ++i) {
        if (isLineEnd(bytes[i]) || (orQuote && bytes[i] == '"')) return i;
    }
    return i;
}

// A field between delimiters, its spaces and tabs trimmed.
template <class Field>
void giveField(const char* begin, const char* end, Field& field) {
    while (begin < end && isSpace(*begin))
        ++begin;
    while (end > begin && isSpace(end[-1]))
        --end;
    field(std::string_view(begin, static_cast<std::size_t>(end - begin)));
}

// The fields of a line without quote or line end, as libcsv gives them from a row's start.
template <class Field>
void splitLine(std::string_view line, char delimiter, Field& field) {
    // A line of nothing but spaces and tabs that are not the delimiter is a row of no field.
    std::size_t first = 0;
    while (first < line.size() && isSpace(line[first]) && line[first] != delimiter)
        ++first;
    if (first == line.size()) return;
    const char* const data = line.data();
    const char* fieldBegin = data;
    std::size_t i = 0;
    for (; i + 8 <= line.size(); i += 8) {
        for (std::uint64_t flagged = equalBytes(wordAt(data + i), static_cast<std::uint8_t>(delimiter));
             flagged != 0; flagged &= flagged - 1) {
            const char* at = data + i + std::countr_zero(flagged) / 8;
            giveField(fieldBegin, at, field);
            fieldBegin = at + 1;
        }
    }
    for (; i < line.size(); ++i) {
        if (data[i] == delimiter) {
            giveField(fieldBegin, data + i, field);
            fieldBegin = data + i + 1;
        }
    }
    giveField(fieldBegin, data + line.size(), field);
}

}  // namespace plain_rows

// The first line end in `bytes`, or its size.
inline std::size_t lineEnd(std::string_view bytes) {
    return plain_rows::rowEnd<false>(bytes, 0);
}

// Whether rows can be split by hand under this delimiter: any byte but the quote and the line ends, which
// libcsv reads before the delimiter in some states.
constexpr bool plainRowsFit(char delimiter) {
    return delimiter != '"' && delimiter != '\r' && delimiter != '\n';
}

// Splits the whole rows at the start of `bytes` as libcsv does from a row's start: field(text) for each
// field and row(terminator) at each line end, which is CR or LF (an empty line, or one of only spaces and
// tabs, is a row of no field; CR LF ends a row, then an empty one). Stops before the first row that holds
// a quote or whose line end is not in `bytes`, or after a row for which `row` returned false; returns how
// many bytes it took, all of them whole rows, so that libcsv is at a row's start after them too.
template <class Field, class Row>
std::size_t splitPlainRows(std::string_view bytes, char delimiter, Field&& field, Row&& row) {
    std::size_t begin = 0;
    while (begin < bytes.size()) {
        const std::size_t end = plain_rows::rowEnd<true>(bytes, begin);
        if (end == bytes.size() || bytes[end] == '"') break;
        plain_rows::splitLine(bytes.substr(begin, end - begin), delimiter, field);
        const bool more = row(static_cast<unsigned char>(bytes[end]));
        begin = end + 1;
        if (!more) break;
    }
    return begin;
}

}  // namespace markov::batch
