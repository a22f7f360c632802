// Any doubles summed exactly: the sum of consecutive parts added is that of the whole in any grouping and
// order, one value sums to itself, two to their correctly rounded sum, a value and its negation to zero,
// a product to its rounded product, and the digits read back as the same sum. NaNs and infinities are
// left out, as the sum's contract says. And all of it digit for digit as the plain sum that adds each value
// straight into the digits: values, products of neighbours and squares, merged at the cut.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include "fuzz/fuzz_check.h"
#include "model/exact_sum.h"
#include "tests/model/plain_exact_sum.h"

using markov::fuzz::check;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    const std::size_t cut = data[0];
    std::vector<double> values((size - 1) / sizeof(double));
    if (!values.empty()) std::memcpy(values.data(), data + 1, values.size() * sizeof(double));

    markov::ExactSum whole;
    markov::ExactSum front;
    markov::ExactSum back;
    markov::ExactSum backwards;
    markov::ExactSum finite;
    for (std::size_t k = 0; k < values.size(); ++k) {
        whole.add(values[k]);
        (k < cut ? front : back).add(values[k]);
        backwards.add(values[values.size() - 1 - k]);
        if (std::isfinite(values[k])) finite.add(values[k]);
    }
    markov::ExactSum joined = back;
    joined.add(front);
    check(joined == whole && backwards == whole && finite == whole);
    check(markov::ExactSum::fromDigits(whole.digits()) == whole);

    markov::ExactSum fastFront;
    markov::ExactSum fastBack;
    markov::testing::PlainExactSum plainFront;
    markov::testing::PlainExactSum plainBack;
    for (std::size_t k = 0; k < values.size(); ++k) {
        const double x = values[k];
        const double y = values[(k + 1) % values.size()];
        markov::ExactSum& fast = k < cut ? fastFront : fastBack;
        markov::testing::PlainExactSum& plain = k < cut ? plainFront : plainBack;
        fast.add(x);
        plain.add(x);
        fast.addProduct(x, y);
        plain.addProduct(x, y);
        fast.addProduct(x, x);
        plain.addProduct(x, x);
        if (k == cut / 2) check(markov::testing::sameDigits(fast.digits(), plain.digits()));
    }
    check(markov::testing::sameDigits(fastBack.digits(), plainBack.digits()));
    fastFront.add(fastBack);
    plainFront.add(plainBack);
    check(markov::testing::sameDigits(fastFront.digits(), plainFront.digits()));
    const double total = whole.value();
    check(!std::isnan(total));
    check(markov::ExactSum::fromDigits(whole.digits()).value() == total);

    // Each value, its negation and the pair of the first two against the floating-point operations, which
    // round correctly.
    for (const double x : values) {
        if (!std::isfinite(x)) continue;
        markov::ExactSum one;
        one.add(x);
        check(one.value() == x);
        one.add(-x);
        check(one.value() == 0.0 && one == markov::ExactSum());
    }
    if (values.size() >= 2 && std::isfinite(values[0]) && std::isfinite(values[1])) {
        const double a = values[0];
        const double b = values[1];
        markov::ExactSum pair;
        pair.add(a);
        pair.add(b);
        check(pair.value() == a + b);
        // Above the subnormals the product's error is exact, so the sum rounds to the rounded product.
        const double product = a * b;
        if (std::isfinite(product) && std::fabs(product) >= 0x1p-900) {
            markov::ExactSum times;
            times.addProduct(a, b);
            check(times.value() == product);
        }
    }
    return 0;
}
