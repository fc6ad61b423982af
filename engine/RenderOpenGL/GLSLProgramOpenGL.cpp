/*
 * Compiles GLSL shaders, links them into programs, binds their uniform blocks to numbered slots
 * and stores linked programs as driver binaries. Shaders are compiled and attached by stage,
 * attribute locations are bound, then Link runs and DetermineUniforms reports the blocks to a
 * sink. LoadBinary can take the place of compiling and linking when the cached key matches. Once
 * the uniforms are determined and a binary is saved or loaded, the shader objects are released. GL
 * names are deleted through GLNameHome, which sends the deletion to where the context is current.
 */
#include "GLSLProgramOpenGL.h"

#include "PlatformGL.h"
#include "RenderServerManagerOpenGL.h"
#include "log/ZelLogChannel.h"
#include "paths/ZelDataPaths.h"

#include <GL/glew.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <strings.h>

namespace E2 {

namespace glprogram {

constexpr const char* kShaderSource = "GLSLShaderOpenGL";
constexpr const char* kProgramSource = "GLSLProgramOpenGL";

// Shared by all programs and false until SetBinarySupport says otherwise; until then SaveBinary
// and LoadBinary both decline.
std::atomic<bool> g_binarySupport{false};
// Whether the driver reports block members as "Block.member": -1 undecided, 0 no, 1 yes. The first
// parameter block member met in the process settles it.
std::atomic<int32_t> g_prefixDecision{-1};

// Logs in any case; the failure record with its details is made only when there is a manager.
void Report(RenderServerManagerOpenGL* manager, int32_t kind, const char* file, const char* summary,
            const std::string& details)
{
    Zel::LogError("%s> %s %s", file, summary, details.c_str());
    if (!manager)
        return;
    RenderIface::RenderFailure* failure = manager->ReportFailure(kind, summary, file, 0);
    failure->details = details;
}

// The driver's info log of a shader or program, or "" when it has none.
std::string InfoLog(GLuint object, bool program)
{
    GLint length = 0;
    if (program)
        glGetProgramiv(object, GL_INFO_LOG_LENGTH, &length);
    else
        glGetShaderiv(object, GL_INFO_LOG_LENGTH, &length);
    if (length <= 0)
        return std::string();
    std::string log(size_t(length), '\0');
    GLsizei written = 0;
    if (program)
        glGetProgramInfoLog(object, length, &written, log.data());
    else
        glGetShaderInfoLog(object, length, &written, log.data());
    // The queried length counts the terminating null while the written one does not, so this trims
    // it. A failed query leaves 0 and gives an empty log.
    log.resize(size_t(std::max<GLsizei>(written, 0)));
    return log;
}

bool Labelled(RenderServerManagerOpenGL* manager)
{
    return manager && manager->IsDebugEnabled() && GLEW_KHR_debug;
}

bool ContextCurrent()
{
    return PlatformGL::wglGetCurrentContext() != nullptr;
}

struct FixedBlock
{
    const char* name;
    int32_t binding;
};
// Block names with their fixed binding slots; 17 is not given to any name here. Slot 8 is special:
// FixedBlockBinding flags it as the parameter block, and DetermineUniforms treats higher slots as
// buffer blocks when there is a material group.
constexpr FixedBlock kFixedBlocks[] = {
    {"ViewParameters", 0},  {"GlobalLightData", 1},      {"OffsetBuffer", 2},          {"TransformBuffer", 3},
    {"InfluenceMatrixArray", 4}, {"ObjectLightData", 5}, {"PSSMGenPerObjectData", 6}, {"ObjectDebugOutputData", 7},
    {"MaterialData", 8},    {"materialBlock0", 9},       {"materialBlock1", 10},       {"materialBlock2", 11},
    {"materialBlock3", 12}, {"materialBlock4", 13},      {"materialBlock5", 14},       {"materialBlock6", 15},
    {"materialBlock7", 16}, {"SizeData", 18},            {"BlitData", 19},             {"ScaleOffset", 20},
    {"effectBlock0", 21},   {"effectBlock1", 22},        {"effectBlock2", 23},         {"effectBlock3", 24},
    {"effectBlock4", 25},   {"effectBlock5", 26},        {"effectBlock6", 27},         {"effectBlock7", 28},
};

} // namespace glprogram

// An unknown stage gives 0, on which Compile skips glCreateShader and reports that no shader could
// be created.
uint32_t GLShaderTypeOfStage(int32_t stage)
{
    switch (stage) {
    case kStageVertex:
        return GL_VERTEX_SHADER;
    case kStageGeometry:
        return GL_GEOMETRY_SHADER;
    case kStageFragment:
        return GL_FRAGMENT_SHADER;
    default:
        return 0;
    }
}

const char* StageName(int32_t stage)
{
    static constexpr const char* kNames[] = {"Vertex", "Geometry", "Fragment"};
    return stage >= 0 && stage < kStageCount ? kNames[stage] : "Undefined";
}

// Unsigned integers share the kind of the signed ones, so GL_UNSIGNED_INT_VEC2 gives kUniformInt2.
// A type without a case is treated as four floats, which also matches the component count of
// GL_FLOAT_MAT2.
GLSLUniformType UniformKindOfGLType(uint32_t glType)
{
    switch (glType) {
    case GL_BOOL:
        return kUniformBool1;
    case GL_BOOL_VEC2:
        return kUniformBool2;
    case GL_BOOL_VEC3:
        return kUniformBool3;
    case GL_BOOL_VEC4:
        return kUniformBool4;
    case GL_INT:
    case GL_UNSIGNED_INT:
        return kUniformInt1;
    case GL_INT_VEC2:
    case GL_UNSIGNED_INT_VEC2:
        return kUniformInt2;
    case GL_INT_VEC3:
    case GL_UNSIGNED_INT_VEC3:
        return kUniformInt3;
    case GL_INT_VEC4:
    case GL_UNSIGNED_INT_VEC4:
        return kUniformInt4;
    case GL_FLOAT:
        return kUniformFloat1;
    case GL_FLOAT_VEC2:
        return kUniformFloat2;
    case GL_FLOAT_VEC3:
        return kUniformFloat3;
    case GL_FLOAT_MAT3:
        return kUniformMatrix3;
    case GL_FLOAT_MAT4:
        return kUniformMatrix4;
    default: // GL_FLOAT_VEC4, GL_FLOAT_MAT2 and the types without a kind
        return kUniformFloat4;
    }
}

// Names match without regard to case: "materialdata" gives 8 and sets the flag, "MATERIALBLOCK0"
// gives 9 and leaves it false. An unknown or null name gives -1. The flag may be null, and is
// cleared before the search so that it is valid on every return.
int32_t FixedBlockBinding(const char* name, bool* parameterFlag)
{
    if (parameterFlag)
        *parameterFlag = false;
    if (!name)
        return -1;
    for (const glprogram::FixedBlock& block : glprogram::kFixedBlocks) {
        if (strcasecmp(block.name, name) == 0) {
            if (parameterFlag)
                *parameterFlag = block.binding == 8;
            return block.binding;
        }
    }
    return -1;
}

int32_t GetBlockMemberPrefixDecision()
{
    return glprogram::g_prefixDecision.load();
}

// --- GLNameHome ---

void GLNameHome::Take(RenderServerManagerOpenGL* manager)
{
    // Must run where the name was made, with that context current. Without a manager there is no
    // queue, and the context remembered here decides later whether a deletion may go ahead.
    m_queue = manager ? manager->GetOwningDeviceQueue() : nullptr;
    m_context = PlatformGL::wglGetCurrentContext();
}

void GLNameHome::Delete(Kind kind, uint32_t name) const
{
    if (!name)
        return;
    // Kind and name are captured by value because the job may run after the owner has been
    // destroyed.
    auto remove = [kind, name] {
        if (!glprogram::ContextCurrent())
            return; // the device's context has already gone, and its names with it
        if (kind == Kind::kProgram)
            glDeleteProgram(name);
        else
            glDeleteShader(name);
    };
    if (m_queue) {
        m_queue->Post(remove); // refused once closed: nothing is left to delete
        return;
    }
    // Without a queue the name is deleted only when the context that was current at Take is
    // current again; in another context the same number could belong to a different object.
    if (m_context && PlatformGL::wglGetCurrentContext() == m_context)
        remove();
}

// --- GLSLShaderOpenGL ---

GLSLShaderOpenGL::GLSLShaderOpenGL(int32_t stage, RenderServerManagerOpenGL* manager)
    : m_stage(stage), m_manager(manager)
{
}

GLSLShaderOpenGL::~GLSLShaderOpenGL()
{
    DeleteShaderObject();
}

void GLSLShaderOpenGL::DeleteShaderObject()
{
    m_home.Delete(GLNameHome::Kind::kShader, m_name);
    m_name = 0;
}

// Replaces the previous shader object, which goes first, so after a failed compile the name is 0
// and nothing of the old shader is left. A null source, name or segment text counts as empty.
bool GLSLShaderOpenGL::Compile(const char* source, const char* shaderName, const char* segments)
{
    const char* name = shaderName ? shaderName : "";
    DeleteShaderObject();
    const GLenum type = GLShaderTypeOfStage(m_stage);
    const GLuint shader = type ? glCreateShader(type) : 0;
    if (shader == 0) {
        glprogram::Report(m_manager, 1, glprogram::kShaderSource, "GLESLoadShader: unable to create shader.",
                          std::string("Program name: ") + name);
        return false;
    }
    if (glprogram::Labelled(m_manager))
        glObjectLabel(GL_SHADER, shader, -1, name);
    // The segments come before the source, followed by a line break so that their last line cannot
    // run into its first. GLSL wants #version ahead of all other code, so when the segments hold
    // code the directive has to be in them.
    std::string text = segments ? segments : "";
    text += "\n";
    text += source ? source : "";
    if (m_manager && m_manager->IsDebugEnabled())
        DumpText(name, text);
    const GLchar* strings[1] = {text.c_str()};
    glShaderSource(shader, 1, strings, nullptr);
    glCompileShader(shader);
    GLint compiled = GL_FALSE;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &compiled);
    if (compiled != GL_TRUE) {
        std::string details = std::string("Shader type: ") + StageName(m_stage) + "\nFilename: " + name;
        // The log is read before the shader is deleted, since it goes with the object.
        const std::string log = glprogram::InfoLog(shader, false);
        if (!log.empty())
            details += "\nGLSL Failure log:\n" + log;
        glDeleteShader(shader);
        glprogram::Report(m_manager, 2, glprogram::kShaderSource, "GLESLoadShader: shader compilation failed.",
                          details);
        return false;
    }
    // Ownership passes to this object only after a successful compile; the failure path above
    // deletes the shader itself.
    m_name = shader;
    m_home.Take(m_manager);
    return true;
}

