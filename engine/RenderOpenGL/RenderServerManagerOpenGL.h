#pragma once

#include "GLDebugOutput.h"
#include "GLDeviceQueue.h"
#include "OpenGLExtensions.h"
#include "PlatformGL.h"
#include "manager/RenderServerManager.h"
#include "views/RenderWindow.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace E2 {

class LoadingContextOpenGL;

// What the OpenGL context says of itself, read once the context is current.
struct RendererInfoOpenGL
{
    std::string api = "OpenGL";
    std::string versionText;
    std::string vendor;
    std::string renderer;
    int32_t versionCode = 0;
    // Depth is kept at full range or in 32-bit textures (flag 6 or 7).
    bool capabilityFlag = false;
    // "OpenGL <major>.<minor>" and the version text read as a number.
    std::string description;
    int32_t major = 0;
    int32_t minor = 0;
    float versionNumber = 0.0f;
    // GL_MAX_UNIFORM_BLOCK_SIZE, GL_MAX_TEXTURE_IMAGE_UNITS, and the number
    // of 4 x 4 float matrices one uniform block holds.
    int32_t maxUniformBlockSize = 0;
    int32_t textureImageUnits = 0;
    int32_t influenceMatrices = 0;
    // The samples a multisampled target may have: the smaller of the colour
    // and depth texture limits, so both of a frame's targets agree.
    int32_t maxTargetSamples = 0;
    // Data folders of this back end, most specific first; the empty entry is
    // the data folder itself.
    std::vector<std::string> folders;
};

// The back end's data folders for a context version: "OpenGL/OpenGL41" for
// 4.1 to 4.x, "OpenGL/OpenGL33" from 3.3 on, then "OpenGL" and "".
std::vector<std::string> BuildOpenGLFolderList(int32_t major, int32_t minor);
// A core context of 3.3 or later.
bool IsSupportedOpenGLVersion(int32_t major, int32_t minor);

// The OpenGL back end's state of a render window: presenting keeps nothing
// in it, and the window holds it for its whole life.
class APIInfoOpenGL : public RenderWindow::APIInfo
{};

// The OpenGL server manager: the feature flags from the capability check, the
// limits the context gives, and the contexts of the render threads. It makes
// no context itself: the platform subclass does, on the control thread, and
// every GL call here runs with that context current.
class RenderServerManagerOpenGL : public RenderServerManager
{
public:
    RenderServerManagerOpenGL();
    ~RenderServerManagerOpenGL() override;

    bool Initialize(Zel::ParamList* engineSettings, const RenderServerSettings& loadSettings) override;
    // Flags 0 to 11; false above.
    bool IsFeatureSupported(int32_t flag) override;
    // Flag 12 + index for index 0 to 6; false otherwise.
    bool IsExtensionFeatureSupported(int32_t index) const;
    RenderContext* CreateRenderContext(int32_t kind) override;
    // The calling thread loads textures and buffers on a context of its own
    // (made at its first load) until EndThreadLoading; the base has no
    // device, so its threads' loads stay where they are.
    virtual void OfferThreadLoading() {}
    virtual void EndThreadLoading() {}
    // A draw or swap thread's own GL context, made in the device's share
    // group and current on the calling thread; null when there is none to
    // share (the base has no device) or it cannot be made.
    virtual std::unique_ptr<LoadingContextOpenGL> MakeThreadContext();
    // The calling thread draws on its own context from now on (the device
    // work it asks for is ordered with its commands), until EndThreadDrawing,
    // which first runs what was handed to its lane.
    // Whether a thread's own context is made on the thread itself (at its
    // Initialize), not through the control thread (at its first frame).
    virtual bool MakesThreadContextsOnTheirThread() const { return true; }
    virtual void BeginThreadDrawing() {}
    virtual void EndThreadDrawing() {}
    // On a drawing thread: runs what was handed to its lane.
    virtual void RunThreadLane() {}
    // The drawable a thread's own context draws a window's buffers in; null
    // where none can be current on such a thread.
    virtual PlatformGL::HGLDC GetThreadWindowDrawable() const { return nullptr; }
    // The queue of the device whose context owns this server's GL names, for
    // objects that must delete theirs there whichever thread lets them go;
    // null where the base has no device.
    virtual GLDeviceQueueRef GetOwningDeviceQueue() const { return nullptr; }
    int32_t GetBackEndCode() override { return 1; }
    // Reads "debugOpenGL"; the platform subclass makes the context after it.
    bool InitGlobalDevice() override;
    // The capability check, then the texture limits and viewport bounds.
    bool PostContextInitialization() override;
    // The base window with the OpenGL window state and, as its output frame,
    // a frame without targets standing for the window's own buffers at the
    // system window's client size (the viewport of a frame drawn into it).
    RenderWindow* CreateRenderWindow(E2SystemWindow* systemWindow) override;

