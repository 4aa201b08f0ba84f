// The settings file on disk: changes by other writers, other readers of the
// format, a writer killed mid-write, and concurrent callers.
#include "InivaultLibrary.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <utility>
#include <vector>

// posix_spawnp passes `environ` so the Python child inherits the test's environment, including the
// PATH it searches for python3.
extern char** environ;

namespace inivault_test {
namespace {

class InivaultDurabilityTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_NO_THROW(InivaultLibrary::Get()); }

    const InivaultLibrary& api = InivaultLibrary::Get();
    TemporaryFolder folder;
    // `path` is built from `folder`, so `folder` must stay declared before it; members initialise
    // in declaration order, giving each test a fresh Settings.ini location.
    const std::string path = folder.File("Settings.ini");
};

// The status of the read is not checked; the result is what the library stores in `value`, and
// ADeletedFileIsEmptyUntilWrittenAgain relies on a missing key storing `defaultValue`.
int32_t IntOf(int32_t handle, const std::string& key, int32_t defaultValue = -1) {
    int32_t value = 0;
    InivaultLibrary::Get().GetIniValueInt(handle, key.c_str(), defaultValue, &value);
    return value;
}

// Owns both ends of a pipe.
class Pipe {
public:
    // O_CLOEXEC keeps both ends out of programs started by exec, so the Python child holds only
    // its dup2 copies; if pipe2 fails both ends are -1, Valid is false and the destructor closes
    // nothing.
    Pipe() {
        if (::pipe2(fds_, O_CLOEXEC) != 0)
            fds_[0] = fds_[1] = -1;
    }
    ~Pipe() {
        CloseRead();
        CloseWrite();
    }
    Pipe(const Pipe&) = delete;
    Pipe& operator=(const Pipe&) = delete;

    bool Valid() const { return fds_[0] >= 0; }
    int Read() const { return fds_[0]; }
    int Write() const { return fds_[1]; }
    void CloseRead() { Close(fds_[0]); }
    void CloseWrite() { Close(fds_[1]); }

private:
    // Setting the descriptor to -1 after closing makes a second close, such as CloseWrite followed
    // by the destructor, do nothing.
    static void Close(int& fd) {
        if (fd >= 0)
            ::close(fd);
        fd = -1;
    }
    int fds_[2];
};

// Retries waitpid when a signal interrupts it; any other error returns status 0.
int WaitForExit(pid_t pid) {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return status;
}

// Reads the file with Python's configparser (keys of the leading section
// under an empty section name) and compares it with the expected
// (section, key, value) triples.
constexpr const char* kConfigparserCheck = R"(
import configparser, sys
with open(sys.argv[1], encoding='utf-8') as f:
    text = f.read()
parser = configparser.RawConfigParser(delimiters=('=',), comment_prefixes=(';', '#'), strict=True)
parser.optionxform = str
parser.read_string('[__leading__]\n' + text, source=sys.argv[1])
expected = sys.argv[2:]
wrong = []
for i in range(0, len(expected), 3):
    section, key, value = expected[i:i + 3]
    got = parser.get(section or '__leading__', key, fallback=None)
    if got != value:
        wrong.append('%s/%s: %r instead of %r' % (section, key, got, value))
print('\n'.join(wrong))
sys.exit(1 if wrong else 0)
)";

// `started` stays false when the pipe or posix_spawnp fails, and `output` then holds the reason;
// `exitCode` is the script's code, or 128 plus the signal number.
struct PythonRun {
    bool started = false;
    int exitCode = -1;
    std::string output;
};