// Writes the full text handed to the compiler into the user's cache folder for debugging. File
// errors are not reported: the error_code overloads keep the filesystem calls from throwing, and a
// folder that could not be made shows up as a failed open.
void GLSLShaderOpenGL::DumpText(const char* shaderName, const std::string& text) const
{
    const CXString& user = Zel::GetUserDataPath();
    if (user.IsEmpty())
        return;
    // Only the last path part is kept, so "shaders/water.glsl" in the fragment stage ends up as
    // "Fragment_water.glsl". Names with nothing usable after the last slash are skipped.
    std::string last = shaderName;
    const size_t slash = last.find_last_of("/\\");
    if (slash != std::string::npos)
        last = last.substr(slash + 1);
    if (last.empty() || last == "." || last == "..")
        return;
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::path folder = fs::path(user.Text()) / "cache" / "ShaderDebug" / "OpenGL_3.3";
    fs::create_directories(folder, ec);
    // Stages of one program share its name: each keeps a file of its own.
    const fs::path file = folder / (std::string(StageName(m_stage)) + "_" + last);
    // Written under a temporary name and renamed at the end, so a failed write does not leave a
    // half-written file under the final name.
    const fs::path part = fs::path(file.string() + ".part");
    {
        std::ofstream out(part, std::ios::binary | std::ios::trunc);
        if (!out)
            return;
        out.write(text.data(), std::streamsize(text.size()));
        if (!out.flush()) {
            out.close();
            fs::remove(part, ec);
            return;
        }
    }
    fs::rename(part, file, ec);
}

