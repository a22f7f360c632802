// Any bytes as a table for simulate: a table that prints back to itself and a short walk on it, or a
// failure at a line of the table.
#include <cstdint>
#include <string>

#include "batch/table_text.h"
#include "fuzz/fuzz_check.h"
#include "model/classification.h"
#include "model/file_text.h"
#include "model/markov_error.h"
#include "model/memory_stores.h"
#include "model/random_draws.h"
#include "model/trajectory_walk.h"

using markov::fuzz::check;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text =
        markov::decodeFileText(std::string_view(reinterpret_cast<const char*>(data), size));
    markov::MemoryGrid table;
    try {
        table = markov::batch::readTable(text);
    } catch (const markov::MarkovError& error) {
        check(error.kind() == markov::FailureKind::AtLine);
        check(error.line() >= 1 && error.line() <= 11);
        return 0;
    }
    const std::string written = markov::batch::tableText(table);
    check(markov::batch::tableText(markov::batch::readTable(written)) == written);

    markov::RandomDraws draws(static_cast<std::uint32_t>(size));
    markov::TrajectoryWalk walk(table, '.', markov::increments(markov::kDefaultBounds));
    try {
        for (int step = 0; step < 20; ++step)
            walk.next(draws);
    } catch (const markov::MarkovError& error) {
        check(error.kind() == markov::FailureKind::Other);
        check(walk.currentRow() >= 1 && walk.currentRow() <= 9);
    }
    return 0;
}
