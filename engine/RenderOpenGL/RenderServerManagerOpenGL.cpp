/*
 * Brings up the parts of the OpenGL render server that do not depend on the window system:
 * settings, version check, device limits, feature flags and debug output. The GL queries need a
 * context current on the calling thread. ReadRendererInfo has to come before CheckDevice, which
 * parses the version text it stores, and PostContextInitialization fills the feature flags that
 * the two support queries read. Results gather in m_info, m_features and the limit members.
 */
#include "RenderServerManagerOpenGL.h"

#include "FrameBufferManagerOpenGL.h"
#include "GLSLProgramOpenGL.h"
#include "LoadingContextOpenGL.h"
#include "RenderContextOpenGL.h"
#include "RenderTextureBufferOpenGL.h"
#include "VertexArrayOpenGL.h"
#include "views/RenderViewManager.h"
#include "log/ZelLogChannel.h"
#include "paths/ZelDataPaths.h"
#include "system/ZelParamList.h"

#include <GL/glew.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <strings.h>

namespace E2 {

namespace {
constexpr const char* kDeviceSource = "RenderServerManagerOpenGLWin32";
} // namespace

// The list runs from the most specific folder to the most general and ends with an empty name.
// Version 4.6 gives "OpenGL/OpenGL41", "OpenGL/OpenGL33", "OpenGL" and the empty entry; 3.3 and
// 4.0 give the same without the first.
std::vector<std::string> BuildOpenGLFolderList(int32_t major, int32_t minor)
{
    std::vector<std::string> folders;
    std::string base = "OpenGL/";
    if (major == 4 && minor >= 1)
        folders.push_back(base + "OpenGL41");
    if (IsSupportedOpenGLVersion(major, minor))
        folders.push_back(base + "OpenGL33");
    // Drops the trailing slash, which was needed only for joining the subfolder names above.
    base.pop_back();
    folders.push_back(base);
    folders.emplace_back();
    return folders;
}

bool IsSupportedOpenGLVersion(int32_t major, int32_t minor)
{
    // The minor number counts only for major version 3: 3.2 fails and 3.3 passes, while 4.0 passes
    // on its major number although its minor is below 3.
    return major > 3 || (major == 3 && minor >= 3);
}

RenderServerManagerOpenGL::RenderServerManagerOpenGL() = default;
RenderServerManagerOpenGL::~RenderServerManagerOpenGL()
{
    // Runs after any derived class's destructor, so virtual calls made from here can no longer
    // reach a derived override.
    ShutdownIfRunning();
}

bool RenderServerManagerOpenGL::Initialize(Zel::ParamList* engineSettings, const RenderServerSettings& loadSettings)
{
    // Only the pointer is kept. InitGlobalDevice and InstallDebugOutput read through it later, so
    // the settings must live at least that long; null is accepted and leaves the debug options
    // off.
    m_settings = engineSettings;
    // No packed shader set is installed: the shaders are read as text from
    // the server's shader folder, else the installation's resources.
    RenderServerSettings load = loadSettings;
    load.shaderManagerFlag = 1;
    // A folder given by the caller wins. The resources path fills in only for an empty one, and a
    // null path text becomes an empty string.
    if (!*load.shaderFolder.TextOrEmpty())
        load.shaderFolder = Zel::PString(Zel::GetResourcesPath().Text() ? Zel::GetResourcesPath().Text() : "");
    return RenderServerManager::Initialize(engineSettings, load);
}

bool RenderServerManagerOpenGL::IsFeatureSupported(int32_t flag)
{
    // m_features holds two tables end to end, and this covers the first. A flag outside it gives
    // false instead of reading into the second.
    return flag >= 0 && flag < kGLFeatureTableACount && m_features[flag] != 0;
}

bool RenderServerManagerOpenGL::IsExtensionFeatureSupported(int32_t index) const
{
    // The index counts from the start of the second table, so index 2 reads
    // m_features[kGLFeatureTableACount + 2].
    return index >= 0 && index < kGLFeatureTableBCount && m_features[kGLFeatureTableACount + index] != 0;
}

RenderContext* RenderServerManagerOpenGL::CreateRenderContext(int32_t kind)
{
    return new RenderContextOpenGL(kind, this);
}

std::unique_ptr<LoadingContextOpenGL> RenderServerManagerOpenGL::MakeThreadContext()
{
    // No context is made at this level, so callers have to cope with null.
    return nullptr;
}

bool RenderServerManagerOpenGL::InitGlobalDevice()
{
    // Creates no device or context: it only stores the flag that InstallDebugOutput checks, so it
    // must run before that call. Without settings the flag is false.
    bool debug = false;
    if (m_settings)
        m_settings->GetBool("debugOpenGL", debug, false);
    m_debug = debug;
    return true;
}

bool RenderServerManagerOpenGL::HasExtension(const char* name)
{
    // glGetStringi is a pointer loaded through GLEW and is null until that has happened or where
    // the driver lacks it. The answer is then false, the same as for an extension that is not
    // there.
    if (!name || !glGetStringi)
        return false;
    GLint count = 0;
    glGetIntegerv(GL_NUM_EXTENSIONS, &count);
    for (GLint i = 0; i < count; ++i) {
        // Extensions are read one by one because a core profile context does not offer them as a
        // single string. Whole names are compared without regard to case, so a longer name that
        // merely contains the wanted one does not match.
        const auto* text = reinterpret_cast<const char*>(glGetStringi(GL_EXTENSIONS, static_cast<GLuint>(i)));
        if (text && strcasecmp(text, name) == 0)
            return true;
    }
    return false;
}

void RenderServerManagerOpenGL::QueryVersion(int32_t& major, int32_t& minor)
{
    // Contexts older than 3.0 do not know these two queries and leave the values untouched. The
    // zeros then report version 0.0, which CheckDevice rejects.
    GLint values[2] = {0, 0};
    glGetIntegerv(GL_MAJOR_VERSION, &values[0]);
    glGetIntegerv(GL_MINOR_VERSION, &values[1]);
    major = values[0];
    minor = values[1];
}

void RenderServerManagerOpenGL::QueryShaderLimits(int32_t& maxUniformBlockSize, int32_t& textureImageUnits)
{
    // The starting values stand if a query fails, so callers get 1 and not an uninitialised
    // number.
    GLint block = 1;
    GLint units = 1;
    glGetIntegerv(GL_MAX_UNIFORM_BLOCK_SIZE, &block);
    glGetIntegerv(GL_MAX_TEXTURE_IMAGE_UNITS, &units);
    maxUniformBlockSize = block;
    textureImageUnits = units;
}

void RenderServerManagerOpenGL::QuerySampleLimits(int32_t& colourSamples, int32_t& depthSamples)
{
    GLint colour = 0;
    GLint depth = 0;
    glGetIntegerv(GL_MAX_COLOR_TEXTURE_SAMPLES, &colour);
    glGetIntegerv(GL_MAX_DEPTH_TEXTURE_SAMPLES, &depth);
    colourSamples = colour;
    depthSamples = depth;
}

bool RenderServerManagerOpenGL::CheckMultisampleSupport()
{
    int32_t colour = 0;
    int32_t depth = 0;
    QuerySampleLimits(colour, depth);
    // A target needs colour and depth with the same sample count, so the smaller limit decides: 8
    // colour and 4 depth samples give 4. Fewer than 2 only brings a warning, and the method still
    // returns true, so start-up goes on.
    const int32_t samples = std::min(colour, depth);
    m_info.maxTargetSamples = samples;
    if (samples < 2)
        Zel::LogWarning("RenderServerManagerOpenGL::CheckMultisampleSupport> the platform does not have enough "
                        "multi-sampling samples (colour %d, depth %d); targets are made without multisampling",
                        colour, depth);
    return true;
}

bool RenderServerManagerOpenGL::CheckDevice()
{
    int32_t major = 0;
    int32_t minor = 0;
    QueryVersion(major, minor);
    if (!IsSupportedOpenGLVersion(major, minor)) {
        // The failure record stays with the manager's report; the version found is added to it as
        // details before the check gives up, and m_info's version fields are not touched.
        RenderIface::RenderFailure* failure =
            ReportFailure(6, "InitializeGlobalDevice: Unsupported OpenGL version.", kDeviceSource, __LINE__);
        char line[96];
        std::snprintf(line, sizeof(line), "Device %d.%d.   We require 3.3 or greater.", major, minor);
        failure->details = line;
        Zel::LogError("RenderServerManagerOpenGL::CheckDevice> %s", line);
        return false;
    }
    m_info.major = major;
    m_info.minor = minor;
    char description[48];
    std::snprintf(description, sizeof(description), "OpenGL %d.%d", major, minor);
    m_info.description = description;
    // atof stops at the first character that cannot continue the number, so a text starting
    // "4.6.0" gives 4.6. An empty text, as before ReadRendererInfo has run, gives 0.
    m_info.versionNumber = float(std::atof(m_info.versionText.c_str()));
    int32_t block = 1;
    int32_t units = 1;
    QueryShaderLimits(block, units);
    m_info.maxUniformBlockSize = block;
    m_info.textureImageUnits = units;
    // Counts 64 bytes for each matrix, rounded down: a block limit of 16384 bytes gives 256 and
    // 65536 gives 1024. The fallback limit of 1 gives 0.
    m_info.influenceMatrices = block / 64;
    m_info.folders = BuildOpenGLFolderList(major, minor);
    return CheckMultisampleSupport();
}

const char* RenderServerManagerOpenGL::QueryVersionText()
{
    // The string belongs to GL and must not be freed.
    return reinterpret_cast<const char*>(glGetString(GL_VERSION));
}

void RenderServerManagerOpenGL::ProbeDepthRange(float range[2])
{
    // A device that clamps the range reads back 0 and 1; one that keeps it reads back -1 and 1.
    // The last call sets GL's default range, not whatever was set before, so the probe belongs
    // where no other range is in use.
    glDepthRange(-1.0, 1.0);
    glGetFloatv(GL_DEPTH_RANGE, range);
    glDepthRange(0.0, 1.0);
}

int32_t RenderServerManagerOpenGL::ProbeDepthTextureBits()
{
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    // No pixels are uploaded; the storage is made only to ask how many depth bits the driver
    // really gave it, which may be fewer than the 32 requested. The probe leaves the active unit
    // with no 2D texture bound.
    glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT32, 128, 128, 0, GL_DEPTH_COMPONENT, GL_UNSIGNED_INT, nullptr);
    GLint bits = 0;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_DEPTH_SIZE, &bits);
    glBindTexture(GL_TEXTURE_2D, 0);
    glDeleteTextures(1, &texture);
    return bits;
}