// Lists the paths to try for an include, the GL variant first: "lib/fog.glsl" gives
// "lib/GL/fog.glsl" and then "lib/fog.glsl". Without a folder, "fog.glsl" gives "GL/fog.glsl" and
// "fog.glsl". The entries are whole file paths, and earlier contents of the list are dropped.
void GLSLShaderOpenGL::GetIncludeFolders(std::vector<std::string>& list, const std::string& path)
{
    list.clear();
    const size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash);
    const std::string last = slash == std::string::npos ? path : path.substr(slash + 1);
    auto join = [](const std::string& left, const std::string& right) {
        if (left.empty() || left.back() == '/')
            return left + right;
        return left + "/" + right;
    };
    list.push_back(join(join(folder, "GL"), last));
    list.push_back(join(folder, last));
}

// --- GLSLProgramOpenGL ---

void GLSLProgramOpenGL::SetBinarySupport(bool supported)
{
    glprogram::g_binarySupport.store(supported);
}

bool GLSLProgramOpenGL::HasBinarySupport()
{
    return glprogram::g_binarySupport.load();
}

// Needs a current context, as the program name is created here and its home is recorded at once.
GLSLProgramOpenGL::GLSLProgramOpenGL(const char* programName, RenderServerManagerOpenGL* manager)
    : m_name(programName ? programName : ""), m_manager(manager)
{
    m_program = glCreateProgram();
    m_home.Take(manager);
}

