#pragma once
// OpenGL objects owned by the OpenGL renderer's caches: textures and display
// lists. Each deletes its OpenGL name when destroyed; the renderer makes its
// context current before it drops cache entries.
//
// Threads: the renderer's thread, with its context current.
#include "ObjectBase/RefCountedObject.h"
#include "Platform/GL.h"

#include <cstdint>

namespace Oryx {

class LGLTexture : public virtual LRefCountedObject {
public:
    LGLTexture() : m_name(Platform::GL::GenTexture()) {}
    ~LGLTexture() override {
        if (m_name != 0)
            Platform::GL::DeleteTexture(m_name);
    }
    LGLTexture(const LGLTexture&) = delete;
    LGLTexture& operator=(const LGLTexture&) = delete;

    std::uint32_t GetName() const noexcept { return m_name; }
    std::uint32_t GetTarget() const noexcept { return Platform::GL::Texture2D; }
    // The power-of-two size of the texture and the size of its source.
    std::int32_t textureWidth = 0;
    std::int32_t textureHeight = 0;
    std::int32_t sourceWidth = 0;
    std::int32_t sourceHeight = 0;
    std::uint64_t sourceVersion = 0;
    // The texture coordinates of the source's right and bottom edges.
    float maxU = 1.0f;
    float maxV = 1.0f;
    // Every pixel of the source has one value (a filled or colorized
    // bitmap): drawn as a flat fill of that colour (0xAARRGGBB).
    bool uniform = false;
    std::uint32_t uniformColor = 0;
    // Every pixel of the source is fully opaque: drawn at full opacity, the
    // texture replaces what lies below, without blending.
    bool opaque = false;

private:
    std::uint32_t m_name;
};

class LGLDisplayList : public virtual LRefCountedObject {
public:
    LGLDisplayList() : m_name(Platform::GL::GenList()) {}
    ~LGLDisplayList() override {
        if (m_name != 0)
            Platform::GL::DeleteList(m_name);
    }
    LGLDisplayList(const LGLDisplayList&) = delete;
    LGLDisplayList& operator=(const LGLDisplayList&) = delete;

    std::uint32_t GetName() const noexcept { return m_name; }

private:
    std::uint32_t m_name;
};

} // namespace Oryx
