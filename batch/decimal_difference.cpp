/*
 * Turns decimal text into an integer and a count of places after the point, and prints the
 * difference of two such numbers with no rounding. readDecimal checks and accumulates in one pass
 * over the text. writeDecimalDifference brings both integers to the larger scale, subtracts them
 * in 128 bits and has writeDigits print the magnitude as plain digits. The sign, the separator and
 * any zeros after it are then set around those digits. Nothing is shared between calls, but the
 * subtraction relies on the limits that readDecimal enforces: 18 digits and a scale from 0 to 18.
 */
#include "batch/decimal_difference.h"

#include <algorithm>
#include <charconv>
#include <cstring>

namespace markov::batch {

namespace {

// Aligned to a common scale, two 18-digit decimals need more than 64 bits.
__extension__ typedef __int128 Wide;
__extension__ typedef unsigned __int128 WideMagnitude;

// 18 nines fit a signed 64-bit integer with room to spare, and the table below needs one entry for
// each scale from 0 to this.
constexpr int kMostDecimalDigits = 18;

constexpr std::uint64_t kPowersOfTen[kMostDecimalDigits + 1] = {1,
                                                                10,
                                                                100,
                                                                1000,
                                                                10000,
                                                                100000,
                                                                1000000,
                                                                10000000,
                                                                100000000,
                                                                1000000000,
                                                                10000000000,
                                                                100000000000,
                                                                1000000000000,
                                                                10000000000000,
                                                                100000000000000,
                                                                1000000000000000,
                                                                10000000000000000,
                                                                100000000000000000,
                                                                1000000000000000000};

// All the digits of a magnitude of up to 38 digits: to_chars takes 64 bits, so one past them is printed
// as two halves.
char* writeDigits(char* out, WideMagnitude magnitude) {
    // The cast keeps the low 64 bits, so the two are equal just when nothing was cut off; 20
    // characters hold any 64-bit value.
    if (const auto narrow = static_cast<std::uint64_t>(magnitude); narrow == magnitude)
        return std::to_chars(out, out + 20, narrow).ptr;
    const std::uint64_t unit = kPowersOfTen[kMostDecimalDigits];
    out = std::to_chars(out, out + 20, static_cast<std::uint64_t>(magnitude / unit)).ptr;
    auto low = static_cast<std::uint64_t>(magnitude % unit);
    // The low half is filled from the right to its full 18 places, since to_chars would drop its
    // leading zeros: 10^20 + 5 is "100" followed by seventeen zeros and a 5.
    for (int k = kMostDecimalDigits - 1; k >= 0; --k) {
        out[k] = static_cast<char>('0' + low % 10);
        low /= 10;
    }
    return out + kMostDecimalDigits;
}

}  // namespace

bool readDecimal(std::string_view text, char separator, Decimal& value, bool& negative) {
    std::size_t i = 0;
    bool minus = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) minus = text[i++] == '-';
    std::int64_t digits = 0;
    int count = 0;
    int scale = -1;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        // A scale of -1 means no point yet. A second point fails this test and is refused below as
        // a non-digit, so "1.2.3" returns false.
        if ((c == '.' || c == separator) && scale < 0) {
            scale = 0;
            continue;
        }
        if (c < '0' || c > '9') return false;
        // Checked before the multiplication, so `digits` stays below 10^18 and cannot overflow.
        // Leading zeros count towards the limit too.
        if (++count > kMostDecimalDigits) return false;
        digits = digits * 10 + (c - '0');
        if (scale >= 0) ++scale;
    }
    // Refuses "", "-" and "."; "5." and ".5" have a digit and pass.
    if (count == 0) return false;
    value.digits = minus ? -digits : digits;
    value.scale = scale < 0 ? 0 : scale;
    negative = minus;
    return true;
}

std::size_t writeDecimalDifference(char* out, const Decimal& a, const Decimal& b, char separator) {
    const int scale = std::max(a.scale, b.scale);
    // For 1.5 - 0.25 the scale is 2, and 15 * 10 - 25 * 1 gives 125.
    const Wide difference = static_cast<Wide>(a.digits) * kPowersOfTen[scale - a.scale] -
                            static_cast<Wide>(b.digits) * kPowersOfTen[scale - b.scale];
    // The digits are printed whole and the point put in among them: no division by the scale's power of
    // ten, which is no constant.
    char digits[kMostDecimalDifferenceLength];
    const auto count = static_cast<int>(
        writeDigits(digits, static_cast<WideMagnitude>(difference < 0 ? -difference : difference)) - digits);
    // Zero or negative when the magnitude is below 1: 0.05 has the digits "5" at scale 2, so
    // `whole` is -1 and one zero goes between the separator and the 5.
    const int whole = count - scale;
    char* p = out;
    if (difference < 0) *p++ = '-';
    if (whole > 0) {
        std::memcpy(p, digits, static_cast<std::size_t>(whole));
        p += whole;
    } else {
        *p++ = '0';
    }
    // Zeros are dropped from the fraction alone, so 100 keeps its own. A difference of 0 at scale
    // 2 loses its single digit here and leaves just the "0" written above.
    int last = count;
    while (last > std::max(whole, 0) && digits[last - 1] == '0')
        --last;
    if (last > std::max(whole, 0)) {
        *p++ = separator;
        for (int k = whole; k < 0; ++k)
            *p++ = '0';
        const int first = std::max(whole, 0);
        std::memcpy(p, digits + first, static_cast<std::size_t>(last - first));
        p += last - first;
    }
    return static_cast<std::size_t>(p - out);
}

}  // namespace markov::batch