GLSLProgramOpenGL::~GLSLProgramOpenGL()
{
    // Gives back the reference AttachShader took for each stage; a shader that others still hold
    // lives on.
    for (GLSLShaderOpenGL*& shader : m_shaders) {
        if (shader)
            shader->Release();
        shader = nullptr;
    }
    m_home.Delete(GLNameHome::Kind::kProgram, m_program);
}

GLSLShaderOpenGL* GLSLProgramOpenGL::GetShader(int32_t stage) const
{
    return stage >= 0 && stage < kStageCount ? m_shaders[stage] : nullptr;
}

void GLSLProgramOpenGL::ReportFailure(int32_t kind, const char* summary, const std::string& details) const
{
    glprogram::Report(m_manager, kind, glprogram::kProgramSource, summary, details);
}

// Holds one counted reference per stage, and a new shader takes the place of the old one. The
// result is true even for a null shader or an unknown stage, so it tells the caller nothing about
// success.
bool GLSLProgramOpenGL::AttachShader(GLSLShaderOpenGL* shader)
{
    if (!shader || shader->GetStage() < 0 || shader->GetStage() >= kStageCount)
        return true;
    GLSLShaderOpenGL*& place = m_shaders[shader->GetStage()];
    if (place != shader) {
        shader->AddRef();
        if (place)
            place->Release();
        place = shader;
    }
    // A shader that is not compiled yet has name 0: it is kept for its stage but not attached in
    // GL.
    if (m_program && shader->GetName())
        glAttachShader(m_program, shader->GetName());
    return true;
}

void GLSLProgramOpenGL::DetachShader(GLSLShaderOpenGL* shader)
{
    if (!shader || shader->GetStage() < 0 || shader->GetStage() >= kStageCount)
        return;
    // Detached before the reference is released, because the release may destroy the shader and
    // clear its name.
    if (m_program && shader->GetName() && glprogram::ContextCurrent())
        glDetachShader(m_program, shader->GetName());
    GLSLShaderOpenGL*& place = m_shaders[shader->GetStage()];
    if (place == shader) {
        place->Release();
        place = nullptr;
    }
}

