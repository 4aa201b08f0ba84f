#pragma once
// A program of this build the driver tests start (asiohost, kestrel-sim): the
// shared process helper behind a header of its own, so that the tests'
// COM declarations never meet the system headers it needs on Windows.
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace auralis_test {

struct ProgramResult {
    int code = -1; // exit code, or -signal
    std::string out;
    std::string err;
};

class ProgramProcess {
public:
    ProgramProcess(const std::string& program, const std::vector<std::string>& args,
                   const std::string& outputBase);
    ~ProgramProcess();
    ProgramProcess(const ProgramProcess&) = delete;
    ProgramProcess& operator=(const ProgramProcess&) = delete;

    bool Started() const;
    // SIGINT: the console stop request; other signals end the program.
    void Signal(int signal) const;
    std::string Err() const;
    // nullopt while it still runs after timeout (or when it never started).
    std::optional<ProgramResult> Wait(std::chrono::milliseconds timeout = std::chrono::seconds(60));

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

// Runs a program to its end.
ProgramResult RunProgram(const std::string& program, const std::vector<std::string>& args,
                         const std::string& outputBase);

} // namespace auralis_test
