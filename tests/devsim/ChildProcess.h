#pragma once
// A forked child running a function, for tests that need several processes.
// Fork only while the test process has no other threads.
//
// Windows has no fork: tests that use these have a twin body there that
// starts the test program itself in a role (ChildRole.h), or begin with
// SKIP_WITHOUT_FORK() and keep the rest of their body out of the Windows
// build.
#include <functional>

#ifdef _WIN32

#define SKIP_WITHOUT_FORK() GTEST_SKIP() << "runs a function in a forked child process; Windows has no fork"
#include "ChildRole.h"

#else

#include <cerrno>
#include <csignal>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#define SKIP_WITHOUT_FORK() static_cast<void>(0)

class ChildProcess {
public:
    // The child runs body and exits with its result, never returning into
    // the test framework.
    explicit ChildProcess(const std::function<int()>& body) {
        m_pid = fork();
        if (m_pid == 0) {
            int code = 99;
            try {
                code = body();
            } catch (...) {
            }
            _exit(code);
        }
    }
    ~ChildProcess() {
        if (m_pid > 0) {
            kill(m_pid, SIGKILL);
            Wait();
        }
    }
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    bool Started() const { return m_pid > 0; }
    pid_t Pid() const { return m_pid; }
    // The exit code, or -signal when it was killed.
    int Wait() {
        if (m_pid <= 0)
            return m_status;
        int status = 0;
        while (waitpid(m_pid, &status, 0) < 0 && errno == EINTR) {
        }
        m_pid = -1;
        m_status = WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
        return m_status;
    }
    void Kill() { kill(m_pid, SIGKILL); }

private:
    pid_t m_pid = -1;
    int m_status = -1;
};

// One-byte signals between processes.
class Pipe {
public:
    Pipe() {
        if (pipe(m_fds) != 0)
            m_fds[0] = m_fds[1] = -1;
    }
    ~Pipe() {
        for (int fd : m_fds) {
            if (fd >= 0)
                close(fd);
        }
    }
    Pipe(const Pipe&) = delete;
    Pipe& operator=(const Pipe&) = delete;

    void Send(char c = 1) const {
        while (write(m_fds[1], &c, 1) < 0 && errno == EINTR) {
        }
    }
    // False at end of file (every writer closed or died).
    bool Receive(char* c = nullptr) const {
        char byte = 0;
        ssize_t n;
        while ((n = read(m_fds[0], &byte, 1)) < 0 && errno == EINTR) {
        }
        if (c != nullptr)
            *c = byte;
        return n == 1;
    }
    // Closes the ends this process does not use.
    void KeepReadEnd() { CloseEnd(1); }
    void KeepWriteEnd() { CloseEnd(0); }

private:
    void CloseEnd(int i) {
        if (m_fds[i] >= 0)
            close(m_fds[i]);
        m_fds[i] = -1;
    }
    int m_fds[2];
};

#endif