// GL applies these locations at the next link, so they must be set before Link.
void GLSLProgramOpenGL::BindAttribLocation(int32_t index, const char* attribute)
{
    if (m_program && attribute && index >= 0)
        glBindAttribLocation(m_program, GLuint(index), attribute);
}

bool GLSLProgramOpenGL::Link()
{
    if (glprogram::Labelled(m_manager))
        glObjectLabel(GL_PROGRAM, m_program, -1, m_name.c_str());
    // The hint counts only for links that follow it, so it has to come before glLinkProgram.
    if (HasBinarySupport())
        glProgramParameteri(m_program, GL_PROGRAM_BINARY_RETRIEVABLE_HINT, GL_TRUE);
    glLinkProgram(m_program);
    GLint linked = GL_FALSE;
    glGetProgramiv(m_program, GL_LINK_STATUS, &linked);
    if (linked == GL_TRUE) {
        // A successful link leaves the program in use, which a following SetSamplerUnit relies on.
        Use();
        return true;
    }
    std::string details = "Program name: " + m_name;
    const std::string log = glprogram::InfoLog(m_program, true);
    if (!log.empty())
        details += "\nGLSL Failure log:\n" + log;
    ReportFailure(2, "GLESLinkProgram: Failed to link shader.", details);
    return false;
}

bool GLSLProgramOpenGL::Use()
{
    glUseProgram(m_program);
    return true;
}

// Frees the GL shader objects but keeps the GLSLShaderOpenGL references. It does nothing until
// DetermineUniforms has succeeded, and without force it also waits until a binary has been saved
// or loaded.
bool GLSLProgramOpenGL::ReleaseShaders(bool force)
{
    if ((m_flags & kUniformsDetermined) && (force || (m_flags & kShadersNotNeeded))) {
        for (GLSLShaderOpenGL* shader : m_shaders) {
            if (!shader || !shader->GetName())
                continue;
            // GL only marks an attached shader for deletion, so it is detached first for the
            // delete to take effect.
            glDetachShader(m_program, shader->GetName());
            shader->DeleteShaderObject();
        }
    }
    return true;
}

// The program must be in use, since glUniform1i writes to the current one. A sampler the shader
// does not use has location -1 and is passed over.
void GLSLProgramOpenGL::SetSamplerUnit(const char* uniform, int32_t unit)
{
    if (!uniform)
        return;
    const GLint location = glGetUniformLocation(m_program, uniform);
    if (location >= 0)
        glUniform1i(location, unit);
}

void GLSLProgramOpenGL::DescribeBlocks() const
{
    GLint blocks = 0;
    glGetProgramiv(m_program, GL_ACTIVE_UNIFORM_BLOCKS, &blocks);
    for (GLint b = 0; b < blocks; ++b) {
        char name[256] = {};
        glGetActiveUniformBlockName(m_program, GLuint(b), sizeof(name), nullptr, name);
        GLint size = 0;
        GLint count = 0;
        glGetActiveUniformBlockiv(m_program, GLuint(b), GL_UNIFORM_BLOCK_DATA_SIZE, &size);
        glGetActiveUniformBlockiv(m_program, GLuint(b), GL_UNIFORM_BLOCK_ACTIVE_UNIFORMS, &count);
        Zel::LogProgress("GLSLProgramOpenGL::DetermineUniforms> %s block %d \"%s\": %d bytes, %d uniforms",
                         m_name.c_str(), b, name, size, count);
    }
}

