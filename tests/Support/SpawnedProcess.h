#pragma once
// A program that a test starts with an argument vector, its standard output
// and error going to files; killed if still running when the test lets go
// of it. Programs of this build start through the tests' emulator.
#include "../TestEmulator.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <optional>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace test_support {

struct RunResult {
    int code = -1; // exit code, or -signal
    std::string out;
    std::string err;
};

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

} // namespace test_support
