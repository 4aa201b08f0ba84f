/*
 * Starts programs with posix_spawn without waiting for them, and records each child's pid in a
 * mutex-guarded list. Every start first reaps the listed children that have finished. A finished
 * child is therefore collected at the next start instead of staying a zombie.
 */
#include "Platform/Process.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <mutex>
#include <spawn.h>
#include <sys/types.h>
#include <sys/wait.h>

extern char** environ;

namespace Oryx::Platform {

namespace {

// Children started here that have not been collected yet. Collected without
// waiting, so that a finished child does not stay behind as a zombie for
// long; a host that collects its children itself makes these calls fail
// harmlessly.
std::mutex g_childrenMutex;
std::vector<pid_t> g_children;

void CollectFinishedChildren() {
    std::lock_guard lock(g_childrenMutex);
    for (auto it = g_children.begin(); it != g_children.end();) {
        int status = 0;
        const pid_t done = waitpid(*it, &status, WNOHANG);
        // ECHILD means the child can no longer be waited for here, so it is dropped as well. A
        // zero result leaves a running child in the list.
        if (done == *it || (done < 0 && errno == ECHILD))
            it = g_children.erase(it);
        else
            ++it;
    }
}

} // namespace

bool StartProcess(const std::string& program, const std::vector<std::string>& arguments, std::string* error) {
    CollectFinishedChildren();
    if (program.empty()) {
        if (error != nullptr)
            *error = "no program";
        return false;
    }
    std::vector<std::string> words;
    words.reserve(arguments.size() + 1);
    words.push_back(program);
    words.insert(words.end(), arguments.begin(), arguments.end());
    // argv points into words, which must stay alive and unchanged until posix_spawn returns.
    // program also serves as argv[0].
    std::vector<char*> argv;
    argv.reserve(words.size() + 1);
    for (std::string& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);

    posix_spawnattr_t attributes;
    if (posix_spawnattr_init(&attributes) != 0) {
        if (error != nullptr)
            *error = "cannot set up the start";
        return false;
    }
    sigset_t none;
    sigemptyset(&none);
    sigset_t all;
    sigfillset(&all);
    // The child starts with no blocked signals and with every signal at its default action,
    // whatever this process has set.
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &all);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    pid_t pid = -1;
    // posix_spawn takes program as a path and does not search PATH.
    const int result = posix_spawn(&pid, program.c_str(), nullptr, &attributes, argv.data(), environ);
    posix_spawnattr_destroy(&attributes);
    if (result != 0) {
        if (error != nullptr)
            *error = std::strerror(result);
        return false;
    }
    std::lock_guard lock(g_childrenMutex);
    g_children.push_back(pid);
    return true;
}

} // namespace Oryx::Platform
