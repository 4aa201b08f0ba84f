// Registry reads as the driver and the control panel do them: open a key
// and query one value per operation, against a file of typical size.
#include "Platform/Registry.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>

namespace {

using namespace Oryx::Platform;
namespace fs = std::filesystem;

constexpr const char* kDriverKey = "Software\\Tarnwell\\Audio\\Drivers\\{6A3F0C1E-4B27-4D9A-9E5C-2F81B7D04A63}";

// A registry folder with the driver key among a few hundred other keys.
class RegistryFolder {
public:
    RegistryFolder() {
        std::random_device random;
        m_folder = fs::temp_directory_path() / ("registry_bench_" + std::to_string(random()));
        fs::create_directories(m_folder);
        setenv("KESTREL_REGISTRY", m_folder.c_str(), 1);
        for (int i = 0; i < 200; ++i) {
            const std::string key = "Software\\Vendor" + std::to_string(i % 20) + "\\Product" + std::to_string(i);
            Registry::SetString(RegistryRoot::LocalMachine, key, "InstallPath", "C:\\Program Files\\Somewhere");
            Registry::SetDword(RegistryRoot::LocalMachine, key, "Version", static_cast<std::uint32_t>(i));
        }
        Registry::SetString(RegistryRoot::LocalMachine, kDriverKey, "SoftwarePath", "C:\\Program Files\\Tarnwell");
        Registry::SetString(RegistryRoot::LocalMachine, kDriverKey, "HwlinkLib", "libHwlink.so");
    }
    ~RegistryFolder() {
        std::error_code ignored;
        fs::remove_all(m_folder, ignored);
    }

private:
    fs::path m_folder;
};

void BM_OpenKeyAndQueryValue(benchmark::State& state) {
    RegistryFolder folder;
    for (auto _ : state) {
        auto key = Registry::OpenKey(RegistryRoot::LocalMachine, kDriverKey);
        auto value = key->QueryValue("SoftwarePath");
        benchmark::DoNotOptimize(value);
    }
}
BENCHMARK(BM_OpenKeyAndQueryValue);

// The first read after a change parses the whole file again.
void BM_ReadAfterWrite(benchmark::State& state) {
    RegistryFolder folder;
    std::uint32_t counter = 0;
    for (auto _ : state) {
        Registry::SetDword(RegistryRoot::LocalMachine, kDriverKey, "Counter", ++counter);
        auto key = Registry::OpenKey(RegistryRoot::LocalMachine, kDriverKey);
        benchmark::DoNotOptimize(key->QueryDword("Counter"));
    }
}
BENCHMARK(BM_ReadAfterWrite)->Unit(benchmark::kMicrosecond);

} // namespace
