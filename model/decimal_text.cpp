#include "model/decimal_text.h"

#include <algorithm>
#include <boost/multiprecision/cpp_int.hpp>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "model/number_text.h"

namespace markov {

namespace {

// Two 17-digit decimals a few powers of ten apart, times 100, need more than 64 bits.
__extension__ typedef __int128 Wide;
__extension__ typedef unsigned __int128 WideMagnitude;

constexpr int kFixedIntegerLimit = 15;
constexpr int kRoundedDigits = 17;
// Room for the digits of an exact sum before it is cut to kMostExactDigits.
constexpr int kDigitRoom = kMostExactDigits + 1;

// A decimal d1.d2d3... times 10^exponent, without trailing zeros; no digits for zero.
struct Digits {
    bool negative = false;
    char digits[kDigitRoom];
    int count = 0;
    int exponent = 0;
};

void dropTrailingZeros(Digits& value) {
    while (value.count > 0 && value.digits[value.count - 1] == '0')
        --value.count;
}

// Reads to_chars' scientific output "[-]d[.ddd]e[+|-]xx" of a nonzero value.
void readScientific(std::string_view text, Digits& value) {
    std::size_t i = 0;
    value.negative = text[i] == '-';
    if (value.negative) ++i;
    value.count = 0;
    for (; text[i] != 'e'; ++i) {
        if (text[i] != '.') value.digits[value.count++] = text[i];
    }
    int exponent = 0;
    std::from_chars(text.data() + i + (text[i + 1] == '+' ? 2 : 1), text.data() + text.size(), exponent);
    value.exponent = exponent;
    dropTrailingZeros(value);
}

enum class Form { kNumber, kExponent };

// The layout printNumberTo gives its digits, with all of them; or the exponent form alone.
std::size_t layOut(char* out, const Digits& value, char separator, Form form = Form::kNumber) {
    if (value.count == 0) {
        *out = '0';
        return 1;
    }
    char* p = out;
    if (value.negative) *p++ = '-';
    const int integerCharacters = (value.exponent >= 0 ? value.exponent + 1 : 1) + (value.negative ? 1 : 0);
    const auto digit = [&](int k) { return k < value.count ? value.digits[k] : '0'; };
    if (form == Form::kExponent || value.exponent < -5 || integerCharacters > kFixedIntegerLimit) {
        *p++ = value.digits[0];
        if (value.count > 1) {
            *p++ = separator;
            p = std::copy(value.digits + 1, value.digits + value.count, p);
        }
        *p++ = 'E';
        if (value.exponent < 0) *p++ = '-';
        p = std::to_chars(p, p + 4, std::abs(value.exponent)).ptr;
    } else if (value.exponent >= 0) {
        for (int k = 0; k <= value.exponent; ++k)
            *p++ = digit(k);
        if (value.count > value.exponent + 1) {
            *p++ = separator;
            p = std::copy(value.digits + value.exponent + 1, value.digits + value.count, p);
        }
    } else {
        *p++ = '0';
        *p++ = separator;
        p = std::fill_n(p, -value.exponent - 1, '0');
        p = std::copy(value.digits, value.digits + value.count, p);
    }
    return static_cast<std::size_t>(p - out);
}

// A finite double's decimal to 15 significant digits, as the program prints a trajectory's values, as a
// signed integer times 10^power. A running sum of increments such as 0.1 carries its binary error in the
// 16th and 17th digits (-0.15000000000000002); the window's digits keep it out of the quantiles.
struct Shortest {
    std::int64_t mantissa = 0;
    int power = 0;
};

Shortest shortestOf(double x) {
    char text[32];
    const auto end = std::to_chars(text, text + sizeof text, x, std::chars_format::scientific, 14).ptr;
    Digits digits;
    readScientific(std::string_view(text, static_cast<std::size_t>(end - text)), digits);
    Shortest shortest;
    for (int k = 0; k < digits.count; ++k)
        shortest.mantissa = shortest.mantissa * 10 + (digits.digits[k] - '0');
    if (digits.negative) shortest.mantissa = -shortest.mantissa;
    shortest.power = digits.exponent - std::max(digits.count - 1, 0);
    return shortest;
}

// `value` from the decimal digits of its magnitude, `text`, times 10^power: every digit while there
// are at most kMostExactDigits, else rounded to kRoundedDigits, half to even.
void setDigits(Digits& value, std::string_view text, int power) {
    std::size_t length = text.size();
    while (length > 1 && text[length - 1] == '0')
        --length;
    value.exponent = static_cast<int>(text.size()) - 1 + power;
    if (length <= static_cast<std::size_t>(kMostExactDigits)) {
        value.count = static_cast<int>(length);
        std::copy_n(text.data(), length, value.digits);
        dropTrailingZeros(value);
        return;
    }
    constexpr auto kept = static_cast<std::size_t>(kRoundedDigits);
    std::copy_n(text.data(), kept, value.digits);
    value.count = kRoundedDigits;
    // Past the kept digits: above half, exactly half (a 5 and nothing after it), or below.
    const char first = text[kept];
    const bool rest = text.find_first_not_of('0', kept + 1) != std::string_view::npos;
    const bool up = first > '5' || (first == '5' && (rest || (value.digits[kept - 1] - '0') % 2 == 1));
    if (up) {
        int k = kRoundedDigits - 1;
        while (k >= 0 && value.digits[k] == '9')
            value.digits[k--] = '0';
        if (k >= 0) {
            ++value.digits[k];
        } else {
            // 99...9 rounded up: one digit more before the point.
            value.digits[0] = '1';
            std::fill_n(value.digits + 1, kRoundedDigits - 1, '0');
            ++value.exponent;
        }
    }
    dropTrailingZeros(value);
}

Wide powerOfTen(int n) {
    Wide p = 1;
    for (int k = 0; k < n; ++k)
        p *= 10;
    return p;
}

// (100 - r) a + r b of two shortest decimals, a sum times 10^(power - 2), into `value`.
void exactInterpolation(Digits& value, const Shortest& a, const Shortest& b, int r) {
    const int power = std::min(a.power, b.power);
    const int spreadA = a.power - power;
    const int spreadB = b.power - power;
    // Below 10^17 a mantissa times 100 times 10^18 stays below 2^126: the usual case needs no big number.
    constexpr int kWideSpread = 18;
    if (std::max(spreadA, spreadB) <= kWideSpread) {
        const Wide sum =
            Wide{100 - r} * a.mantissa * powerOfTen(spreadA) + Wide{r} * b.mantissa * powerOfTen(spreadB);
        value.negative = sum < 0;
        auto magnitude = static_cast<WideMagnitude>(sum < 0 ? -sum : sum);
        char text[40];
        char* end = text + sizeof text;
        char* p = end;
        do {
            *--p = static_cast<char>('0' + static_cast<int>(magnitude % 10));
            magnitude /= 10;
        } while (magnitude != 0);
        setDigits(value, std::string_view(p, static_cast<std::size_t>(end - p)), power - 2);
        return;
    }
    using boost::multiprecision::cpp_int;
    const cpp_int ten = 10;
    const cpp_int sum =
        cpp_int(100 - r) * a.mantissa * boost::multiprecision::pow(ten, static_cast<unsigned>(spreadA)) +
        cpp_int(r) * b.mantissa * boost::multiprecision::pow(ten, static_cast<unsigned>(spreadB));
    value.negative = sum < 0;
    const std::string text = cpp_int(boost::multiprecision::abs(sum)).str();
    setDigits(value, text, power - 2);
}

}  // namespace

namespace {

std::size_t printRounded(char* out, double x, int digits, char separator, Form form) {
    if (!std::isfinite(x) || x == 0.0) return printNumberTo(out, x, separator);
    char text[40];
    const int precision = std::clamp(digits, 1, kRoundedDigits) - 1;
    const auto end = std::to_chars(text, text + sizeof text, x, std::chars_format::scientific, precision).ptr;
    Digits value;
    readScientific(std::string_view(text, static_cast<std::size_t>(end - text)), value);
    return layOut(out, value, separator, form);
}

}  // namespace

std::size_t printSignificantTo(char* out, double x, int digits, char separator) {
    return printRounded(out, x, digits, separator, Form::kNumber);
}

std::size_t printScientificTo(char* out, double x, int digits, char separator) {
    return printRounded(out, x, digits, separator, Form::kExponent);
}

std::string printScientific(double x, int digits, char separator) {
    char buffer[kMaxDecimalTextLength];
    return std::string(buffer, printScientificTo(buffer, x, digits, separator));
}

std::string printSignificant(double x, int digits, char separator) {
    char buffer[kMaxDecimalTextLength];
    return std::string(buffer, printSignificantTo(buffer, x, digits, separator));
}

std::size_t printInterpolationTo(char* out, double a, double b, int hundredths, char separator) {
    const int r = std::clamp(hundredths, 0, 100);
    if (r == 0 || a == b) b = a;
    if (!std::isfinite(a) || !std::isfinite(b)) {
        const double h = r / 100.0;
        return printNumberTo(out, r == 0 || a == b ? a : (1 - h) * a + h * b, separator);
    }
    Digits value;
    exactInterpolation(value, shortestOf(a), shortestOf(b), r);
    return layOut(out, value, separator);
}

std::string printInterpolation(double a, double b, int hundredths, char separator) {
    char buffer[kMaxDecimalTextLength];
    return std::string(buffer, printInterpolationTo(buffer, a, b, hundredths, separator));
}

}  // namespace markov
