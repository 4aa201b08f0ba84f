#pragma once
// Windows twin of ChildProcess (which forks): the test program started again
// as a child that plays one role, a function registered by name, instead of
// running the tests. The role, the device and the names of two events travel
// in the environment: "ready" (the child tells the test it reached the point
// the test waits for) and "go" (the test lets the child on). The test
// program's RunChildRoleIfAsked, run at static initialisation after the roles
// are registered, ends the process with the role's result.
#ifdef _WIN32
#include <windows.h>

#include <atomic>
#include <cstdlib>
#include <map>
#include <string>

namespace child_role {

using Role = int (*)();

inline std::map<std::string, Role>& Roles() {
    static std::map<std::string, Role> roles;
    return roles;
}

struct Register {
    Register(const char* name, Role role) { Roles()[name] = role; }
};

inline std::string Variable(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

// In the child: the device's identifier (hexadecimal) and a number the test
// passed.
inline std::string Device() {
    return Variable("DEVSIM_TEST_DEVICE");
}
inline int Number() {
    return std::atoi(Variable("DEVSIM_TEST_NUMBER").c_str());
}
inline void SignalReady() {
    if (HANDLE event = OpenEventA(EVENT_MODIFY_STATE, FALSE, Variable("DEVSIM_TEST_READY").c_str())) {
        SetEvent(event);
        CloseHandle(event);
    }
}
inline bool WaitForGo(DWORD ms = 30000) {
    HANDLE event = OpenEventA(SYNCHRONIZE, FALSE, Variable("DEVSIM_TEST_GO").c_str());
    if (event == nullptr)
        return false;
    const bool signalled = WaitForSingleObject(event, ms) == WAIT_OBJECT_0;
    CloseHandle(event);
    return signalled;
}

inline bool RunChildRoleIfAsked() {
    const std::string role = Variable("DEVSIM_TEST_ROLE");
    if (role.empty())
        return false;
    const auto found = Roles().find(role);
    std::_Exit(found == Roles().end() ? 98 : found->second());
}

// In the test: the child playing role, killed if it still runs at the end.
class ChildProcess {
public:
    // arguments go on the command line after the program (e.g. a test filter).
    ChildProcess(const char* role, const std::string& device, int number = 0, const std::wstring& arguments = {}) {
        static std::atomic<int> serial{0};
        const std::string base = "Local\\devsim-test-" + std::to_string(GetCurrentProcessId()) + "-" +
                                 std::to_string(serial.fetch_add(1));
        m_ready = CreateEventA(nullptr, TRUE, FALSE, (base + "-ready").c_str());
        m_go = CreateEventA(nullptr, TRUE, FALSE, (base + "-go").c_str());
        SetEnvironmentVariableA("DEVSIM_TEST_ROLE", role);
        SetEnvironmentVariableA("DEVSIM_TEST_DEVICE", device.c_str());
        SetEnvironmentVariableA("DEVSIM_TEST_NUMBER", std::to_string(number).c_str());
        SetEnvironmentVariableA("DEVSIM_TEST_READY", (base + "-ready").c_str());
        SetEnvironmentVariableA("DEVSIM_TEST_GO", (base + "-go").c_str());
        wchar_t self[MAX_PATH + 1] = {};
        GetModuleFileNameW(nullptr, self, MAX_PATH);
        std::wstring commandLine = L"\"" + std::wstring(self) + L"\"";
        if (!arguments.empty())
            commandLine += L" " + arguments;
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        PROCESS_INFORMATION info{};
        if (CreateProcessW(self, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &info)) {
            CloseHandle(info.hThread);
            m_process = info.hProcess;
            m_pid = static_cast<int>(info.dwProcessId);
        }
        for (const char* name :
             {"DEVSIM_TEST_ROLE", "DEVSIM_TEST_DEVICE", "DEVSIM_TEST_NUMBER", "DEVSIM_TEST_READY", "DEVSIM_TEST_GO"})
            SetEnvironmentVariableA(name, nullptr);
    }
    ~ChildProcess() {
        if (m_process != nullptr) {
            Kill();
            Wait();
            CloseHandle(m_process);
        }
        CloseHandle(m_ready);
        CloseHandle(m_go);
    }
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    bool Started() const { return m_process != nullptr; }
    int Pid() const { return m_pid; }
    bool WaitReady(DWORD ms = 30000) const { return WaitForSingleObject(m_ready, ms) == WAIT_OBJECT_0; }
    void Go() const { SetEvent(m_go); }
    // The exit code; -1 when it did not end within a minute.
    int Wait() {
        if (m_process == nullptr || WaitForSingleObject(m_process, 60000) != WAIT_OBJECT_0)
            return -1;
        DWORD code = 0;
        GetExitCodeProcess(m_process, &code);
        return static_cast<int>(code);
    }
    static constexpr int kKilled = 137;
    void Kill() {
        if (m_process != nullptr)
            TerminateProcess(m_process, kKilled);
    }

private:
    HANDLE m_process = nullptr;
    HANDLE m_ready = nullptr;
    HANDLE m_go = nullptr;
    int m_pid = 0;
};

} // namespace child_role
#endif
