#include "model/number_text.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <initializer_list>
#include <limits>
#include <system_error>

#include "model/markov_error.h"
#include "model/number_printing.h"
#include "model/plain_decimal.h"

namespace markov {

namespace {

// Exponents are saturated here while reading: far beyond any double, far from overflowing an int.
constexpr long kExponentCap = 100000;

// Decimal exponents of the first significant digit outside which a double is surely infinite or zero.
constexpr long kOverflowMagnitude = 309;
constexpr long kUnderflowMagnitude = -325;

constexpr int kSignificantDigits = 15;
constexpr int kFixedIntegerLimit = 15;
constexpr std::size_t kFixedCut = 16;

[[noreturn]] void throwInvalidFloat(std::string_view text) {
    throw MarkovError("\"" + std::string(text) + "\" is an invalid float");
}

[[noreturn]] void throwInvalidInteger(std::string_view text) {
    throw MarkovError("\"" + std::string(text) + "\" is an invalid integer");
}

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// The parts of a text that passed the grammar: the mantissa's digits around the point and the exponent.
struct DecimalParts {
    bool negative = false;
    std::string_view integerDigits;
    std::string_view fractionDigits;
    long exponent = 0;
};

bool splitDecimal(std::string_view s, DecimalParts& parts) {
    std::size_t i = 0;
    const std::size_t n = s.size();
    if (i < n && (s[i] == '+' || s[i] == '-')) parts.negative = s[i++] == '-';
    const std::size_t integerBegin = i;
    while (i < n && isDigit(s[i]))
        ++i;
    parts.integerDigits = s.substr(integerBegin, i - integerBegin);
    if (i < n && s[i] == '.') {
        const std::size_t fractionBegin = ++i;
        while (i < n && isDigit(s[i]))
            ++i;
        parts.fractionDigits = s.substr(fractionBegin, i - fractionBegin);
    }
    if (parts.integerDigits.empty() && parts.fractionDigits.empty()) return false;
    if (i < n && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        bool negativeExponent = false;
        if (i < n && (s[i] == '+' || s[i] == '-')) negativeExponent = s[i++] == '-';
        if (i == n || !isDigit(s[i])) return false;
        long exponent = 0;
        for (; i < n && isDigit(s[i]); ++i) {
            exponent = std::min(exponent * 10 + (s[i] - '0'), kExponentCap);
        }
        parts.exponent = negativeExponent ? -exponent : exponent;
    }
    return i == n;
}

// Decimal exponent of the first nonzero digit, or false when every digit is zero.
bool leadingMagnitude(const DecimalParts& parts, long& magnitude) {
    const std::size_t first = parts.integerDigits.find_first_not_of('0');
    if (first != std::string_view::npos) {
        magnitude = static_cast<long>(parts.integerDigits.size() - first) - 1 + parts.exponent;
        return true;
    }
    const std::size_t firstFraction = parts.fractionDigits.find_first_not_of('0');
    if (firstFraction == std::string_view::npos) return false;
    magnitude = -static_cast<long>(firstFraction) - 1 + parts.exponent;
    return true;
}

// The largest double printed to 15 significant digits is 1.79769313486232E308, a little past the point
// where rounding gives infinity; texts up to it are read as the largest double so that every printed
// value parses back.
constexpr std::string_view kPrintedMaximumDigits = "179769313486232";
constexpr long kPrintedMaximumMagnitude = 308;

bool atMostPrintedMaximum(const DecimalParts& parts, long magnitude) {
    if (magnitude != kPrintedMaximumMagnitude) return false;
    std::size_t matched = 0;
    bool started = false;
    for (const std::string_view digits : {parts.integerDigits, parts.fractionDigits}) {
        for (const char c : digits) {
            if (!started && c == '0') continue;
            started = true;
            if (matched == kPrintedMaximumDigits.size()) {
                if (c != '0') return false;
                continue;
            }
            if (c != kPrintedMaximumDigits[matched]) return c < kPrintedMaximumDigits[matched];
            ++matched;
        }
    }
    return true;
}

// The value rounded to 15 significant digits: `digits` without trailing zeros, the first before the point,
// times 10^exponent.
struct SignificantDigits {
    char digits[kSignificantDigits];
    int count = 0;
    int exponent = 0;
};

// Reads to_chars' scientific output "d[.ddd]e[+|-]xx".
void readScientific(const char* begin, const char* end, SignificantDigits& result) {
    const char* p = begin;
    result.count = 0;
    for (; *p != 'e'; ++p) {
        if (*p != '.') result.digits[result.count++] = *p;
    }
    ++p;
    const bool negative = *p == '-';
    int exponent = 0;
    for (++p; p != end; ++p)
        exponent = exponent * 10 + (*p - '0');
    result.exponent = negative ? -exponent : exponent;
    while (result.count > 1 && result.digits[result.count - 1] == '0')
        --result.count;
}

// Shortest round-trip digits of a normal double with at most 15 significant digits are its correct
// 15-digit rounding (half an ulp is below half the spacing of 15-digit decimals); only 16- and 17-digit
// values, and subnormals whose ulp is coarser, need the explicit rounding.
void roundToSignificant(double magnitude, SignificantDigits& result) {
    char buffer[40];
    if (magnitude >= std::numeric_limits<double>::min()) {
        const auto shortest =
            std::to_chars(buffer, buffer + sizeof buffer, magnitude, std::chars_format::scientific);
        const char* exponentMark = static_cast<const char*>(
            std::memchr(buffer, 'e', static_cast<std::size_t>(shortest.ptr - buffer)));
        const auto mantissaLength = exponentMark - buffer;
        const auto digitCount = mantissaLength > 1 ? mantissaLength - 1 : 1;
        if (digitCount <= kSignificantDigits) {
            readScientific(buffer, shortest.ptr, result);
            return;
        }
    }
    const auto rounded = std::to_chars(buffer, buffer + sizeof buffer, magnitude,
                                       std::chars_format::scientific, kSignificantDigits - 1);
    readScientific(buffer, rounded.ptr, result);
}

char* writeExponentForm(char* out, const SignificantDigits& value, char separator) {
    *out++ = value.digits[0];
    if (value.count > 1) {
        *out++ = separator;
        std::memcpy(out, value.digits + 1, static_cast<std::size_t>(value.count - 1));
        out += value.count - 1;
    }
    *out++ = 'E';
    if (value.exponent < 0) *out++ = '-';
    return std::to_chars(out, out + 4, std::abs(value.exponent)).ptr;
}

// The fixed form keeps kFixedCut characters after the sign, so digits past that are dropped unrounded.
char* writeFixedForm(char* out, const SignificantDigits& value, char separator) {
    int integerLength = 1;
    if (value.exponent >= 0) {
        integerLength = value.exponent + 1;
        for (int i = 0; i < integerLength; ++i)
            *out++ = i < value.count ? value.digits[i] : '0';
    } else {
        *out++ = '0';
    }
    const int fractionLength = static_cast<int>(kFixedCut) - integerLength - 1;
    char fraction[kFixedCut];
    int written = 0;
    for (int position = 1; position <= fractionLength; ++position) {
        const int digitIndex = value.exponent + position;
        const bool real = digitIndex >= 0 && digitIndex < value.count;
        fraction[written++] = real ? value.digits[digitIndex] : '0';
    }
    while (written > 0 && fraction[written - 1] == '0')
        --written;
    if (written > 0) {
        *out++ = separator;
        std::memcpy(out, fraction, static_cast<std::size_t>(written));
        out += written;
    }
    return out;
}

// Below 0.1 the fixed form's 15 decimals hold fewer than 15 significant digits, so the value is rounded at
// its 15th decimal (directly, not after a 15-digit rounding, which could round twice) and then cut.
char* writeSmallFixedForm(char* out, double magnitude, char separator) {
    char buffer[40];
    const auto rounded = std::to_chars(buffer, buffer + sizeof buffer, magnitude, std::chars_format::fixed,
                                       kSignificantDigits);
    const char* end = std::min(rounded.ptr, buffer + kFixedCut);
    while (end > buffer && end[-1] == '0')
        --end;
    if (end > buffer && end[-1] == '.') --end;
    for (const char* c = buffer; c != end; ++c)
        *out++ = *c == '.' ? separator : *c;
    return out;
}

std::size_t copyText(char* out, const char* text) {
    const std::size_t length = std::strlen(text);
    std::memcpy(out, text, length);
    return length;
}

}  // namespace

double parseNumber(std::string_view text, char separator) {
    if (text.empty() || text.size() > kMaxNumberInput) throwInvalidFloat(text);
    char buffer[kMaxNumberInput];
    std::memcpy(buffer, text.data(), text.size());
    if (separator != '.') {
        if (void* found = std::memchr(buffer, separator, text.size())) *static_cast<char*>(found) = '.';
    }
    std::string_view trimmed = detail::trimmedNumberText(std::string_view(buffer, text.size()));

    detail::PlainDecimal plain;
    // A byte at a time here: the 16-byte reads of the read-ahead path would wait for the copy's stores.
    const char* digits = trimmed.data();
    const char* const end = digits + trimmed.size();
    const bool negative = detail::skipSign(digits, end);
    if (detail::parseBytewisePlainDecimal(digits, end, negative, plain)) return plain.value();
    DecimalParts parts;
    if (!splitDecimal(trimmed, parts)) throwInvalidFloat(text);
    const double zero = parts.negative ? -0.0 : 0.0;
    long magnitude = 0;
    if (!leadingMagnitude(parts, magnitude)) return zero;
    if (magnitude > kOverflowMagnitude) throw MarkovError("Floating point overflow");
    if (magnitude < kUnderflowMagnitude) return zero;

    if (trimmed.front() == '+') trimmed.remove_prefix(1);
    double value = 0.0;
    const auto result = std::from_chars(trimmed.data(), trimmed.data() + trimmed.size(), value);
    if (result.ec == std::errc::result_out_of_range) {
        if (magnitude <= 0) return zero;
        if (!atMostPrintedMaximum(parts, magnitude)) throw MarkovError("Floating point overflow");
        const double largest = std::numeric_limits<double>::max();
        return parts.negative ? -largest : largest;
    }
    if (result.ec != std::errc() || result.ptr != trimmed.data() + trimmed.size()) {
        throwInvalidFloat(text);
    }
    return value;
}

std::int32_t parseInteger(std::string_view text) {
    std::size_t i = 0;
    const std::size_t n = text.size();
    while (i < n && (text[i] == ' ' || text[i] == '\t'))
        ++i;
    bool negative = false;
    if (i < n && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    int base = 10;
    if (i < n && (text[i] == '$' || text[i] == 'x' || text[i] == 'X')) {
        base = 16;
        ++i;
    } else if (i + 1 < n && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
        base = 16;
        i += 2;
    } else if (i < n && text[i] == '%') {
        base = 2;
        ++i;
    } else if (i < n && text[i] == '&') {
        base = 8;
        ++i;
    }
    std::uint32_t magnitude = 0;
    const char* end = text.data() + n;
    const auto result = std::from_chars(text.data() + i, end, magnitude, base);
    if (result.ec != std::errc() || result.ptr != end) throwInvalidInteger(text);
    if (base == 10) {
        const std::uint32_t limit = negative ? 2147483648u : 2147483647u;
        if (magnitude > limit) throwInvalidInteger(text);
    }
    return static_cast<std::int32_t>(negative ? 0u - magnitude : magnitude);
}

namespace detail {

std::size_t printCents(char* out, double x, char separator) {
    // Below 10^13 a value of whole cents has at most 15 significant digits and 16 characters unsigned.
    constexpr double kLimit = 1e13;
    if (!(std::fabs(x) < kLimit)) return 0;
    const double cents = std::nearbyint(x * 100.0);
    if (cents / 100.0 != x) return 0;
    if (cents == 0.0) return copyText(out, "0");
    char* p = out;
    if (cents < 0) *p++ = '-';
    const auto all = static_cast<std::uint64_t>(std::fabs(cents));
    p = std::to_chars(p, out + kMaxNumberTextLength, all / 100).ptr;
    const auto fraction = static_cast<unsigned>(all % 100);
    if (fraction != 0) {
        *p++ = separator;
        *p++ = static_cast<char>('0' + fraction / 10);
        if (fraction % 10 != 0) *p++ = static_cast<char>('0' + fraction % 10);
    }
    return static_cast<std::size_t>(p - out);
}

std::size_t printNumberInFull(char* out, double x, char separator) {
    if (std::isnan(x)) return copyText(out, "NaN");
    if (std::isinf(x)) return copyText(out, x < 0 ? "-Inf" : "Inf");
    if (x == 0.0) return copyText(out, "0");

    char* p = out;
    const bool negative = x < 0;
    if (negative) *p++ = '-';
    const double magnitude = std::fabs(x);
    if (magnitude >= 0.00001 && magnitude < 0.1) {
        return static_cast<std::size_t>(writeSmallFixedForm(p, magnitude, separator) - out);
    }
    SignificantDigits value;
    roundToSignificant(magnitude, value);
    const int integerCharacters = (value.exponent >= 0 ? value.exponent + 1 : 1) + (negative ? 1 : 0);
    if (magnitude < 0.00001 || integerCharacters > kFixedIntegerLimit) {
        p = writeExponentForm(p, value, separator);
    } else {
        p = writeFixedForm(p, value, separator);
    }
    return static_cast<std::size_t>(p - out);
}

}  // namespace detail

std::size_t printNumberTo(char* out, double x, char separator) {
    // The running sums of a walk with the usual bounds are whole cents nearly always.
    if (const std::size_t length = detail::printCents(out, x, separator); length != 0) return length;
    return detail::printNumberInFull(out, x, separator);
}

std::string printNumber(double x, char separator) {
    char buffer[kMaxNumberTextLength];
    return std::string(buffer, printNumberTo(buffer, x, separator));
}

}  // namespace markov
