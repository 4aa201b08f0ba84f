#pragma once
// A bitmap rendered once at one destination size, ready to be drawn as is.
#include "ObjectBase/RefCountedObject.h"
#include "Platform/Graphics.h"

#include <cstdint>
#include <functional>
#include <memory>

namespace Oryx {

// Cache key: the source bitmap's handle and the destination size.
struct CashableBitmapDescriptor {
    std::uint64_t bitmap = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;

    friend bool operator==(const CashableBitmapDescriptor&, const CashableBitmapDescriptor&) = default;
};

struct CashableBitmapDescriptorHash {
    std::size_t operator()(const CashableBitmapDescriptor& key) const noexcept {
        std::uint64_t h = key.bitmap * 0x9E3779B97F4A7C15ull;
        h ^= (static_cast<std::uint64_t>(static_cast<std::uint32_t>(key.width)) << 32) ^
             static_cast<std::uint32_t>(key.height);
        return static_cast<std::size_t>(h ^ (h >> 29));
    }
};

class LCachedBitmap : public virtual LRefCountedObject {
public:
    LCachedBitmap(std::unique_ptr<Platform::Surface> surface, std::uint64_t sourceVersion) noexcept
        : m_surface(std::move(surface)), m_sourceVersion(sourceVersion) {}

    const Platform::Surface& GetSurface() const noexcept { return *m_surface; }
    // The source bitmap's pixel version it was rendered from.
    std::uint64_t GetSourceVersion() const noexcept { return m_sourceVersion; }

private:
    std::unique_ptr<Platform::Surface> m_surface;
    std::uint64_t m_sourceVersion;
};

// A path built from a polyline, kept under the polyline's handle.
class LGraphicsPath : public virtual LRefCountedObject {
public:
    explicit LGraphicsPath(std::unique_ptr<Platform::Path> path) noexcept : m_path(std::move(path)) {}
    const Platform::Path& GetPath() const noexcept { return *m_path; }

private:
    std::unique_ptr<Platform::Path> m_path;
};

} // namespace Oryx