void RenderServerManagerOpenGL::ReadRendererInfo()
{
    auto text = [](GLenum name) {
        const auto* value = reinterpret_cast<const char*>(glGetString(name));
        // glGetString can return null, and building a std::string from null is undefined, so null
        // becomes an empty text.
        return std::string(value ? value : "");
    };
    m_info.versionText = text(GL_VERSION);
    m_info.vendor = text(GL_VENDOR);
    m_info.renderer = text(GL_RENDERER);
    m_info.versionCode = ParseVersionNumber(m_info.versionText.c_str());
    // Must stay the last store. It pairs with the acquire load in GetRendererName, so a thread
    // that sees true also sees the fields written above it.
    m_infoRead.store(true, std::memory_order_release);
}

RenderWindow* RenderServerManagerOpenGL::CreateRenderWindow(E2SystemWindow* systemWindow)
{
    RenderWindow* window = RenderServerManager::CreateRenderWindow(systemWindow);
    if (!window)
        return nullptr;
    // This method's own reference is given up after the hand-over, for the API info here and for
    // the output frame below.
    auto* info = new APIInfoOpenGL();
    window->SetAPIInfo(info);
    info->Release();
    int32_t width = 0;
    int32_t height = 0;
    window->GetClientSize(width, height);
    RenderTargetDesc size;
    // A negative size is raised to 0 before the cast; -1 would otherwise become 4294967295.
    size.width = uint32_t(std::max(width, 0));
    size.height = uint32_t(std::max(height, 0));
    auto* frame = new RenderTargetFrameOpenGL();
    frame->Init(size, 1);
    window->SetOutputFrame(frame);
    frame->Release();
    return window;
}

