#pragma once
// A program that a test starts with an argument vector, its standard output
// and error going to files; killed if still running when the test lets go
// of it. Programs of this build start through the tests' emulator.
#include "../TestEmulator.h"

#include <chrono>
#include <csignal>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#else
#include <cerrno>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;
#endif

namespace test_support {

struct RunResult {
    int code = -1; // exit code, or -signal
    std::string out;
    std::string err;
};

#ifdef _WIN32

// Windows: CreateProcess with a command line quoted so that the program's
// C runtime splits it back into exactly these arguments; standard output and
// error go to the files through inherited handles. A program of this build
// runs directly (the test itself runs under the emulator already).
class SpawnedProcess {
public:
    SpawnedProcess(const std::string& program, const std::vector<std::string>& args, const std::string& outputBase,
                   bool searchPath = false)
        : m_outPath(outputBase + ".out"), m_errPath(outputBase + ".err") {
        std::wstring commandLine = Quote(Widen(program));
        for (const std::string& arg : args)
            commandLine += L" " + Quote(Widen(arg));
        SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
        HANDLE input = CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, OPEN_EXISTING, 0,
                                   nullptr);
        HANDLE out = CreateFileW(Widen(m_outPath).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                                 CREATE_ALWAYS, 0, nullptr);
        HANDLE err = CreateFileW(Widen(m_errPath).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                                 CREATE_ALWAYS, 0, nullptr);
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdInput = input;
        startup.hStdOutput = out;
        startup.hStdError = err;
        PROCESS_INFORMATION info{};
        const std::wstring application = Widen(program);
        // A new process group, so that Signal(SIGINT) can send it Ctrl+Break.
        if (CreateProcessW(searchPath ? nullptr : application.c_str(), commandLine.data(), nullptr, nullptr, TRUE,
                           CREATE_NEW_PROCESS_GROUP, nullptr, nullptr, &startup, &info)) {
            CloseHandle(info.hThread);
            m_process = info.hProcess;
            m_pid = info.dwProcessId;
        }
        for (HANDLE h : {input, out, err}) {
            if (h != INVALID_HANDLE_VALUE)
                CloseHandle(h);
        }
    }
    ~SpawnedProcess() {
        if (m_process != nullptr) {
            TerminateProcess(m_process, 137);
            WaitForSingleObject(m_process, 60000);
            CloseHandle(m_process);
        }
    }
    SpawnedProcess(const SpawnedProcess&) = delete;
    SpawnedProcess& operator=(const SpawnedProcess&) = delete;

    bool Started() const { return m_process != nullptr || m_done; }
    // SIGINT becomes Ctrl+Break (the console stop request), anything else
    // ends the process.
    void Signal(int signal) const {
        if (m_process == nullptr)
            return;
        if (signal == SIGINT)
            GenerateConsoleCtrlEvent(CTRL_BREAK_EVENT, m_pid);
        else
            TerminateProcess(m_process, 128 + static_cast<UINT>(signal));
    }
    std::string Err() const { return Lines(ReadAll(m_errPath)); }

    // The exit code; output and error with "\r\n" read as "\n".
    std::optional<RunResult> Wait(std::chrono::milliseconds timeout = std::chrono::seconds(60)) {
        if (m_process == nullptr)
            return m_done ? std::optional<RunResult>(m_result) : std::nullopt;
        if (WaitForSingleObject(m_process, static_cast<DWORD>(timeout.count())) != WAIT_OBJECT_0)
            return std::nullopt;
        DWORD code = 0;
        GetExitCodeProcess(m_process, &code);
        CloseHandle(m_process);
        m_process = nullptr;
        m_done = true;
        m_result.code = static_cast<int>(code);
        m_result.out = Lines(ReadAll(m_outPath));
        m_result.err = Lines(ReadAll(m_errPath));
        return m_result;
    }

private:
    // The programs write text with Windows line ends; the tests compare "\n".
    static std::string Lines(std::string text) {
        std::string::size_type at = 0;
        while ((at = text.find("\r\n", at)) != std::string::npos)
            text.erase(at, 1);
        return text;
    }
    static std::wstring Widen(const std::string& text) {
        if (text.empty())
            return {};
        const int n = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
        std::wstring wide(static_cast<std::size_t>(n), L'\0');
        MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), n);
        return wide;
    }
    // One argument as the C runtime reads it back: quoted when it has a
    // space, a tab or a quote (or is empty); backslashes doubled before a
    // quote.
    static std::wstring Quote(const std::wstring& arg) {
        if (!arg.empty() && arg.find_first_of(L" \t\n\v\"") == std::wstring::npos)
            return arg;
        std::wstring quoted = L"\"";
        std::size_t backslashes = 0;
        for (const wchar_t c : arg) {
            if (c == L'\\') {
                ++backslashes;
                continue;
            }
            quoted.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
            backslashes = 0;
            quoted += c;
        }
        quoted.append(backslashes * 2, L'\\');
        quoted += L'"';
        return quoted;
    }
    static std::string ReadAll(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }

    std::string m_outPath;
    std::string m_errPath;
    HANDLE m_process = nullptr;
    DWORD m_pid = 0;
    bool m_done = false;
    RunResult m_result;
};

#else

class SpawnedProcess {
public:
    // searchPath: program is a command found along PATH (not of this build).
    SpawnedProcess(const std::string& program, const std::vector<std::string>& args, const std::string& outputBase,
                   bool searchPath = false)
        : m_outPath(outputBase + ".out"), m_errPath(outputBase + ".err") {
        std::vector<std::string> words = searchPath ? std::vector<std::string>{} : TestEmulatorPrefix();
        words.push_back(program);
        words.insert(words.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (std::string& word : words)
            argv.push_back(word.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 1, m_outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_addopen(&actions, 2, m_errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int error = searchPath ? posix_spawnp(&m_pid, argv[0], &actions, nullptr, argv.data(), environ)
                                     : posix_spawn(&m_pid, argv[0], &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        if (error != 0)
            m_pid = -1;
    }
    ~SpawnedProcess() {
        if (m_pid > 0) {
            kill(m_pid, SIGKILL);
            Wait();
        }
    }
    SpawnedProcess(const SpawnedProcess&) = delete;
    SpawnedProcess& operator=(const SpawnedProcess&) = delete;

    bool Started() const { return m_pid > 0 || m_done; }
    void Signal(int signal) const {
        if (m_pid > 0)
            kill(m_pid, signal);
    }
    // What the program wrote to standard error so far.
    std::string Err() const { return ReadAll(m_errPath); }

    // Waits for the end, up to timeout; nullopt while it still runs (or
    // when it never started).
    std::optional<RunResult> Wait(std::chrono::milliseconds timeout = std::chrono::seconds(60)) {
        if (m_pid <= 0)
            return m_done ? std::optional<RunResult>(m_result) : std::nullopt;
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        int status = 0;
        for (;;) {
            const pid_t done = waitpid(m_pid, &status, WNOHANG);
            if (done == m_pid)
                break;
            if (done < 0 && errno != EINTR)
                return std::nullopt;
            if (std::chrono::steady_clock::now() >= deadline)
                return std::nullopt;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        m_pid = -1;
        m_done = true;
        m_result.code = WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
        m_result.out = ReadAll(m_outPath);
        m_result.err = ReadAll(m_errPath);
        return m_result;
    }

private:
    static std::string ReadAll(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }

    std::string m_outPath;
    std::string m_errPath;
    pid_t m_pid = -1;
    bool m_done = false;
    RunResult m_result;
};

#endif

} // namespace test_support
