#pragma once
// The OpenGL 1.1 and GLU calls of the OpenGL renderer, as thin functions of
// our own so that nothing above the platform layer includes a GL header.
// Each forwards to the call of the same name on the current context; the
// constants are the values of the OpenGL 1.1 specification.
//
// Threads: only on the thread where a context is current (GLContext.h).
#include <cstddef>
#include <cstdint>

namespace Oryx::Platform::GL {

using Enum = std::uint32_t;

enum : Enum {
    NoError = 0,
    Points = 0x0000,
    Lines = 0x0001,
    LineLoop = 0x0002,
    LineStrip = 0x0003,
    Triangles = 0x0004,
    Quads = 0x0007,
    ColorBufferBit = 0x00004000,
    SrcAlpha = 0x0302,
    OneMinusSrcAlpha = 0x0303,
    Greater = 0x0204,
    PointSmooth = 0x0B10,
    LineSmooth = 0x0B20,
    PolygonSmooth = 0x0B41,
    CullFace = 0x0B44,
    Lighting = 0x0B50,
    DepthTest = 0x0B71,
    AlphaTest = 0x0BC0,
    Dither = 0x0BD0,
    Blend = 0x0BE2,
    ScissorTest = 0x0C11,
    PerspectiveCorrectionHint = 0x0C50,
    PointSmoothHint = 0x0C51,
    LineSmoothHint = 0x0C52,
    PolygonSmoothHint = 0x0C53,
    UnpackAlignment = 0x0CF5,
    MaxTextureSize = 0x0D33,
    Texture2D = 0x0DE1,
    TextureWidth = 0x1000,
    Nicest = 0x1102,
    UnsignedByte = 0x1401,
    Double = 0x140A,
    Float = 0x1406,
    Compile = 0x1300,
    ModelView = 0x1700,
    Projection = 0x1701,
    Alpha = 0x1906,
    Rgba = 0x1908,
    Smooth = 0x1D01,
    Replace = 0x1E01,
    Modulate = 0x2100,
    TextureEnvMode = 0x2200,
    TextureEnv = 0x2300,
    Nearest = 0x2600,
    Linear = 0x2601,
    LinearMipmapLinear = 0x2703,
    TextureMagFilter = 0x2800,
    TextureMinFilter = 0x2801,
    TextureWrapS = 0x2802,
    TextureWrapT = 0x2803,
    Clamp = 0x2900,
    Repeat = 0x2901,
    VertexArray = 0x8074,
    ColorArray = 0x8076,
    TextureCoordArray = 0x8078,
    ProxyTexture2D = 0x8064,
    Rgba8 = 0x8058,
    Bgra = 0x80E1,
};

void Viewport(std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height);
void MatrixMode(Enum mode);
void LoadIdentity();
void Ortho(double left, double right, double bottom, double top, double nearValue, double farValue);
void PushMatrix();
void PopMatrix();
void Translate(double x, double y);
void Scale(double x, double y);
void Scissor(std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height);
void Enable(Enum capability);
void Disable(Enum capability);
void BlendFunc(Enum source, Enum destination);
void AlphaFunc(Enum function, float reference);
void Hint(Enum target, Enum mode);
void PixelStore(Enum name, std::int32_t value);
void ShadeModel(Enum mode);
void ClearColor(float red, float green, float blue, float alpha);
void Clear(Enum mask);
void Color(float red, float green, float blue, float alpha);
void LineWidth(float width);
void Begin(Enum mode);
void End();
void Vertex(float x, float y);
void TexCoord(float s, float t);
void Flush();
void Finish();
Enum GetError();
std::int32_t GetInteger(Enum name);

// Textures.
std::uint32_t GenTexture();
void DeleteTexture(std::uint32_t name);
bool IsTexture(std::uint32_t name);
void BindTexture(Enum target, std::uint32_t name);
void TexImage2D(Enum target, std::int32_t level, Enum internalFormat, std::int32_t width, std::int32_t height,
                Enum format, const void* pixels);
void TexSubImage2D(Enum target, std::int32_t level, std::int32_t x, std::int32_t y, std::int32_t width,
                   std::int32_t height, Enum format, const void* pixels);
void TexParameter(Enum target, Enum name, std::int32_t value);
void TexEnv(Enum name, std::int32_t value);
std::int32_t GetTexLevelParameter(Enum target, std::int32_t level, Enum name);

// Display lists.
std::uint32_t GenList();
void DeleteList(std::uint32_t name);
bool IsList(std::uint32_t name);
void NewList(std::uint32_t name);
void EndList();
void CallList(std::uint32_t name);

// Vertex arrays: two floats per vertex; colours four floats per vertex.
void EnableClientState(Enum array);
void DisableClientState(Enum array);
void VertexPointer(const float* xy);
void ColorPointer(const float* rgba);
// Texture coordinates: two floats per vertex.
void TexCoordPointer(const float* st);
void DrawArrays(Enum mode, std::int32_t first, std::int32_t count);

// GLU: rescales an image of unsigned bytes; 0 on success.
std::int32_t ScaleImage(Enum format, std::int32_t widthIn, std::int32_t heightIn, const void* dataIn,
                        std::int32_t widthOut, std::int32_t heightOut, void* dataOut);
// GLU: builds and loads the mipmaps of an image; 0 on success.
std::int32_t Build2DMipmaps(Enum target, Enum internalFormat, std::int32_t width, std::int32_t height, Enum format,
                            const void* data);

// The GLU polygon tessellator: normal (0, 0, 1), tolerance 1, the default
// winding rule; its triangles go straight to glBegin, glVertex3dv and glEnd
// (inside a display list being compiled, they are compiled).
class Tessellator {
public:
    Tessellator();
    ~Tessellator();
    Tessellator(const Tessellator&) = delete;
    Tessellator& operator=(const Tessellator&) = delete;

    bool IsValid() const noexcept { return m_native != nullptr; }
    // Fills one contour of `count` points, three doubles (x, y, 0) each; the
    // points must stay valid during the call.
    void FillContour(const double* xyz, std::size_t count);

private:
    void* m_native = nullptr;
};

} // namespace Oryx::Platform::GL