std::string RenderServerManagerOpenGL::GetRendererName() const
{
    // Empty until ReadRendererInfo has finished. The name is returned as a copy, so the caller
    // holds no reference into m_info.
    return m_infoRead.load(std::memory_order_acquire) ? m_info.api : std::string();
}

void RenderServerManagerOpenGL::InstallDebugOutput()
{
    // Does nothing without the debug setting or when output is already installed, so repeated
    // calls do not install a second one.
    if (!m_debug || m_debugOutput)
        return;
    // Presence counts, not the value: "false" switches them on too.
    const bool all = m_settings && m_settings->Has("DebugOpenGLAllMessage");
    const bool synchronous = m_settings && m_settings->Has("debugOpenGLSync");
    m_debugOutput = std::make_unique<GLDebugOutput>(all, synchronous);
    if (!m_debugOutput->IsInstalled()) {
        Zel::LogWarning("RenderServerManagerOpenGL::InstallDebugOutput> the context has no debug output");
        // Dropping the object keeps a non-null m_debugOutput meaning that output is installed, and
        // lets a later call try again.
        m_debugOutput.reset();
    }
}

void RenderServerManagerOpenGL::RemoveDebugOutput()
{
    // Uninstalled before the object is destroyed. With none installed both steps do nothing, and
    // InstallDebugOutput can be called again afterwards.
    if (m_debugOutput)
        m_debugOutput->Uninstall();
    m_debugOutput.reset();
}

