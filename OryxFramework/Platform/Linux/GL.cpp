// The OpenGL 1.1 and GLU calls, forwarded to Mesa.
#include "Platform/GL.h"

#include <GL/gl.h>
#include <GL/glu.h>

namespace Oryx::Platform::GL {

void Viewport(std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height) {
    glViewport(x, y, width, height);
}
void MatrixMode(Enum mode) { glMatrixMode(mode); }
void LoadIdentity() { glLoadIdentity(); }
void Ortho(double left, double right, double bottom, double top, double nearValue, double farValue) {
    glOrtho(left, right, bottom, top, nearValue, farValue);
}
void PushMatrix() { glPushMatrix(); }
void PopMatrix() { glPopMatrix(); }
// The z offset is fixed at 0, so only the xy plane moves.
void Translate(double x, double y) { glTranslated(x, y, 0.0); }
// The z factor is fixed at 1, so depth is left unscaled.
void Scale(double x, double y) { glScaled(x, y, 1.0); }
void Scissor(std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height) {
    glScissor(x, y, width, height);
}
void Enable(Enum capability) { glEnable(capability); }
void Disable(Enum capability) { glDisable(capability); }
void BlendFunc(Enum source, Enum destination) { glBlendFunc(source, destination); }
void AlphaFunc(Enum function, float reference) { glAlphaFunc(function, reference); }
void Hint(Enum target, Enum mode) { glHint(target, mode); }
void PixelStore(Enum name, std::int32_t value) { glPixelStorei(name, value); }
void ShadeModel(Enum mode) { glShadeModel(mode); }
void ClearColor(float red, float green, float blue, float alpha) { glClearColor(red, green, blue, alpha); }
void Clear(Enum mask) { glClear(mask); }
void Color(float red, float green, float blue, float alpha) { glColor4f(red, green, blue, alpha); }
void LineWidth(float width) { glLineWidth(width); }
void Begin(Enum mode) { glBegin(mode); }
void End() { glEnd(); }
void Vertex(float x, float y) { glVertex2f(x, y); }
void TexCoord(float s, float t) { glTexCoord2f(s, t); }
void Flush() { glFlush(); }
void Finish() { glFinish(); }
// OpenGL keeps an error flag set until it is read here. Callers that poll after a batch of calls
// see the first error recorded since the last read.
Enum GetError() { return glGetError(); }
std::int32_t GetInteger(Enum name) {
    // If glGetIntegerv rejects the name, it writes nothing, and the 0 set here is returned.
    GLint value = 0;
    glGetIntegerv(name, &value);
    return value;
}

std::uint32_t GenTexture() {
    GLuint name = 0;
    // Exactly one name is requested, and the name is 0 if nothing is written.
    glGenTextures(1, &name);
    return name;
}
void DeleteTexture(std::uint32_t name) { glDeleteTextures(1, &name); }
// The comparison with GL_TRUE turns the GLboolean into a bool.
bool IsTexture(std::uint32_t name) { return glIsTexture(name) == GL_TRUE; }
void BindTexture(Enum target, std::uint32_t name) { glBindTexture(target, name); }
void TexImage2D(Enum target, std::int32_t level, Enum internalFormat, std::int32_t width, std::int32_t height,
                Enum format, const void* pixels) {
    // The border is fixed at 0 and each component is one unsigned byte. The internal format is
    // cast because glTexImage2D takes it as GLint.
    glTexImage2D(target, level, static_cast<GLint>(internalFormat), width, height, 0, format, GL_UNSIGNED_BYTE,
                 pixels);
}
void TexSubImage2D(Enum target, std::int32_t level, std::int32_t x, std::int32_t y, std::int32_t width,
                   std::int32_t height, Enum format, const void* pixels) {
    // The pixel type is fixed to unsigned bytes here, as in TexImage2D, so the format must match
    // the texture's byte layout.
    glTexSubImage2D(target, level, x, y, width, height, format, GL_UNSIGNED_BYTE, pixels);
}
void TexParameter(Enum target, Enum name, std::int32_t value) { glTexParameteri(target, name, value); }
// The texture environment target is always GL_TEXTURE_ENV.
void TexEnv(Enum name, std::int32_t value) { glTexEnvi(GL_TEXTURE_ENV, name, value); }
std::int32_t GetTexLevelParameter(Enum target, std::int32_t level, Enum name) {
    GLint value = 0;
    glGetTexLevelParameteriv(target, level, name, &value);
    return value;
}

// One display list name is reserved. glGenLists returns 0 when it cannot reserve one.
std::uint32_t GenList() { return glGenLists(1); }
void DeleteList(std::uint32_t name) { glDeleteLists(name, 1); }
bool IsList(std::uint32_t name) { return glIsList(name) == GL_TRUE; }
// GL_COMPILE records the commands up to EndList without running them; CallList replays them later.
void NewList(std::uint32_t name) { glNewList(name, GL_COMPILE); }
void EndList() { glEndList(); }
void CallList(std::uint32_t name) { glCallList(name); }

void EnableClientState(Enum array) { glEnableClientState(array); }
void DisableClientState(Enum array) { glDisableClientState(array); }
// The stride is 0, so vertices are tightly packed with two floats each. The array is read at
// DrawArrays time, so it must stay valid until then.
void VertexPointer(const float* xy) { glVertexPointer(2, GL_FLOAT, 0, xy); }
// The colours are four tightly packed floats each, read at draw time.
void ColorPointer(const float* rgba) { glColorPointer(4, GL_FLOAT, 0, rgba); }
// The texture coordinates are two tightly packed floats each, read at draw time.
void TexCoordPointer(const float* st) { glTexCoordPointer(2, GL_FLOAT, 0, st); }
void DrawArrays(Enum mode, std::int32_t first, std::int32_t count) { glDrawArrays(mode, first, count); }

std::int32_t ScaleImage(Enum format, std::int32_t widthIn, std::int32_t heightIn, const void* dataIn,
                        std::int32_t widthOut, std::int32_t heightOut, void* dataOut) {
    // Both images use unsigned bytes. The GLU result is returned as is: 0 on success, a GLU error
    // code otherwise.
    return gluScaleImage(format, widthIn, heightIn, GL_UNSIGNED_BYTE, dataIn, widthOut, heightOut, GL_UNSIGNED_BYTE,
                         dataOut);
}
std::int32_t Build2DMipmaps(Enum target, Enum internalFormat, std::int32_t width, std::int32_t height, Enum format,
                            const void* data) {
    // Every mipmap level is scaled down from the given image and uploaded. The result is 0 on
    // success, or a GLU error code.
    return gluBuild2DMipmaps(target, static_cast<GLint>(internalFormat), width, height, format, GL_UNSIGNED_BYTE,
                             data);
}

namespace {

using TessCallback = void(GLAPIENTRY*)();

// The tessellator callbacks feed each primitive GLU produces straight into immediate mode, so
// triangles are drawn while the polygon is ended.
void GLAPIENTRY TessBegin(GLenum mode) { glBegin(mode); }
// The vertex data is the pointer passed as the third argument of gluTessVertex, that is, one xyz
// triple of doubles.
void GLAPIENTRY TessVertex(void* vertex) { glVertex3dv(static_cast<const GLdouble*>(vertex)); }
void GLAPIENTRY TessEnd() { glEnd(); }

} // namespace

Tessellator::Tessellator() {
    // m_native is assigned only after all setup has run, so a failed gluNewTess leaves FillContour
    // and the destructor doing nothing with GLU.
    GLUtesselator* tess = gluNewTess();
    if (tess == nullptr)
        return;
    // A fixed normal of +z tells GLU the contour lies in the xy plane, so it does not have to
    // compute one.
    gluTessNormal(tess, 0.0, 0.0, 1.0);
    gluTessProperty(tess, GLU_TESS_TOLERANCE, 1.0);
    // gluTessCallback takes a generic callback type, so each function is cast to it. GLU calls it
    // back with the real signature for that callback kind.
    gluTessCallback(tess, GLU_TESS_BEGIN, reinterpret_cast<TessCallback>(&TessBegin));
    gluTessCallback(tess, GLU_TESS_VERTEX, reinterpret_cast<TessCallback>(&TessVertex));
    gluTessCallback(tess, GLU_TESS_END, reinterpret_cast<TessCallback>(&TessEnd));
    m_native = tess;
}

Tessellator::~Tessellator() {
    if (m_native != nullptr)
        gluDeleteTess(static_cast<GLUtesselator*>(m_native));
}

void Tessellator::FillContour(const double* xyz, std::size_t count) {
    // Fewer than three points enclose no area, so nothing is drawn.
    if (m_native == nullptr || count < 3)
        return;
    auto* tess = static_cast<GLUtesselator*>(m_native);
    // Turning boundary-only mode off makes GLU emit filled triangles through the Begin, Vertex and
    // End callbacks rather than outlines.
    gluTessProperty(tess, GLU_TESS_BOUNDARY_ONLY, GL_FALSE);
    gluTessBeginPolygon(tess, nullptr);
    gluTessBeginContour(tess);
    // xyz must hold 3 × count doubles. For count 4, the loop passes xyz, xyz+3, xyz+6 and xyz+9,
    // reading up to xyz[11]. GLU keeps these pointers until gluTessEndPolygon, which runs before
    // this method returns.
    for (std::size_t i = 0; i < count; ++i) {
        // GLU takes non-const pointers but only reads them here.
        auto* point = const_cast<double*>(xyz + i * 3);
        gluTessVertex(tess, point, point);
    }
    gluTessEndContour(tess);
    gluTessEndPolygon(tess);
}

} // namespace Oryx::Platform::GL
