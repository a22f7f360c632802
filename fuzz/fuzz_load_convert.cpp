// Any file bytes through decoding, line splitting, conversion, estimation and a short simulation on
// in-memory stores: a result or our failure, and the stores keep their invariants.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "model/file_text.h"
#include "model/markov_error.h"
#include "model/markov_model.h"
#include "model/memory_stores.h"

namespace {

void check(bool condition) {
    if (!condition) std::abort();
}

// Walks one sequence at a time: the lead byte gives the length, and each byte after it must be
// 10xxxxxx. Empty text passes.
bool validUtf8(const std::string& s) {
    std::size_t i = 0;
    while (i < s.size()) {
        const auto c = static_cast<unsigned char>(s[i]);
        const std::size_t length = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
        // Refuses stray continuation bytes, C0 and C1, which could only spell ASCII in two bytes,
        // and leads past U+10FFFF.
        if (c >= 0x80 && (c < 0xC2 || c > 0xF4)) return false;
        // A sequence cut off by the end fails here, before the loop below could index past it.
        if (i + length > s.size()) return false;
        for (std::size_t k = 1; k < length; ++k) {
            if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
        }
        i += length;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    const std::string text = markov::decodeFileText(bytes);
    check(validUtf8(text));
    check(text.find('\r') == std::string::npos);

    markov::MemoryStores stores;
    stores.Memo1 = markov::MemoryLines(text);
    const markov::MemoryLines& observations = stores.Memo1;
    const markov::MemoryLines& output = stores.Memo2;
    markov::MarkovModel model;
    model.bindStores(stores.view());
    // Seeded from the input's size, so the same input replays the same draws.
    model.seedRandom(static_cast<std::uint32_t>(size));

    std::size_t converted = 0;
    try {
        model.KonwertujDane();
        converted = observations.count();
    } catch (const markov::MarkovError&) {
        // Output keeps one line ahead of the symbols: 3 lines after a failure mean 2 converted. An
        // empty output would wrap round and fail the bound on observations below.
        converted = output.count() - 1;
    }
    check(output.count() == converted + 1);
    check(converted <= observations.count());
    try {
        model.EstymujPrawdopodobienstwa();
        model.LiczbaObserwacji = 50;
        model.WyznaczTrajektorie();
        check(output.count() == 50);
        // One more than the listed points, for the start at index 0.
        check(model.Trajektoria.size() == 51);
    } catch (const markov::MarkovError&) {
    }
    return 0;
}
