#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#ifndef _WIN32
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#endif

#include "tests/batch/process_start.h"

namespace markov::testing {

// A folder of its own under the temporary folder, removed with everything in it.
class TempDir {
  public:
    // A new name each time: creating a folder that exists fails, so no two tests share one.
    TempDir() {
        std::random_device random;
        for (int attempt = 0; attempt < 100; ++attempt) {
            path_ =
                std::filesystem::temp_directory_path() / ("markov-batch-test-" + std::to_string(random()));
            if (std::filesystem::create_directory(path_)) return;
        }
        throw std::runtime_error("cannot make a temporary folder");
    }
    ~TempDir() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    // Writes `bytes` into the file `name` here and returns its path.
    std::string write(const std::string& name, const std::string& bytes) const {
        const std::filesystem::path file = path_ / name;
        std::ofstream(file, std::ios::binary) << bytes;
        return file.string();
    }

  private:
    std::filesystem::path path_;
};

inline std::string readFile(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// The counts text of `estimate --counts` in version 2's form: its heading, the ends' two lines, and its
// first 97 lines, for the checks both versions make.
inline std::string countsVersion2(const std::string& text) {
    std::string result;
    std::size_t start = 0;
    for (int line = 1; line <= 97 && start < text.size(); ++line) {
        const std::size_t end = text.find('\n', start);
        std::string row = text.substr(start, end - start);
        start = end + 1;
        if (line == 1) row = "markov-batch counts 2";
        // "first A B C D" keeps A B, "last A B C D" keeps C D.
        if (line == 3) row = row.substr(0, row.find('\t', row.find('\t', 6) + 1));
        if (line == 4) row = "last" + row.substr(row.find('\t', row.find('\t', 5) + 1));
        result += row + "\n";
    }
    return result;
}

struct RunResult {
    int status = -1;  // exit status, or -1 if the program did not exit normally (Linux)
    std::string out;
    std::string err;
};

// Runs `program` with `arguments`, `input` as its standard input, and returns what it wrote and its exit
// status. Files stand in for pipes, so no output size can block either side. Runs in `workingDirectory`
// when one is given, and writes standard output to `outputPath` when one is given (then `out` stays
// empty).
inline RunResult runProgram(const std::string& program, const std::vector<std::string>& arguments,
                            const std::string& input = {}, const std::string& workingDirectory = {},
                            const std::string& outputPath = {}) {
    const TempDir dir;
    const std::string in = dir.write("stdin", input);
    const std::string out = (dir.path() / "stdout").string();
    const std::string err = (dir.path() / "stderr").string();

    const std::string& stdoutPath = outputPath.empty() ? out : outputPath;
    RunResult result;
    result.status = startAndWait(program, arguments, in, stdoutPath, err, workingDirectory);
    if (outputPath.empty()) result.out = readFile(out);
    result.err = readFile(err);
    return result;
}

// markov-batch run the same way.
inline RunResult runBatch(const std::vector<std::string>& arguments, const std::string& input = {},
                          const std::string& workingDirectory = {}, const std::string& outputPath = {}) {
    return runProgram(MARKOV_BATCH_EXE, arguments, input, workingDirectory, outputPath);
}

#ifndef _WIN32

// markov-batch started and left running, its standard streams on files, so that a test can signal it
// while it works. Killed when the object goes without a stop.
class RunningBatch {
  public:
    RunningBatch(const std::vector<std::string>& arguments, const std::string& in, const std::string& out,
                 const std::string& err) {
        // A runner started in the background ignores SIGINT, and its children would inherit that.
        posix_spawnattr_t attributes;
        posix_spawnattr_init(&attributes);
        sigset_t defaults;
        sigemptyset(&defaults);
        sigaddset(&defaults, SIGINT);
        sigaddset(&defaults, SIGTERM);
        posix_spawnattr_setsigdefault(&attributes, &defaults);
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
        try {
            pid_ = startWithFiles(MARKOV_BATCH_EXE, arguments, in, out, err, "", &attributes);
        } catch (...) {
            posix_spawnattr_destroy(&attributes);
            throw;
        }
        posix_spawnattr_destroy(&attributes);
    }
    ~RunningBatch() {
        if (pid_ > 0) stop(SIGKILL);
    }
    RunningBatch(const RunningBatch&) = delete;
    RunningBatch& operator=(const RunningBatch&) = delete;

    // Sends `signal` and waits for the end: the signal that ended the program, or -1 for a normal exit.
    int stop(int signal) {
        ::kill(pid_, signal);
        int wait = 0;
        while (::waitpid(pid_, &wait, 0) < 0) {
        }
        pid_ = 0;
        return WIFSIGNALED(wait) ? WTERMSIG(wait) : -1;
    }

  private:
    pid_t pid_ = 0;
};

#endif

// What every message on standard error starts with.
inline const std::string kPrefix = "markov-batch: ";

// One run of the program, fed through standard input, with everything it must give: its output, its
// message without the prefix (empty for none) and its exit status.
struct ExactRun {
    const char* name;
    std::vector<std::string> arguments;
    std::string input;
    std::string out;
    std::string err;
    int status;
};

inline void PrintTo(const ExactRun& c, std::ostream* os) {
    *os << c.name;
}

inline void expectExactRun(const ExactRun& c) {
    const RunResult result = runBatch(c.arguments, c.input);
    EXPECT_EQ(result.out, c.out);
    EXPECT_EQ(result.err, c.err.empty() ? "" : kPrefix + c.err);
    EXPECT_EQ(result.status, c.status);
}

}  // namespace markov::testing
