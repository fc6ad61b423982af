/*
 * Exercises the GL layer on headless EGL pbuffers, so no display is needed. Headless opens a
 * window, sets its pixel format and creates a context in that order, because context creation is
 * refused before a format is set. The tests then make the context current, load the GL entry
 * points and check drawing, refusals or object sharing. A context is released from its thread
 * before another thread or the helper's destructor deals with it.
 */
#include "PlatformGL.h"

#include <GL/glew.h>

#include <gtest/gtest.h>

#include <thread>

using namespace PlatformGL;

namespace {

PIXELFORMATDESCRIPTOR OpenGLFormat()
{
    PIXELFORMATDESCRIPTOR pfd;
    pfd.dwFlags = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_DOUBLEBUFFER;
    return pfd;
}

// Owns one window and its context. Open may stop halfway; the destructor then frees whatever was
// made, the context before its window.
struct Headless
{
    HGLDC dc = nullptr;
    HGLRC rc = nullptr;
    bool Open(int32_t w, int32_t h)
    {
        dc = CreateDeviceWindow(Driver::Egl, w, h, "test");
        if (!dc)
            return false;
        const PIXELFORMATDESCRIPTOR pfd = OpenGLFormat();
        const int32_t format = ChoosePixelFormat(dc, &pfd);
        if (format == 0 || !SetPixelFormat(dc, format, &pfd))
            return false;
        rc = wglCreateContext(dc);
        return rc != nullptr;
    }
    ~Headless()
    {
        if (rc)
            wglDeleteContext(rc);
        DestroyDeviceWindow(dc);
    }
};

} // namespace

TEST(PlatformGL, HeadlessContextClearsToTheColourAskedAndReadsItBack)
{
    Headless gl;
    ASSERT_TRUE(gl.Open(32, 16)) << GetLastErrorText();
    EXPECT_EQ(wglGetCurrentContext(), nullptr); // not current until made so
    ASSERT_TRUE(wglMakeCurrent(gl.dc, gl.rc)) << GetLastErrorText();
    EXPECT_EQ(wglGetCurrentContext(), gl.rc);
    int32_t code = -1;
    ASSERT_TRUE(LoadEntryPoints(&code)) << GetLastErrorText();
    EXPECT_TRUE(code == GLEW_OK || code == GLEW_ERROR_NO_GLX_DISPLAY) << code;
    ASSERT_NE(glGetStringi, nullptr); // an entry point beyond GL 1.1 was loaded
    EXPECT_TRUE(wglSwapIntervalEXT(0));
    EXPECT_EQ(wglGetSwapIntervalEXT(), 0);
    // Negative intervals are the exception to a pbuffer taking what it is given.
    EXPECT_FALSE(wglSwapIntervalEXT(-1));

    // The inputs land on whole byte values, so the comparison can be exact: 0.2 * 255 = 51, 0.4 *
    // 255 = 102, 0.6 * 255 = 153.
    struct Case
    {
        float r, g, b;
        uint8_t expect[3];
    } cases[] = {
        {1.0f, 0.0f, 0.0f, {255, 0, 0}},
        {0.0f, 1.0f, 0.0f, {0, 255, 0}},
        {0.2f, 0.4f, 0.6f, {51, 102, 153}},
    };
    for (const Case& c : cases) {
        glClearColor(c.r, c.g, c.b, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        ASSERT_TRUE(SwapBuffers(gl.dc));
        uint8_t pixel[4] = {};
        // Pixel (31, 15) is the far corner of the 32 by 16 surface, so a surface smaller than
        // asked would show here.
        glReadPixels(31, 15, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
        EXPECT_EQ(pixel[0], c.expect[0]);
        EXPECT_EQ(pixel[1], c.expect[1]);
        EXPECT_EQ(pixel[2], c.expect[2]);
        EXPECT_EQ(pixel[3], 255);
    }
    EXPECT_TRUE(wglMakeCurrent(gl.dc, nullptr));
    EXPECT_EQ(wglGetCurrentContext(), nullptr);
}

TEST(PlatformGL, MisuseIsRefusedWithAReason)
{
    EXPECT_EQ(CreateDeviceWindow(Driver::Egl, 0, 10, "x"), nullptr);
    EXPECT_NE(GetLastErrorText().find("size"), std::string::npos);
    EXPECT_EQ(CreateDeviceWindow(Driver::Egl, 10, 100000, "x"), nullptr);

    HGLDC dc = CreateDeviceWindow(Driver::Egl, 8, 8, "x");
    ASSERT_NE(dc, nullptr);
    EXPECT_EQ(wglCreateContext(dc), nullptr); // no pixel format yet
    // Its dwFlags stay 0, so OpenGL support is not requested and no format fits.
    PIXELFORMATDESCRIPTOR noGL;
    EXPECT_EQ(ChoosePixelFormat(dc, &noGL), 0);
    const PIXELFORMATDESCRIPTOR pfd = OpenGLFormat();
    // A refused number must not use up the window's single chance: format 1 is still accepted
    // below.
    EXPECT_FALSE(SetPixelFormat(dc, 2, &pfd));
    ASSERT_EQ(ChoosePixelFormat(dc, &pfd), 1);
    ASSERT_TRUE(SetPixelFormat(dc, 1, &pfd));
    EXPECT_FALSE(SetPixelFormat(dc, 1, &pfd)); // a window's format is set once
    EXPECT_FALSE(wglDeleteContext(nullptr));
    EXPECT_FALSE(LoadEntryPoints()); // nothing current on this thread
    EXPECT_FALSE(wglSwapIntervalEXT(0));
    EXPECT_EQ(wglGetSwapIntervalEXT(), -1);
    DestroyDeviceWindow(dc);
}

TEST(PlatformGL, SharedContextOnAnotherThreadSeesTheTexture)
{
    Headless gl;
    ASSERT_TRUE(gl.Open(8, 8)) << GetLastErrorText();
    HGLRC second = wglCreateContext(gl.dc, gl.rc);
    ASSERT_NE(second, nullptr) << GetLastErrorText();
    ASSERT_TRUE(wglMakeCurrent(gl.dc, gl.rc));
    ASSERT_TRUE(LoadEntryPoints());
    GLuint texture = 0;
    glGenTextures(1, &texture);
    // glIsTexture reports a generated name as a texture only once it has been bound.
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 4, 4, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    // Completes the texture's creation before the other context looks for it.
    glFinish();
    ASSERT_TRUE(wglMakeCurrent(gl.dc, nullptr));

    bool seen = false;
    std::thread other([&] {
        HGLDC dc = CreateDeviceWindow(Driver::Egl, 4, 4, "other");
        const PIXELFORMATDESCRIPTOR pfd = OpenGLFormat();
        // The second context was made for gl.dc but is used on this window, which is given the
        // same pixel format.
        if (dc && ChoosePixelFormat(dc, &pfd) == 1 && SetPixelFormat(dc, 1, &pfd) && wglMakeCurrent(dc, second)) {
            seen = glIsTexture(texture) == GL_TRUE;
            wglMakeCurrent(dc, nullptr);
        }
        DestroyDeviceWindow(dc);
    });
    // The join also makes the thread's write to seen visible here.
    other.join();
    EXPECT_TRUE(seen);
    wglDeleteContext(second);
}
