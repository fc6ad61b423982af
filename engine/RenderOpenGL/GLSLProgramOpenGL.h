#pragma once

#include "GLDeviceQueue.h"
#include "PlatformGL.h"
#include "ProgramBinaryRecord.h"
#include "shaders/GLSLShader.h"
#include "uniforms/GLSLUniformType.h"
#include "sync/ZelReferenceCount.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace E2 {

class RenderServerManagerOpenGL;

// GL_VERTEX_SHADER, GL_GEOMETRY_SHADER, GL_FRAGMENT_SHADER; 0 for another.
uint32_t GLShaderTypeOfStage(int32_t stage);
// "Vertex", "Geometry", "Fragment"; "Undefined" for another.
const char* StageName(int32_t stage);

// The kind a GL uniform type is kept as; "Float4" for the types the model
// has no kind of (GL_FLOAT_MAT2, doubles, samplers).
GLSLUniformType UniformKindOfGLType(uint32_t glType);

// One uniform of a block as the driver reports it: the name without the
// block's prefix and cut at its first "[", the array size, the kind and the
// byte offset inside the block.
struct DiscoveredUniform
{
    std::string name;
    GLSLUniformType kind = kUniformUndefined;
    int32_t count = 1;
    int32_t offset = 0;
};

// Where a program's uniform discovery goes: the uniform model of the
// program and its material. The back end reads the blocks from the driver;
// the model resolves bindings, chooses layouts and checks material slots.
class UniformDiscoverySink
{
public:
    virtual ~UniformDiscoverySink() = default;
    // The block's binding point, -1 when the name resolves to none; the
    // parameter flag is asked for only when the program has a material.
    virtual int32_t ResolveBlockBinding(const std::string& block, bool* parameterFlag) = 0;
    virtual bool HasMaterialGroup() const = 0;
    // A parameter block's uniforms, for the model's slot check and layout;
    // false when the material's group is assigned and refuses a new block.
    virtual bool AddParameterBlock(const std::string& block, int32_t binding, int32_t dataSize,
                                   const std::vector<DiscoveredUniform>& uniforms) = 0;
    // A buffer block (no parameter flag, binding above 8); false as above.
    virtual bool AddBufferBlock(const std::string& block, int32_t binding) = 0;
    // Appends the block to the program's list (OpenGL keeps one list).
    virtual void AddEntry(const std::string& block, int32_t binding) = 0;
};

// The engine's fixed uniform binding points: the engine's own blocks 0 to 8,
// "materialBlock0" to "materialBlock7" at 9 to 16, the post-processing
// blocks at 18 to 28; -1 for any other name. Compared without case. Only
// "MaterialData" is a parameter block among them.
int32_t FixedBlockBinding(const char* name, bool* parameterFlag);

// Which way the driver names a block's members: undecided (-1) until the
// first discovery looks at a uniform, then 1 when it names them
// "Block.member", 0 when it gives the bare member name. Process-wide.
int32_t GetBlockMemberPrefixDecision();

// Where a shader's or program's GL name goes when its object does. Names
// belong to the share group of the context that made them, and the last
// release may come on any thread, with another server's context (or none)
// current there: deleting it there would delete that context's object of the
// same number. So the name is deleted through its device's queue (at once on
// the device thread, else at the device's next pump; nothing once the device
// has closed, its names went with its context). Without a device queue only
// the context that made it deletes it, and only while current.
class GLNameHome
{
public:
    enum class Kind : uint8_t
    {
        kShader,
        kProgram,
    };
    // On the thread that makes the name: its device's queue and the
    // thread's current context.
    void Take(RenderServerManagerOpenGL* manager);
    void Delete(Kind kind, uint32_t name) const;

private:
    GLDeviceQueueRef m_queue;
    PlatformGL::HGLRC m_context = nullptr;
};

// One stage of a program compiled into a GL shader object. Made and used on
// a thread with a current context of the device's share group.
class GLSLShaderOpenGL : public Zel::ReferenceCount
{
public:
    GLSLShaderOpenGL(int32_t stage, RenderServerManagerOpenGL* manager = nullptr);
    ~GLSLShaderOpenGL() override;

