// bench_set_rate RATE: sets the sample rate of the first simulated Kestrel
// (in $XDG_RUNTIME_DIR/kestrel) as `kestrel-sim set --first rate` does, and
// prints the monotonic clock right before and right after the change was
// published ("set-rate T0 T1", seconds), so that panel_bench.py can time the
// road from the device to the panel's next frame without the start-up of a
// process in it.
#include "devsim/DeviceRegistry.h"
#include "devsim/DeviceState.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

double Now() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2 || std::strcmp(argv[1], "--help") == 0) {
        std::fputs("Usage: bench_set_rate RATE\n"
                   "Sets the sample rate of the first simulated Kestrel and prints \"set-rate T0 T1\":\n"
                   "the monotonic clock in seconds before and after the change was published.\n",
                   argc == 2 ? stdout : stderr);
        return argc == 2 ? 0 : 2;
    }
    const double rate = std::strtod(argv[1], nullptr);
    auto registry = devsim::DeviceRegistry::Open();
    if (!registry) {
        std::fputs("bench_set_rate: no simulated devices\n", stderr);
        return 1;
    }
    const auto entries = registry->Enumerate();
    if (entries.empty()) {
        std::fputs("bench_set_rate: no simulated device\n", stderr);
        return 1;
    }
    auto device = registry->OpenDevice(entries.front().id);
    if (!device) {
        std::fputs("bench_set_rate: the device cannot be opened\n", stderr);
        return 1;
    }
    const double before = Now();
    const devsim::Status status =
        device->Update([rate](devsim::DeviceState& state) { return devsim::SelectSampleRate(state, rate); });
    const double after = Now();
    if (status != devsim::Status::Ok) {
        std::fprintf(stderr, "bench_set_rate: %.0f Hz refused\n", rate);
        return 1;
    }
    std::printf("set-rate %.6f %.6f\n", before, after);
    return 0;
}
