#pragma once

// Starting a program with its standard streams on files and waiting for it: the one part of the
// command-line tests that differs between the systems.
#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <stdexcept>
#include <string>
#include <vector>

#ifndef _WIN32
extern char** environ;
#endif

namespace markov::testing {

// A device whose every write fails for lack of space, or "" where the system has none (Windows).
inline std::string fullDevice() {
#ifdef _WIN32
    return {};
#else
    return "/dev/full";
#endif
}

// The POSIX shell, or "" where the system has none (Windows).
inline std::string posixShell() {
#ifdef _WIN32
    return {};
#else
    return "/bin/sh";
#endif
}

#ifdef _WIN32

inline std::wstring wideOf(const std::string& utf8) {
    if (utf8.empty()) return {};
    const int size =
        ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(size), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(), size);
    return wide;
}

// One argument as the C runtime's start-up splits a command line back into argv: quotes around it when
// it is empty or holds a space, tab or quote; a quote and the backslashes before a quote escaped.
inline std::wstring quotedArgument(const std::wstring& argument) {
    if (!argument.empty() && argument.find_first_of(L" \t\n\v\"") == std::wstring::npos) return argument;
    std::wstring quoted = L"\"";
    std::size_t backslashes = 0;
    for (const wchar_t c : argument) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        quoted.append(c == L'"' ? 2 * backslashes + 1 : backslashes, L'\\');
        backslashes = 0;
        quoted.push_back(c);
    }
    quoted.append(2 * backslashes, L'\\');
    quoted.push_back(L'"');
    return quoted;
}

// A handle the child inherits: the file opened for reading, or made empty for writing.
inline HANDLE inheritedFile(const std::string& path, bool write) {
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    const HANDLE handle = ::CreateFileW(
        wideOf(path).c_str(), write ? GENERIC_WRITE : GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
        &inherit, write ? CREATE_ALWAYS : OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) throw std::runtime_error("cannot open " + path);
    return handle;
}

// Runs `program` with `arguments` (UTF-8), standard input from `in`, output and error to the files
// `out` and `err`, in `workingDirectory` unless it is empty; returns its exit status.
inline int startAndWait(const std::string& program, const std::vector<std::string>& arguments,
                        const std::string& in, const std::string& out, const std::string& err,
                        const std::string& workingDirectory) {
    std::wstring commandLine = quotedArgument(wideOf(program));
    for (const std::string& argument : arguments)
        commandLine += L" " + quotedArgument(wideOf(argument));
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = inheritedFile(in, false);
    startup.hStdOutput = inheritedFile(out, true);
    startup.hStdError = inheritedFile(err, true);
    PROCESS_INFORMATION child{};
    const std::wstring directory = wideOf(workingDirectory);
    // Under wine a start now and then fails for a moment while its server is busy (seen once among some
    // thousand starts): tried again a few times before the test fails with the system's error code.
    BOOL started = FALSE;
    DWORD error = 0;
    for (int attempt = 0; attempt < 5 && !started; ++attempt) {
        if (attempt > 0) ::Sleep(static_cast<DWORD>(200 * attempt));
        started =
            ::CreateProcessW(wideOf(program).c_str(), commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr,
                             directory.empty() ? nullptr : directory.c_str(), &startup, &child);
        if (!started) error = ::GetLastError();
    }
    for (const HANDLE handle : {startup.hStdInput, startup.hStdOutput, startup.hStdError})
        ::CloseHandle(handle);
    if (!started)
        throw std::runtime_error("cannot start " + program + " (error " + std::to_string(error) + ")");
    ::WaitForSingleObject(child.hProcess, INFINITE);
    DWORD status = 0;
    ::GetExitCodeProcess(child.hProcess, &status);
    ::CloseHandle(child.hProcess);
    ::CloseHandle(child.hThread);
    return static_cast<int>(status);
}

#else

// Starts `program` with `arguments`, its standard streams on the files named (output and errors made
// anew), in `workingDirectory` unless empty, with `attributes` unless null; returns its pid.
inline pid_t startWithFiles(const std::string& program, const std::vector<std::string>& arguments,
                            const std::string& in, const std::string& out, const std::string& err,
                            const std::string& workingDirectory, const posix_spawnattr_t* attributes) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, in.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    if (!workingDirectory.empty()) posix_spawn_file_actions_addchdir_np(&actions, workingDirectory.c_str());
    std::vector<std::string> words{program};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);

    pid_t child = 0;
    const int spawned = posix_spawn(&child, program.c_str(), &actions, attributes, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) throw std::runtime_error("cannot start " + program);
    return child;
}

inline int startAndWait(const std::string& program, const std::vector<std::string>& arguments,
                        const std::string& in, const std::string& out, const std::string& err,
                        const std::string& workingDirectory) {
    const pid_t child = startWithFiles(program, arguments, in, out, err, workingDirectory, nullptr);
    int wait = 0;
    while (::waitpid(child, &wait, 0) < 0) {
    }
    // -1 for a program that did not exit normally.
    return WIFEXITED(wait) ? WEXITSTATUS(wait) : -1;
}

#endif

}  // namespace markov::testing