// Walks the active uniform blocks, binds each to the slot the sink resolves and passes the
// description on. A block without a slot, or one the sink refuses, ends the walk with false; the
// blocks before it have already been bound and handed over, and the determined flag is not set by
// this call.
bool GLSLProgramOpenGL::DetermineUniforms(UniformDiscoverySink& sink, bool describe)
{
    constexpr const char* kAssigned = "DetermineUniforms: Cannot add new block to already assigned material.";
    if (describe)
        DescribeBlocks();
    GLint blocks = 0;
    glGetProgramiv(m_program, GL_ACTIVE_UNIFORM_BLOCKS, &blocks);
    const bool group = sink.HasMaterialGroup();
    for (GLint b = 0; b < blocks; ++b) {
        const GLuint index = GLuint(b);
        char nameText[256] = {};
        glGetActiveUniformBlockName(m_program, index, sizeof(nameText), nullptr, nameText);
        const std::string blockName = nameText;
        bool parameter = false;
        // Without a material group the flag is not asked for and stays false, so blocks are then
        // only bound and entered.
        const int32_t binding = sink.ResolveBlockBinding(blockName, group ? &parameter : nullptr);
        if (binding < 0) {
            ReportFailure(2, "DetermineUniforms: Could not find uniform block binding.",
                          "Program name: " + m_name + "\nUniform name: " + blockName);
            return false;
        }
        glUniformBlockBinding(m_program, index, GLuint(binding));
        GLint dataSize = 0;
        GLint active = 0;
        glGetActiveUniformBlockiv(m_program, index, GL_UNIFORM_BLOCK_DATA_SIZE, &dataSize);
        glGetActiveUniformBlockiv(m_program, index, GL_UNIFORM_BLOCK_ACTIVE_UNIFORMS, &active);
        // The slot is bound, but a block without active uniforms is not passed to the sink at all.
        if (active <= 0)
            continue;
        if (parameter) {
            // GL fills one index per active uniform, so the array must have exactly the count
            // queried above.
            std::vector<GLint> indices(size_t(active), 0);
            glGetActiveUniformBlockiv(m_program, index, GL_UNIFORM_BLOCK_ACTIVE_UNIFORM_INDICES, indices.data());
            std::vector<DiscoveredUniform> uniforms;
            uniforms.reserve(indices.size());
            for (GLint u : indices) {
                char uniformText[256] = {};
                GLint arraySize = 0;
                GLenum type = 0;
                glGetActiveUniform(m_program, GLuint(u), sizeof(uniformText), nullptr, &arraySize, &type,
                                   uniformText);
                std::string name = uniformText;
                const std::string prefix = blockName + ".";
                int32_t undecided = -1;
                // The exchange succeeds only while the value is still -1, so threads that race
                // here agree on one answer. For block "MaterialData" a member "MaterialData.tint"
                // settles it as 1 and is cut to "tint"; a member reported as "tint" settles it as
                // 0 and names stay as they are.
                glprogram::g_prefixDecision.compare_exchange_strong(undecided, name.rfind(prefix, 0) == 0 ? 1 : 0);
                if (glprogram::g_prefixDecision.load() == 1)
                    name = name.size() > prefix.size() ? name.substr(prefix.size()) : std::string();
                // GL reports an array by its first element, so "weights[0]" becomes "weights"; the
                // element count travels separately in arraySize.
                const size_t bracket = name.find('[');
                if (bracket != std::string::npos)
                    name.resize(bracket);
                const GLuint which = GLuint(u);
                GLint offset = 0;
                GLint stride = 0; // read, not used: std140 gives the layout
                glGetActiveUniformsiv(m_program, 1, &which, GL_UNIFORM_OFFSET, &offset);
                glGetActiveUniformsiv(m_program, 1, &which, GL_UNIFORM_ARRAY_STRIDE, &stride);
                uniforms.push_back({name, UniformKindOfGLType(type), arraySize, offset});
            }
            if (!sink.AddParameterBlock(blockName, binding, dataSize, uniforms)) {
                ReportFailure(2, kAssigned, "Program name: " + m_name + "\nUniform name: " + blockName);
                return false;
            }
        } else if (binding > 8 && group) {
            // Reached with a material group for slots above 8, such as materialBlock0 at 9. Slots
            // below 8, such as ViewParameters at 0, get only the entry below.
            if (!sink.AddBufferBlock(blockName, binding)) {
                ReportFailure(2, kAssigned, "Program name: " + m_name + "\nUniform name: " + blockName);
                return false;
            }
        }
        sink.AddEntry(blockName, binding);
    }
    // Opens the way for ReleaseShaders, which would otherwise leave the shader objects alone.
    m_flags |= kUniformsDetermined;
    return true;
}

