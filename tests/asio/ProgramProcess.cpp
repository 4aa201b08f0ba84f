/*
 * Hides the shared process helper behind a private Impl so that this code's header pulls in none
 * of its headers. Each method forwards to that helper, and Wait turns its result into a
 * ProgramResult.
 */
#include "ProgramProcess.h"

#include "Support/SpawnedProcess.h"

namespace auralis_test {

struct ProgramProcess::Impl {
    test_support::SpawnedProcess process;
};

namespace {

ProgramResult Convert(const test_support::RunResult& result) {
    return {result.code, result.out, result.err};
}

} // namespace

ProgramProcess::ProgramProcess(const std::string& program, const std::vector<std::string>& args,
                               const std::string& outputBase)
    : m_impl(new Impl{test_support::SpawnedProcess(program, args, outputBase)}) {}

ProgramProcess::~ProgramProcess() = default;

bool ProgramProcess::Started() const {
    return m_impl->process.Started();
}

void ProgramProcess::Signal(int signal) const {
    m_impl->process.Signal(signal);
}

std::string ProgramProcess::Err() const {
    return m_impl->process.Err();
}

std::optional<ProgramResult> ProgramProcess::Wait(std::chrono::milliseconds timeout) {
    const auto result = m_impl->process.Wait(timeout);
    if (!result)
        return std::nullopt;
    return Convert(*result);
}

ProgramResult RunProgram(const std::string& program, const std::vector<std::string>& args,
                         const std::string& outputBase) {
    ProgramProcess process(program, args, outputBase);
    // Waits with the default timeout of 60 seconds. A run that never started or outlasts the wait
    // gives an empty ProgramResult with code -1.
    return process.Wait().value_or(ProgramResult{});
}

} // namespace auralis_test
