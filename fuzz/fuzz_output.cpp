// Any bytes written through Output in any mix of copies, direct fills and texts larger than its buffer:
// the descriptor gets exactly those bytes in order; one that refuses bytes fails the flush. A result file
// written through OutputFile holds them once committed, and what it held before when not; a commit that
// cannot rename and a file that cannot be created fail with the reason and leave no temporary file.
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "batch/output.h"
#include "fuzz/fuzz_check.h"
#include "fuzz/memory_file.h"
#include "model/markov_error.h"

using markov::fuzz::check;

namespace {

namespace fs = std::filesystem;

// One scratch folder for the process, emptied before each input, in the working folder: the scripts run
// the fuzzers in a scratch folder of their own that they remove, which a fuzzer stopped by time cannot.
const fs::path& scratch() {
    static const fs::path folder = [] {
        fs::path made = fs::current_path() / ("fuzz_output." + std::to_string(getpid()));
        fs::create_directories(made);
        return made;
    }();
    return folder;
}

std::vector<std::string> namesIn(const fs::path& folder) {
    std::vector<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    return names;
}

std::string contentOf(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Writes the pieces of `bytes` (cut at each 0xFF) as a command does: copied, filled in place, or, for a
// piece marked so, made larger than the buffer; returns what was written.
std::string writePieces(std::string_view bytes, markov::batch::Output& out) {
    std::string written;
    std::size_t k = 0;
    for (std::size_t begin = 0; begin <= bytes.size(); ++k) {
        const std::size_t end = std::min(bytes.find('\xFF', begin), bytes.size());
        std::string piece(bytes.substr(begin, end - begin));
        begin = end + 1;
        if (!piece.empty() && piece[0] == '+') {
            while (piece.size() <= markov::batch::Output::kCapacity)
                piece += piece + '+';
        }
        if (k % 2 == 0 || piece.size() > markov::batch::Output::kCapacity) {
            out.write(piece);
        } else {
            out.writeWith(piece.size(), [&](char* to) {
                std::memcpy(to, piece.data(), piece.size());
                return piece.size();
            });
        }
        written += piece;
    }
    return written;
}

std::string creationFailure(const std::string& name) {
    try {
        markov::batch::OutputFile file(name);
    } catch (const markov::MarkovError& error) {
        return error.message();
    }
    return {};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const fs::path& folder = scratch();
    for (const std::string& name : namesIn(folder))
        fs::remove_all(folder / name);

    std::string expected;
    {
        const markov::fuzz::MemoryFile file;
        markov::batch::Output out(file.descriptor());
        expected = writePieces(bytes, out);
        out.flush();
        out.flush();
        check(file.text() == expected);
    }

    // A descriptor open for reading only refuses every byte.
    const int readOnly = open("/dev/null", O_RDONLY | O_CLOEXEC);
    check(readOnly >= 0 && markov::batch::writeAll(readOnly, "") && !markov::batch::writeAll(readOnly, "x"));
    try {
        markov::batch::Output out(readOnly);
        out.write(bytes);
        out.write("x");
        out.flush();
        check(false);
    } catch (const markov::MarkovError& error) {
        check(error.message() == "Unable to write the output");
    }
    close(readOnly);

    const fs::path result = folder / "result";
    { std::ofstream(result, std::ios::binary) << "before"; }
    for (const bool commit : {false, true}) {
        markov::batch::OutputFile file(result.string());
        markov::batch::Output out(file.descriptor());
        writePieces(bytes, out);
        out.flush();
        check(namesIn(folder).size() == 2);
        if (commit) file.commit();
    }
    check(namesIn(folder) == std::vector<std::string>{"result"} && contentOf(result) == expected);

    // A folder that took the name meanwhile cannot be renamed over: the folder stays, the result goes.
    const fs::path taken = folder / "taken";
    {
        markov::batch::OutputFile file(taken.string());
        markov::batch::Output out(file.descriptor());
        writePieces(bytes, out);
        out.flush();
        fs::create_directories(taken / "inside");
        try {
            file.commit();
            check(false);
        } catch (const markov::MarkovError& error) {
            check(error.message().starts_with("Unable to replace file \"" + taken.string() + "\": "));
        }
        check(fs::is_directory(taken / "inside") && namesIn(folder).size() == 2);
    }
    check(namesIn(folder).size() == 2);

    const std::string prefix = "Unable to create file \"";
    check(creationFailure(taken.string()) == prefix + taken.string() + "\": it is a folder");
    const std::string missing = (folder / "missing" / "result").string();
    check(creationFailure(missing) ==
          prefix + missing + "\": the folder \"" + (folder / "missing").string() + "\" does not exist");
    const std::string underFile = (result / "result").string();
    check(creationFailure(underFile).starts_with(prefix + underFile + "\": "));
    check(namesIn(folder).size() == 2);
    return 0;
}
