/*
 * Starts Xvfb with a pipe's write end on descriptor 3 and reads the display number it writes
 * there, waiting up to 15 seconds for a full line. After construction either Display() holds ":N"
 * and Running() is true, or Problem() says why not. Stop, run on failure and on destruction, sends
 * SIGTERM, kills after 5 seconds and clears the display. Run finds the tool along PATH, starts it
 * with only DISPLAY and PATH in its environment, collects its standard output through a pipe until
 * end of file or the limit, then reaps it with WaitChild.
 */
#pragma once
// A private X server (Xvfb) for window tests: started on a display number
// it picks itself (-displayfd), ended when the object goes. Tests skip when
// Xvfb is not installed. Also runs X tools (xdotool, xwininfo, import) with
// an argument vector against that display, each with a time limit.
#include <cerrno>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <optional>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

// posix_spawn hands this to Xvfb, so the server starts with the test's own environment.
extern char** environ;

namespace test_support {

// The full path of a program found along PATH; empty when missing.
inline std::string FindProgram(const std::string& name) {
    const char* path = std::getenv("PATH");
    // With PATH unset, only these two folders are searched.
    std::string list = path != nullptr ? path : "/usr/bin:/bin";
    std::size_t start = 0;
    // `<=` lets the entry after the final colon be tried too; empty entries are skipped, so
    // "/a::/b" tries only "/a/name" and then "/b/name".
    while (start <= list.size()) {
        const std::size_t end = std::min(list.find(':', start), list.size());
        const std::string candidate = list.substr(start, end - start) + "/" + name;
        if (end > start && access(candidate.c_str(), X_OK) == 0)
            return candidate;
        start = end + 1;
    }
    return std::string();
}

// Waits for a child with a time limit; kills it at the limit. Returns the
// exit code, or -signal.
inline int WaitChild(pid_t pid, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    int status = 0;
    for (;;) {
        const pid_t done = waitpid(pid, &status, WNOHANG);
        if (done == pid)
            break;
        // EINTR retries; any other error, such as no such child, gives -1 at once.
        if (done < 0 && errno != EINTR)
            return -1;
        // At the limit the child is killed and reaped with a blocking wait, so no zombie remains,
        // and the result is -SIGKILL whatever the child would have returned.
        if (std::chrono::steady_clock::now() >= deadline) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            return -SIGKILL;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
}

struct ToolResult {
    int code = -1;
    std::string out;
};

class XvfbServer {
public:
    XvfbServer(int width = 1024, int height = 768) {
        const std::string xvfb = FindProgram("Xvfb");
        if (xvfb.empty()) {
            m_problem = "Xvfb is not installed (Debian package xvfb)";
            return;
        }
        int fds[2];
        // Close-on-exec keeps both ends out of Xvfb except the copy made on descriptor 3, which
        // dup2 leaves open across exec.
        if (pipe2(fds, O_CLOEXEC) != 0) {
            m_problem = "no pipe";
            return;
        }
        const std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
        // "-displayfd 3" matches the dup2 below; "-nolisten tcp" keeps the server to local
        // connections.
        std::vector<std::string> words{xvfb, "-displayfd", "3", "-screen", "0", screen, "-nolisten", "tcp",
                                       // no reset when the last client leaves (it would
                                       // move the pointer back to the centre)
                                       "-noreset"};
        std::vector<char*> argv;
        for (auto& word : words)
            argv.push_back(word.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[1], 3);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        const int error = posix_spawn(&m_pid, argv[0], &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        // The parent must drop its write end, or read would never see end of file if Xvfb exits
        // early.
        close(fds[1]);
        if (error != 0) {
            m_pid = -1;
            close(fds[0]);
            m_problem = "Xvfb did not start";
            return;
        }
        // The server writes its display number once it accepts clients.
        std::string number;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
        while (std::chrono::steady_clock::now() < deadline && number.find('\n') == std::string::npos) {
            pollfd entry{fds[0], POLLIN, 0};
            if (poll(&entry, 1, 100) <= 0)
                continue;
            char buffer[32];
            const ssize_t n = read(fds[0], buffer, sizeof buffer);
            // End of file or an error means Xvfb closed the pipe without a full line, so waiting
            // longer cannot help.
            if (n <= 0)
                break;
            number.append(buffer, static_cast<std::size_t>(n));
        }
        close(fds[0]);
        if (number.find('\n') == std::string::npos) {
            m_problem = "Xvfb gave no display number";
            Stop();
            return;
        }
        // For example "99\n" gives ":99"; anything after the first newline is ignored.
        m_display = ":" + number.substr(0, number.find('\n'));
    }
    ~XvfbServer() { Stop(); }
    XvfbServer(const XvfbServer&) = delete;
    XvfbServer& operator=(const XvfbServer&) = delete;

    bool Running() const { return !m_display.empty(); }
    const std::string& Problem() const { return m_problem; }
    const std::string& Display() const { return m_display; }

    // Runs an X tool on this display; its standard output is returned.
    ToolResult Run(const std::vector<std::string>& command,
                   std::chrono::milliseconds limit = std::chrono::seconds(10)) const {
        ToolResult result;
        // at() throws on an empty command; a tool not found along PATH leaves code -1 and no
        // output.
        const std::string program = FindProgram(command.at(0));
        if (program.empty())
            return result;
        int fds[2];
        if (pipe2(fds, O_CLOEXEC) != 0)
            return result;
        std::vector<std::string> words = command;
        words[0] = program;
        std::vector<char*> argv;
        for (auto& word : words)
            argv.push_back(word.data());
        argv.push_back(nullptr);
        // The tool sees nothing of the test's environment but these two variables.
        std::vector<std::string> env{"DISPLAY=" + m_display, "PATH=/usr/bin:/bin"};
        std::vector<char*> envp;
        for (auto& entry : env)
            envp.push_back(entry.data());
        envp.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        pid_t pid = -1;
        const int error = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
        posix_spawn_file_actions_destroy(&actions);
        // As in the constructor, the write end is closed here so the read loop ends when the tool
        // exits.
        close(fds[1]);
        if (error != 0) {
            close(fds[0]);
            return result;
        }
        const auto deadline = std::chrono::steady_clock::now() + limit;
        for (;;) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                                  deadline - std::chrono::steady_clock::now())
                                  .count();
            if (left <= 0)
                break;
            pollfd entry{fds[0], POLLIN, 0};
            // On timeout or interruption the loop recomputes what is left, so it ends once the
            // deadline passes.
            if (poll(&entry, 1, static_cast<int>(left)) <= 0)
                continue;
            char buffer[4096];
            const ssize_t n = read(fds[0], buffer, sizeof buffer);
            if (n <= 0)
                break;
            result.out.append(buffer, static_cast<std::size_t>(n));
        }
        close(fds[0]);
        // A tool still running after the limit gets two more seconds before WaitChild kills it and
        // reports -SIGKILL.
        result.code = WaitChild(pid, std::chrono::seconds(2));
        return result;
    }

private:
    void Stop() {
        if (m_pid > 0) {
            kill(m_pid, SIGTERM);
            // A server that ignores SIGTERM for 5 seconds is killed, and Problem() records that.
            if (WaitChild(m_pid, std::chrono::seconds(5)) == -SIGKILL)
                m_problem += " (killed)";
            m_pid = -1;
        }
        // Cleared in every case, so Running() is false after Stop even when Xvfb never started.
        m_display.clear();
    }

    pid_t m_pid = -1;
    std::string m_display;
    std::string m_problem;
};

} // namespace test_support