// Runs python3 with the script, then `path`, then the expected triples as arguments; stdout and
// stderr share one pipe, which is read to end of file before waiting, so a full pipe cannot block
// the child.
PythonRun CheckWithConfigparser(const std::string& path, const std::vector<std::string>& expected) {
    PythonRun run;
    Pipe output;
    if (!output.Valid())
        return run;
    std::vector<std::string> arguments = {"python3", "-c", kConfigparserCheck, path};
    arguments.insert(arguments.end(), expected.begin(), expected.end());
    std::vector<char*> argv;
    // argv points into the strings of `arguments`, which must stay alive and unchanged until the
    // spawn.
    for (std::string& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    ::posix_spawn_file_actions_init(&actions);
    ::posix_spawn_file_actions_adddup2(&actions, output.Write(), STDOUT_FILENO);
    ::posix_spawn_file_actions_adddup2(&actions, output.Write(), STDERR_FILENO);
    pid_t pid = 0;
    const int spawned = ::posix_spawnp(&pid, "python3", &actions, nullptr, argv.data(), environ);
    ::posix_spawn_file_actions_destroy(&actions);
    // The parent's write end must be closed, or read would never see end of file, since that copy
    // keeps the pipe open after the child exits.
    output.CloseWrite();
    if (spawned != 0) {
        run.output = std::strerror(spawned);
        return run;
    }
    run.started = true;
    char chunk[4096];
    for (;;) {
        const ssize_t got = ::read(output.Read(), chunk, sizeof chunk);
        if (got > 0)
            run.output.append(chunk, static_cast<std::size_t>(got));
        else if (got == 0 || errno != EINTR)
            break;
    }
    const int status = WaitForExit(pid);
    // A normal exit gives the script's own code; death by a signal maps to 128 + signal, e.g.
    // SIGKILL, 9, gives 137.
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return run;
}

// Writes values the format must carry through intact, such as non-ASCII text, an empty value,
// backslashes, percent, '=', ';' and '#' inside a value and a bracketed value, then checks that
// configparser reads each one the same.
TEST_F(InivaultDurabilityTest, ConfigparserReadsTheSameValues) {
    struct Entry {
        std::string section;
        std::string key;
        std::string value;
    };
    const std::vector<Entry> entries = {
        {"", "RendererType", "1"},
        {"", "CurrentSkinIndex", "-3"},
        {"", "Greeting", "Grüße, 日本"},
        {"", "Empty", ""},
        {"Paths", "Install", "C:\\Program Files\\Kestrel"},
        {"Paths", "Percent", "50% done"},
        {"Paths", "Equals", "a=b=c"},
        {"Paths", "Semicolon", "x ; y # z"},
        {"Window", "Title", "[Kestrel]"},
    };
    {
        OpenSettings file(path);
        ASSERT_EQ(file.Result(), 0);
        for (const Entry& e : entries) {
            // Keys without a section go to the leading part of the file; "Section\\Key" names a
            // key of a section, e.g. "Paths\\Install".
            const std::string key = e.section.empty() ? e.key : e.section + "\\" + e.key;
            ASSERT_EQ(api.SetIniValueStr(file, key.c_str(), e.value.c_str()), 0) << key;
        }
        // An array is stored as files.count plus one files.<index> key per item in section Recent,
        // as the expected triples below spell out.
        ASSERT_EQ(api.SetArrayItemAt(file, "Recent\\files", 0, "/a.wav"), 0);
        ASSERT_EQ(api.SetArrayItemAt(file, "Recent\\files", 1, "/b.wav"), 0);
    }
    std::vector<std::string> expected;
    for (const Entry& e : entries)
        expected.insert(expected.end(), {e.section, e.key, e.value});
    expected.insert(expected.end(), {"Recent", "files.count", "2", "Recent", "files.0", "/a.wav", "Recent",
                                     "files.1", "/b.wav"});
    const PythonRun run = CheckWithConfigparser(path, expected);
    // Without python3 the test is skipped instead of failed.
    if (!run.started)
        GTEST_SKIP() << "python3 cannot be started: " << run.output;
    EXPECT_EQ(run.exitCode, 0) << run.output << "\n" << ReadWholeFile(path);
}

// Another writer edits the file between two writes through an open handle; the next write must
// keep that change instead of writing the handle's older contents over it.
TEST_F(InivaultDurabilityTest, ChangesBySomeoneElseAreReadBeforeAWrite) {
    struct Case {
        const char* name;
        void (*edit)(const std::string& path, const std::string& bytes);
        bool sameSize;
    };
    const Case cases[] = {
        {"rewritten in place", RewriteInPlace, false},
        {"rewritten in place, same size", RewriteInPlace, true},
        {"replaced by rename", ReplaceByRename, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string shared = folder.File(std::string(c.name) + ".ini");
        OpenSettings file(shared);
        ASSERT_EQ(file.Result(), 0);
        ASSERT_EQ(api.SetIniValueInt(file, "Mine", 1), 0);
        std::string theirs = ReadWholeFile(shared);
        // Finds the handle's own line and turns 1 into 9, as another writer would; 6 is the length
        // of "Mine=1".
        const std::size_t mine = theirs.find("Mine=1");
        ASSERT_NE(mine, std::string::npos);
        theirs.replace(mine, 6, "Mine=9");
        // A same-size rewrite in place keeps size and file, so only the next write is required to
        // notice it and no read is checked before it; the other cases also append lines, changing
        // the size.
        if (!c.sameSize) {
            theirs += "Theirs=7\n\n[Their Node]\nx=y\n";
            c.edit(shared, theirs);
            // Reads notice a change of size or file at once.
            EXPECT_EQ(IntOf(file, "Theirs"), 7);
        } else {
            c.edit(shared, theirs);
        }
        // This write must first take in the changed file, so Mine=9 survives beside Mine2=2.
        ASSERT_EQ(api.SetIniValueInt(file, "Mine2", 2), 0);
        const std::string after = ReadWholeFile(shared);
        EXPECT_NE(after.find("Mine=9\n"), std::string::npos) << after;
        EXPECT_NE(after.find("Mine2=2\n"), std::string::npos) << after;
        EXPECT_EQ(IntOf(file, "Mine"), 9);
        if (!c.sameSize) {
            EXPECT_NE(after.find("Theirs=7\n"), std::string::npos) << after;
            EXPECT_NE(after.find("[Their Node]\nx=y\n"), std::string::npos) << after;
            EXPECT_EQ(GetText(file, "Their Node\\x").text, "y");
        }
    }
}

TEST_F(InivaultDurabilityTest, ADeletedFileIsEmptyUntilWrittenAgain) {
    OpenSettings file(path);
    ASSERT_EQ(file.Result(), 0);
    ASSERT_EQ(api.SetIniValueInt(file, "A", 1), 0);
    ASSERT_TRUE(std::filesystem::remove(path));
    EXPECT_EQ(IntOf(file, "A", 5), 5);
    EXPECT_EQ(api.WriteIniFile(file), 0);
    // Once the file is deleted the handle holds nothing: A reads as the default and is gone, and
    // the write leaves only the header, built from the application and version given at open, and
    // a blank line.
    EXPECT_EQ(ReadWholeFile(path), "; application=Kestrel\n; version=1_0_0\n\n");
    ASSERT_TRUE(std::filesystem::remove(path));
    ASSERT_EQ(api.SetIniValueInt(file, "B", 2), 0);
    EXPECT_EQ(ReadWholeFile(path), "; application=Kestrel\n; version=1_0_0\n\nB=2\n");
    ASSERT_TRUE(std::filesystem::remove(path));
    // Closing with INIVAULT_CLOSE_WRITE writes the file once more, recreating it.
    EXPECT_EQ(file.Close(INIVAULT_CLOSE_WRITE), 0);
    EXPECT_TRUE(std::filesystem::exists(path));
    // A failing write still releases the handle.
    OpenSettings doomed(folder.File("Doomed.ini"));
    ASSERT_EQ(doomed.Result(), 0);
    // With the folder gone each write fails with INIVAULT_E_IO; Close fails the same way but still
    // releases the handle, which is then unknown, so WriteIniFile returns INIVAULT_E_INVALIDARG.
    std::filesystem::remove_all(folder.Path());
    EXPECT_EQ(api.SetIniValueInt(doomed, "C", 3), INIVAULT_E_IO);
    EXPECT_EQ(doomed.Close(INIVAULT_CLOSE_WRITE), INIVAULT_E_IO);
    EXPECT_EQ(api.WriteIniFile(doomed.Handle()), INIVAULT_E_INVALIDARG);
}

// Starts a child that writes "<node>\\value<i>" = i and "Counter" = i for
// i = 0, 1, ... and reports each i whose writes returned; kills it after
// `before` reports and `delay` more, and returns the last i reported.
int32_t WriteUntilKilled(const std::string& path, const std::string& node, int32_t before,
                         std::chrono::microseconds delay) {
    const InivaultLibrary& api = InivaultLibrary::Get();
    Pipe progress;
    EXPECT_TRUE(progress.Valid());
    const pid_t child = ::fork();
    EXPECT_GE(child, 0);
    if (child == 0) {
        // The child closes its read end and the parent its write end, so once the child dies read
        // returns 0 and the parent's loop ends.
        progress.CloseRead();
        int32_t handle = 0;
        if (api.OpenIniFile(path.c_str(), "1_0_0", "Kestrel", &handle) != 0)
            ::_exit(2);
        // Exit codes 2, 3 and 4 tell which step failed, but the parent expects death by SIGKILL,
        // so any of them fails the check.
        for (int32_t i = 0; i < 100000; ++i) {
            const std::string key = node + "\\value" + std::to_string(i);
            if (api.SetIniValueInt(handle, key.c_str(), i) != 0 ||
                api.SetIniValueInt(handle, "Counter", i) != 0)
                ::_exit(3);
            // A report is written only after both writes returned, so every reported i is a
            // confirmed value.
            if (::write(progress.Write(), &i, sizeof i) != static_cast<ssize_t>(sizeof i))
                ::_exit(4);
        }
        ::_exit(0);
    }
    progress.CloseWrite();
    int32_t confirmed = -1;
    int32_t received = 0;
    bool killed = false;
    // Reading goes on after the kill to drain reports already in the pipe, so `confirmed` is the
    // last i the child reported.
    while (::read(progress.Read(), &received, sizeof received) == static_cast<ssize_t>(sizeof received)) {
        confirmed = received;
        // confirmed + 1 is the count of reports; with `before` 10 the kill is sent after report 9
        // and the delay.
        if (!killed && confirmed + 1 >= before) {
            std::this_thread::sleep_for(delay);
            ::kill(child, SIGKILL);
            killed = true;
        }
    }
    const int status = WaitForExit(child);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "child ended with status " << status;
    EXPECT_GE(confirmed + 1, before);
    return confirmed;
}

TEST_F(InivaultDurabilityTest, KilledWritersLeaveEveryConfirmedValue) {
    // Each round kills the writer at another point of its write cycle.
    std::vector<std::pair<std::string, int32_t>> rounds;
    for (int round = 0; round < 6; ++round) {
        const std::string node = "Round" + std::to_string(round);
        // Six rounds wait 0, 1500, 3000 up to 7500 microseconds before the kill, so the writer
        // dies at different points of its cycle; each round writes its own section of the same
        // file.
        const int32_t confirmed = WriteUntilKilled(path, node, 10, std::chrono::microseconds(1500 * round));
        rounds.emplace_back(node, confirmed);

        // The kill may have come after the next iteration's writes but before its report.
        OpenSettings file(path);
        ASSERT_EQ(file.Result(), 0);
        // Counter is written after value<i> but before the report, so a kill between them leaves
        // it one past `confirmed`.
        const int32_t counter = IntOf(file, "Counter");
        EXPECT_TRUE(counter == confirmed || counter == confirmed + 1) << counter << " after " << confirmed;
    }

    std::vector<std::string> expected;
    OpenSettings file(path);
    ASSERT_EQ(file.Result(), 0);
    for (const auto& [node, confirmed] : rounds) {
        // Read after all rounds, so the confirmed values of earlier rounds must also survive the
        // later rounds' kills.
        for (int32_t i = 0; i <= confirmed; ++i) {
            const std::string key = "value" + std::to_string(i);
            EXPECT_EQ(IntOf(file, node + "\\" + key), i) << node;
            expected.insert(expected.end(), {node, key, std::to_string(i)});
        }
    }
    // configparser must parse the file the killed writers left; without python3 this check is
    // silently dropped.
    const PythonRun run = CheckWithConfigparser(path, expected);
    if (run.started) {
        EXPECT_EQ(run.exitCode, 0) << run.output;
    }
    // Temporary files of killed writers are removed when the file is opened.
    for (const auto& entry : std::filesystem::directory_iterator(folder.Path()))
        EXPECT_EQ(entry.path().filename(), "Settings.ini");
}

// Two processes write 25 keys each to their own section at once; afterwards each section must hold
// all 25, so neither process's write may replace the other's keys.
TEST_F(InivaultDurabilityTest, WritersInTwoProcessesLoseNothing) {
    constexpr int kKeys = 25;
    {
        // Creates the file before the children start, so both open an existing file.
        OpenSettings file(path);
        ASSERT_EQ(file.Result(), 0);
    }
    std::vector<pid_t> children;
    for (const char* node : {"First", "Second"}) {
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            int32_t handle = 0;
            if (api.OpenIniFile(path.c_str(), "1_0_0", "Kestrel", &handle) != 0)
                ::_exit(2);
            for (int i = 0; i < kKeys; ++i) {
                const std::string key = std::string(node) + "\\k" + std::to_string(i);
                if (api.SetIniValueInt(handle, key.c_str(), i) != 0)
                    ::_exit(3);
            }
            ::_exit(0);
        }
        children.push_back(child);
    }
    for (const pid_t child : children) {
        const int status = WaitForExit(child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    }
    OpenSettings file(path);
    for (const char* node : {"First", "Second"}) {
        int32_t count = 0;
        EXPECT_EQ(api.GetKeyCount(file, node, &count), 0);
        EXPECT_EQ(count, kKeys) << node << "\n" << ReadWholeFile(path);
    }
}

// Four threads each write even keys through the one shared handle and odd keys through their own,
// and in between open and close handles on other files while the other threads use theirs.
TEST_F(InivaultDurabilityTest, ThreadsShareHandlesSafely) {
    constexpr int kThreads = 4;
    constexpr int kKeys = 15;
    OpenSettings shared(path);
    ASSERT_EQ(shared.Result(), 0);
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            OpenSettings own(path);
            if (own.Result() != 0)
                ++failures;
            for (int i = 0; i < kKeys; ++i) {
                const std::string key = "T" + std::to_string(t) + "\\k" + std::to_string(i);
                if (api.SetIniValueInt(i % 2 == 0 ? shared.Handle() : own.Handle(), key.c_str(), i) != 0)
                    ++failures;
                // Handles come and go on other files meanwhile.
                OpenSettings other(folder.File("Other" + std::to_string(t) + ".ini"));
                // The read goes through the thread's own handle even for keys written through the
                // shared one, so two handles on one file must see each other's writes.
                if (other.Result() != 0 || IntOf(own, key) != i)
                    ++failures;
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    // `failures` is atomic because all threads increment it; then a fresh handle checks all 4 × 15
    // = 60 keys.
    EXPECT_EQ(failures.load(), 0);
    OpenSettings check(path);
    for (int t = 0; t < kThreads; ++t)
        for (int i = 0; i < kKeys; ++i)
            EXPECT_EQ(IntOf(check, "T" + std::to_string(t) + "\\k" + std::to_string(i)), i);
}

} // namespace
} // namespace inivault_test