bool RenderServerManagerOpenGL::PostContextInitialization()
{
    // Comes first because it fills m_features, which the direct state access switches below depend
    // on. On failure the texture limits and viewport bounds are not set.
    if (!CheckOpenGLCapabilities(m_features, *this))
        return false;
    GLSLProgramOpenGL::SetBinarySupport(HasExtension("GL_ARB_get_program_binary"));
    // Vertex arrays are set up by name where the device can.
    VertexArrayObject::SetDirectStateAccess(IsExtensionFeatureSupported(2));
    // Textures too, where the device also has texture storage.
    RenderTextureBufferOpenGL::SetDirectStateAccess(IsExtensionFeatureSupported(2) && IsExtensionFeatureSupported(0));
    m_info.versionCode = ParseVersionNumber(QueryVersionText());
    Zel::LogProgress("RenderServerManagerOpenGL::PostContextInitialization> OpenGL '%s' version code %d, vendor "
                     "'%s', renderer '%s'",
                     m_info.versionText.c_str(), m_info.versionCode, m_info.vendor.c_str(), m_info.renderer.c_str());
    // Four characters for each flag, a separating space and up to three for its value, plus one
    // for the terminator.
    char line[kGLFeatureFlagCount * 4 + 1] = {};
    size_t at = 0;
    for (int32_t i = 0; i < kGLFeatureFlagCount; ++i)
        at += static_cast<size_t>(std::snprintf(line + at, sizeof(line) - at, "%s%d", i ? " " : "", m_features[i]));
    Zel::LogProgress("RenderServerManagerOpenGL::PostContextInitialization> feature flags 0-18: %s", line);

    GLint renderbuffer = 0;
    GLint texture = 0;
    GLint viewport[2] = {0, 0};
    glGetIntegerv(GL_MAX_RENDERBUFFER_SIZE, &renderbuffer);
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &texture);
    glGetIntegerv(GL_MAX_VIEWPORT_DIMS, viewport);
    // A render target must fit as a renderbuffer, as a texture and within the viewport. Limits of
    // 16384 and 32768 with a 32768 by 32768 viewport give a pair of 16384 by 16384.
    const int32_t m = std::min(renderbuffer, texture);
    m_limitPair[0] = std::min(viewport[0], m);
    m_limitPair[1] = std::min(viewport[1], m);
    int32_t limits[8];
    // The same width and height pair is repeated four times to fill the eight values
    // SetTextureLimits takes.
    for (int32_t i = 0; i < 4; ++i) {
        limits[i * 2] = m_limitPair[0];
        limits[i * 2 + 1] = m_limitPair[1];
    }
    SetTextureLimits(limits);
    // The viewport bounds use the device's full dimensions, not the pair reduced above: in the
    // same example they run from 0 to 32768 while the texture limits stay at 16384.
    GLfloat dims[2] = {0.0f, 0.0f};
    glGetFloatv(GL_MAX_VIEWPORT_DIMS, dims);
    m_viewportBounds[0] = 0.0f;
    m_viewportBounds[1] = 0.0f;
    m_viewportBounds[2] = dims[0];
    m_viewportBounds[3] = dims[1];
    return true;
}

} // namespace E2
