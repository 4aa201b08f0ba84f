#pragma once
// A new temporary folder for one test: a name of its own below the system's
// temporary folder, created (never an existing one) and open to the owner
// only.
#include <filesystem>
#include <random>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>

namespace test_support {

inline std::string MakePrivateTempDir(std::string_view prefix) {
    const std::filesystem::path temp = std::filesystem::temp_directory_path();
    std::random_device random;
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::filesystem::path folder = temp / (std::string(prefix) + "-" + std::to_string(random()));
        std::error_code error;
        if (std::filesystem::create_directory(folder, error)) {
            std::filesystem::permissions(folder, std::filesystem::perms::owner_all,
                                         std::filesystem::perm_options::replace, error);
            return folder.string();
        }
    }
    throw std::runtime_error("cannot make a temporary folder");
}

} // namespace test_support