    // The device check on the current context: refuses a version below 3.3
    // (failure kind 6, "Unsupported platform.") and fills the renderer
    // information's description, limits and folder list.
    bool CheckDevice();
    // GL_MAJOR_VERSION and GL_MINOR_VERSION of the current context.
    virtual void QueryVersion(int32_t& major, int32_t& minor);
    // GL_MAX_UNIFORM_BLOCK_SIZE and GL_MAX_TEXTURE_IMAGE_UNITS.
    virtual void QueryShaderLimits(int32_t& maxUniformBlockSize, int32_t& textureImageUnits);
    // GL_MAX_COLOR_TEXTURE_SAMPLES and GL_MAX_DEPTH_TEXTURE_SAMPLES.
    virtual void QuerySampleLimits(int32_t& colourSamples, int32_t& depthSamples);
    // Part of the device check: the samples of multisampled targets, the
    // smaller of the colour and depth limits. A device with fewer than 2
    // (software renderers on some window systems) still starts: its targets
    // are made without multisampling, and a warning says so.
    bool CheckMultisampleSupport();

    // Case-insensitive, among the context's indexed extension strings.
    virtual bool HasExtension(const char* name);
    // GL_VERSION of the current context, or null when there is none.
    virtual const char* QueryVersionText();
    // glDepthRange(-1, 1), read back, then restored to (0, 1).
    virtual void ProbeDepthRange(float range[2]);
    // GL_TEXTURE_DEPTH_SIZE of a 128 x 128 GL_DEPTH_COMPONENT32 texture.
    virtual int32_t ProbeDepthTextureBits();

    RendererInfoOpenGL& GetRendererInfo() { return m_info; }
    // The API name of the renderer information, "OpenGL", once a context
    // has described itself; empty before that (window titles then say there
    // is no renderer information). Any thread.
    std::string GetRendererName() const override;
    const uint8_t* GetFeatureFlags() const { return m_features; }
    bool IsDebugEnabled() const { return m_debug; }
    // The driver's debug output, there while "debugOpenGL" is set and the
    // context offers it.
    GLDebugOutput* GetDebugOutput() const { return m_debugOutput.get(); }
    // (0, 0, width, height) of GL_MAX_VIEWPORT_DIMS.
    const float* GetViewportBounds() const { return m_viewportBounds; }
    const int32_t* GetTextureLimitPair() const { return m_limitPair; }

protected:
    Zel::ParamList* GetEngineSettings() const { return m_settings; }
    // The version, vendor and renderer texts of the current context.
    void ReadRendererInfo();
    // With "debugOpenGL", installs the debug output on the current context.
    void InstallDebugOutput();
    // Takes it off the current context and deletes it.
    void RemoveDebugOutput();

private:
    Zel::ParamList* m_settings = nullptr;
    bool m_debug = false;
    std::unique_ptr<GLDebugOutput> m_debugOutput;
    uint8_t m_features[kGLFeatureFlagCount] = {};
    RendererInfoOpenGL m_info;
    std::atomic<bool> m_infoRead{false};
    float m_viewportBounds[4] = {};
    int32_t m_limitPair[2] = {};
};

} // namespace E2