void GLSLProgramOpenGL::SetDescriptor(const ProgramKey& key)
{
    m_descriptor = std::make_unique<ProgramKey>(key);
}

// Writes the key, the format, the length and then the bytes, in the order and byte order
// LoadBinary reads them. The checks before the first write leave the file untouched when they
// fail.
bool GLSLProgramOpenGL::SaveBinary(ShaderCacheFile& file)
{
    if (!HasBinarySupport() || !m_program || !m_descriptor)
        return false;
    GLint length = 0;
    glGetProgramiv(m_program, GL_PROGRAM_BINARY_LENGTH, &length);
    if (length <= 0)
        return false;
    if (uint32_t(length) > kMaxBinaryBytes) {
        Zel::LogWarning("GLSLProgramOpenGL::SaveBinary> %s: a binary of %d bytes is not cached", m_name.c_str(),
                        int(length));
        return false;
    }
    std::vector<uint8_t> bytes(static_cast<size_t>(length));
    GLsizei written = 0;
    GLenum format = 0;
    glGetProgramBinary(m_program, length, &written, &format, bytes.data());
    // A failed retrieval leaves the written count at 0, so it ends here too.
    if (written != length)
        return false;
    WriteProgramKey(file, *m_descriptor);
    // The key is spent once written: another SaveBinary returns false until SetDescriptor or
    // LoadBinary sets a new one.
    m_descriptor.reset();
    file.WriteU32LE(format);
    file.WriteU32BE(uint32_t(length));
    file.Write(bytes.data(), bytes.size());
    // Marked before the call, because ReleaseShaders(false) does nothing without this flag.
    m_flags |= kShadersNotNeeded;
    ReleaseShaders(false);
    return !file.HasError();
}

// True only when the driver accepted the binary as a linked program. On false the caller still has
// no program from the cache, and the file may have been read part of the way, so its position
// cannot be relied on.
bool GLSLProgramOpenGL::LoadBinary(ShaderCacheFile& file, const ProgramKey& expected)
{
    if (glprogram::Labelled(m_manager))
        glObjectLabel(GL_PROGRAM, m_program, -1, m_name.c_str());
    if (!HasBinarySupport() || !m_program)
        return false;
    ProgramKey key;
    if (!ReadProgramKey(file, key) || key != expected)
        return false;
    // Set as soon as the key matches, so if the binary is refused further down, the program can
    // still be compiled, linked and saved under this key.
    SetDescriptor(expected);
    uint32_t format = 0;
    uint32_t length = 0;
    if (!file.ReadU32LE(format) || !file.ReadU32BE(length))
        return false;
    // The length is the file's word: never more than the file still holds.
    if (length == 0 || length > file.RemainingBytes() || length > kMaxBinaryBytes) {
        Zel::LogWarning("GLSLProgramOpenGL::LoadBinary> %s: a binary of %u bytes with %llu left in the file is "
                        "refused",
                        m_name.c_str(), length, static_cast<unsigned long long>(file.RemainingBytes()));
        return false;
    }
    std::vector<uint8_t> bytes(length);
    if (!file.Read(bytes.data(), bytes.size()))
        return false;
    // Clears errors left by earlier calls. The limit of 32 keeps the loop from running on if the
    // context goes on reporting errors.
    for (int i = 0; i < 32 && glGetError() != GL_NO_ERROR; ++i) {
    }
    glProgramBinary(m_program, format, bytes.data(), GLsizei(length));
    GLint linked = GL_FALSE;
    // Drivers may refuse a binary, for instance after a driver change; that shows in the link
    // status.
    glGetProgramiv(m_program, GL_LINK_STATUS, &linked);
    return linked == GL_TRUE;
}

// For use after LoadBinary succeeded. The shaders are released here only if DetermineUniforms has
// already run; otherwise the flag stays set for a later ReleaseShaders.
void GLSLProgramOpenGL::MarkBinaryLoaded()
{
    m_flags |= kShadersNotNeeded;
    ReleaseShaders(false);
}

} // namespace E2
