// libavrt.so: the multimedia thread class library. A task maps to the
// real-time FIFO class when the process may use it, otherwise to the best
// priority of the normal class; the priority within the task moves the FIFO
// level (critical sits at 80, below the device's own clock).
#include "Platform/Avrt.h"

#include <cerrno>
#include <cstring>
#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

namespace {

struct TaskTable {
    const char* name;
    int basePriority; // FIFO level at kAvrtPriorityNormal
};
constexpr TaskTable kTasks[] = {{"Pro Audio", 70}, {"Audio", 60}, {"Capture", 55}, {"Playback", 55}};
constexpr int kPriorityStep = 5;

// One membership per thread; its address is the handle.
struct Membership {
    int basePriority = 0;
    bool realTime = false;
    bool active = false;
    int previousPolicy = SCHED_OTHER;
    sched_param previousParam{};
    int previousNice = 0;
};
thread_local Membership t_membership;
std::uint32_t g_nextTaskIndex = 0;

bool TryFifo(int priority) {
    const int top = sched_get_priority_max(SCHED_FIFO);
    sched_param param{};
    param.sched_priority = priority < top ? priority : top;
    if (pthread_setschedparam(pthread_self(), SCHED_FIFO, &param) == 0)
        return true;
    // Without the capability the real-time limit may still allow a level.
    rlimit limit{};
    if (getrlimit(RLIMIT_RTPRIO, &limit) != 0 || limit.rlim_cur == 0)
        return false;
    if (static_cast<rlim_t>(param.sched_priority) > limit.rlim_cur)
        param.sched_priority = static_cast<int>(limit.rlim_cur);
    return pthread_setschedparam(pthread_self(), SCHED_FIFO, &param) == 0;
}

// The lowest nice value this thread may take (nice applies per thread here).
void RaiseNice() {
    const id_t tid = static_cast<id_t>(gettid());
    for (int nice = -20; nice <= 0; ++nice) {
        if (setpriority(PRIO_PROCESS, tid, nice) == 0)
            return;
    }
}

Membership* FromHandle(void* handle) {
    return handle == &t_membership && t_membership.active ? &t_membership : nullptr;
}

} // namespace

extern "C" __attribute__((visibility("default"))) void* AvSetMmThreadCharacteristicsA(const char* taskName,
                                                                                       std::uint32_t* taskIndex) {
    if (taskName == nullptr || taskIndex == nullptr)
        return nullptr;
    const TaskTable* task = nullptr;
    for (const TaskTable& candidate : kTasks) {
        if (strcasecmp(candidate.name, taskName) == 0)
            task = &candidate;
    }
    if (task == nullptr)
        return nullptr;
    Membership& m = t_membership;
    if (!m.active) {
        pthread_getschedparam(pthread_self(), &m.previousPolicy, &m.previousParam);
        errno = 0;
        m.previousNice = getpriority(PRIO_PROCESS, static_cast<id_t>(gettid()));
    }
    m.basePriority = task->basePriority;
    m.realTime = TryFifo(m.basePriority);
    if (!m.realTime)
        RaiseNice();
    m.active = true;
    if (*taskIndex == 0)
        *taskIndex = __atomic_add_fetch(&g_nextTaskIndex, 1, __ATOMIC_RELAXED);
    return &m;
}

extern "C" __attribute__((visibility("default"))) std::int32_t AvSetMmThreadPriority(void* handle,
                                                                                   std::int32_t priority) {
    Membership* m = FromHandle(handle);
    if (m == nullptr || priority < Oryx::Platform::kAvrtPriorityVeryLow ||
        priority > Oryx::Platform::kAvrtPriorityCritical)
        return 0;
    if (!m->realTime)
        return 1; // the normal class has no levels left to give
    return TryFifo(m->basePriority + priority * kPriorityStep) ? 1 : 0;
}

extern "C" __attribute__((visibility("default"))) std::int32_t AvRevertMmThreadCharacteristics(void* handle) {
    Membership* m = FromHandle(handle);
    if (m == nullptr)
        return 0;
    pthread_setschedparam(pthread_self(), m->previousPolicy, &m->previousParam);
    setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), m->previousNice);
    m->active = false;
    return 1;
}
