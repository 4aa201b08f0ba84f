#include "ObjectBase/NotificationID.h"

#include "Utilities/Storage/Array.h"
#include "Utilities/Storage/String.h"

#include <mutex>
#include <new>
#include <string_view>

namespace Oryx {
namespace {

// The registry only grows. Each name keeps its own string buffer, whose text
// address is the identifier; moving the String objects as the array grows
// leaves those buffers where they are.
struct NotificationIDRegistry {
    std::mutex lock;
    Array<String> names;
};

NotificationIDRegistry& Registry() {
    // Never destroyed: identifiers stay valid for code that runs during exit.
    static NotificationIDRegistry* const registry = new NotificationIDRegistry;
    return *registry;
}

} // namespace

const char16_t* RegisterNotificationID(const char16_t* name) {
    if (name == nullptr || name[0] == 0)
        return nullptr;
    NotificationIDRegistry& registry = Registry();
    // Identifiers may be created on the engine's callback thread as well as
    // on the GUI thread.
    const std::lock_guard<std::mutex> guard(registry.lock);
    const std::int32_t count = registry.names.GetCount();
    const String* names = registry.names.GetData();
    for (std::int32_t i = 0; i < count; ++i) {
        if (names[i].GetString() == name)
            return name;
    }
    const std::u16string_view text(name);
    for (std::int32_t i = 0; i < count; ++i) {
        if (names[i].ToView() == text)
            return names[i].GetString();
    }
    const std::int32_t index = registry.names.Append(String(name));
    return registry.names[index].GetString();
}

String GetNotificationName(const char16_t* id) {
    if (id == nullptr)
        return String();
    NotificationIDRegistry& registry = Registry();
    const std::lock_guard<std::mutex> guard(registry.lock);
    for (std::int32_t i = registry.names.GetCount() - 1; i >= 0; --i) {
        if (registry.names[i].GetString() == id)
            return registry.names[i];
    }
    return String();
}

} // namespace Oryx
