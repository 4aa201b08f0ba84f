// Registry files through the platform layer's reader: arbitrary bytes are
// parsed under a root; what parses is written and read again.
// Checks:
// - a failed parse gives a message that starts with the file name;
// - writing a tree and reading it back gives a tree that writes the same
//   bytes, with the same keys and values;
// - names stay within their limits and values within theirs.
// The input is copied into an exact-size heap block so that reads past it
// are reported.
#include "Platform/Linux/RegistryFile.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

namespace {

namespace File = Oryx::Platform::RegistryFile;

void Check(bool condition) {
    if (!condition)
        std::abort();
}

constexpr std::string_view kRoot = "HKEY_CURRENT_USER";
constexpr std::string_view kFileName = "fuzz.reg";

void CheckSame(const File::Key& a, const File::Key& b, int depth) {
    Check(depth <= static_cast<int>(Oryx::Platform::kRegistryMaxDepth) + 1);
    Check(a.Values().size() == b.Values().size());
    for (const File::NamedValue& named : a.Values()) {
        Check(File::CountChars(named.name) <= Oryx::Platform::kRegistryMaxValueNameChars);
        Check(named.value.data.size() <= Oryx::Platform::kRegistryMaxValueBytes);
        const Oryx::Platform::RegistryValue* other = b.FindValue(named.name);
        Check(other != nullptr && other->type == named.value.type && other->data == named.value.data);
    }
    Check(a.Children().size() == b.Children().size());
    for (const auto& [folded, child] : a.Children()) {
        Check(File::CountChars(child->Name()) <= Oryx::Platform::kRegistryMaxKeyNameChars);
        const File::Key* other = b.FindChild(child->Name());
        Check(other != nullptr);
        CheckSame(*child, *other, depth + 1);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::unique_ptr<char[]> bytes(new char[size == 0 ? 1 : size]);
    if (size != 0)
        std::memcpy(bytes.get(), data, size);
    const std::string_view file(bytes.get(), size);

    auto parsed = File::Parse(file, kRoot, kFileName);
    if (!parsed) {
        Check(parsed.Error().message.rfind(std::string(kFileName), 0) == 0);
        return 0;
    }
    const File::Key& tree = *parsed.Value();
    const std::string written = File::Serialize(tree, kRoot);
    auto again = File::Parse(written, kRoot, kFileName);
    Check(static_cast<bool>(again));
    CheckSame(tree, *again.Value(), 0);
    CheckSame(*again.Value(), tree, 0);
    Check(File::Serialize(*again.Value(), kRoot) == written);
    return 0;
}