    // Compiles the segments text (beginning with the preamble), a newline and
    // the source. A failure is reported with the driver's log and leaves the
    // GL name at 0. With "debugOpenGL" the full text is also written to the
    // user cache's "ShaderDebug/OpenGL_3.3" folder, named by stage and the
    // shader name's last component.
    bool Compile(const char* source, const char* shaderName, const char* segments);
    // x/y/z gives x/y/GL/z, then x/y/z; z gives GL/z, then z.
    static void GetIncludeFolders(std::vector<std::string>& list, const std::string& path);

    int32_t GetStage() const { return m_stage; }
    uint32_t GetName() const { return m_name; }
    // Deletes the GL shader; the object stays in its program's place.
    void DeleteShaderObject();

private:
    void DumpText(const char* shaderName, const std::string& text) const;

    int32_t m_stage;
    RenderServerManagerOpenGL* m_manager;
    uint32_t m_name = 0;
    GLNameHome m_home;
};

// A program of up to three stages: attribute locations bound before it is
// linked, sampler units set on it, uniform blocks bound to their points, and
// its driver binary saved to and restored from the shader cache, so that
// later starts need not compile. The binary read back is outside input: a
// wrong key, a cut or oversized record, or one the driver refuses answers
// false and the caller compiles again.
class GLSLProgramOpenGL : public Zel::ReferenceCount
{
public:
    static constexpr int32_t kUniformsDetermined = 1;
    static constexpr int32_t kShadersNotNeeded = 2;
    // The largest binary a cache record may hold, as for the cache's other
    // code records: a longer one is neither written nor read.
    static constexpr uint32_t kMaxBinaryBytes = 999999;

    // Makes the GL program.
    explicit GLSLProgramOpenGL(const char* programName, RenderServerManagerOpenGL* manager = nullptr);
    ~GLSLProgramOpenGL() override;

    // Puts the shader in its stage's place (dropping the one there) and
    // attaches it. Always true.
    bool AttachShader(GLSLShaderOpenGL* shader);
    void DetachShader(GLSLShaderOpenGL* shader);
    void BindAttribLocation(int32_t index, const char* attribute);
    // Links; on success the program is left in use. A failure is reported
    // with the driver's log.
    bool Link();
    // With the uniforms determined and either force or the shaders no longer
    // needed: detaches and deletes the GL shaders (the objects stay).
    bool ReleaseShaders(bool force);
    void SetSamplerUnit(const char* uniform, int32_t unit);
    // Binds every active block to its point and gives the blocks to the
    // sink. With describe, the blocks and uniforms are also logged.
    bool DetermineUniforms(UniformDiscoverySink& sink, bool describe = false);
    // The program's shader-cache descriptor (its key); none until given.
    void SetDescriptor(const ProgramKey& key);
    bool HasDescriptor() const { return m_descriptor != nullptr; }
    const ProgramKey* GetDescriptor() const { return m_descriptor.get(); }
    // Writes the key record, the binary's format (little-endian), length
    // (big-endian) and bytes; drops the descriptor and the GL shaders.
    bool SaveBinary(ShaderCacheFile& file);
    // Reads a record written by SaveBinary; false (nothing more read) on a
    // key other than the expected one, false on a record cut short or a
    // length past the file's end, false when the driver does not link it.
    bool LoadBinary(ShaderCacheFile& file, const ProgramKey& expected);
    void MarkBinaryLoaded();
    bool Use();

    uint32_t GetProgramName() const { return m_program; }
    const std::string& GetName() const { return m_name; }
    int32_t GetFlags() const { return m_flags; }
    GLSLShaderOpenGL* GetShader(int32_t stage) const;

    // Whether the driver gives program binaries ("GL_ARB_get_program_binary",
    // by name), set once the device is checked.
    static void SetBinarySupport(bool supported);
    static bool HasBinarySupport();

private:
    void ReportFailure(int32_t kind, const char* summary, const std::string& details) const;
    void DescribeBlocks() const;

    std::string m_name;
    RenderServerManagerOpenGL* m_manager;
    uint32_t m_program = 0;
    GLNameHome m_home;
    int32_t m_flags = 0;
    GLSLShaderOpenGL* m_shaders[kStageCount] = {};
    std::unique_ptr<ProgramKey> m_descriptor;
};

} // namespace E2
