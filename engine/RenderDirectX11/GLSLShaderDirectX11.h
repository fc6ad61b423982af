#pragma once

#include "ConstantBufferBindings.h"
#include "D3D11.h"
#include "D3D11ShaderReflection.h"
#include "D3DCompiler.h"
#include "shaders/GLSLShader.h"
#include "uniforms/GLSLUniformType.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace E2 {

class FileAbstractor;
class GLSLUniformLayout;
class GLSLUniforms;

// The layouts of a program's parameter blocks by block name, shared by its
// stages so that a block two stages declare has one layout (one reference
// each, released by the owner of the map).
using UniformLayoutMap = std::map<std::string, GLSLUniformLayout*>;
void ReleaseLayouts(UniformLayoutMap& layouts);

// One stage of a Direct3D 11 program. The engine's shader text is compiled
// as HLSL behind the stage's include header; the shader object is made from
// the byte code, which is kept until both the uniforms have been determined
// from it by reflection and it has been stored in the shader cache (or came
// from there). The texture list says which texture of the stage sits on
// which register and which unit the program gave it.
//
// Built on the thread that builds programs, bound on the drawing thread
// afterwards: no lock.
class GLSLShaderDirectX11 : public GLSLShader
{
public:
    static constexpr uint32_t kUniformsDetermined = 1;
    static constexpr uint32_t kCodeStored = 2;
    // The byte-code record refuses a length above this.
    static constexpr uint32_t kMaxCodeBytes = 999999;
    static constexpr const char* kSourceFile = "..\\..\\engine\\RenderDirectX11\\GLSLShaderDirectX11";

    struct TextureEntry
    {
        Zel::PString name;
        int32_t unit = 0;
        int32_t reg = 0;
    };

    explicit GLSLShaderDirectX11(int32_t stage);
    ~GLSLShaderDirectX11() override;

    // "vs_5_0", "gs_5_0", "ps_5_0"; null outside 0..2.
    static const char* StageTarget(int32_t stage);
    // "Vertex", "Geometry", "Fragment"; "Undefined" outside 0..2.
    static const char* StageName(int32_t stage);
    // The engine type and element count of a reflected variable type.
    static GLSLUniformType MapVariableType(const D3D11_SHADER_TYPE_DESC& type, int32_t* count);

    // The assembled text (prefix, four line breaks, the include header of the
    // block list, four line breaks, the source) compiled for the stage, and
    // the stage's object made from it. Failures are reported (code 2) and
    // leave neither object nor byte code.
    bool LoadShader(const char* source, const char* fileName, const char* prefix, const UniformBlockList& blocks);
    // GLSLShader: LoadShader with the declared bindings as the block list.
    bool Compile(const char* source, const char* shaderName, const char* segments,
                 std::span<const BlockBinding> bindings) override;
    void GetIncludeFolders(std::vector<std::string>& folders, const std::string& path) const override;
    // The four paths a source file of the stage is looked for at, in order:
    // the folder's DX11 folder with the name and with the name + lower-case
    // extension + ".hlsl", then the folder itself with both.
    static void GetSourceFileCandidates(std::vector<std::string>& out, const std::string& path);

    // Sets the object on its stage of the context; false without one.
    bool Bind(ID3D11DeviceContext* context) const;

    // The byte-code record: a big-endian length (1..999999, and no more than
    // the file still holds) and the bytes. LoadCode makes the stage's object
    // from them; SaveCode writes them and marks the code stored.
    bool LoadCode(FileAbstractor& file);
    bool SaveCode(FileAbstractor& file);
    void MarkCodeSaved();

    // Reflection over the byte code: every constant buffer becomes a block
    // record of this stage's list of uniforms (a buffer without variables
    // is passed over); a parameter block with a wanted variable (wanted null:
    // every variable is) gets the layout of its variables (from layouts when
    // a stage before made it, else a new one put there), one without keeps
    // its record without a layout; with listTextures the stage's textures
    // are listed. A buffer no table or binding names fails (reported with
    // its name).
    bool DetermineUniforms(GLSLUniforms* uniforms, UniformLayoutMap& layouts,
                           std::span<const BlockBinding> bindings, bool materialProgram,
                           const std::vector<Zel::PString>* wanted, bool listTextures, bool* found);

    void SetTextureUnit(const Zel::PString& name, int32_t unit);
    // The register of the first texture of the unit; 0 for none.
    int32_t FindTextureRegister(int32_t unit) const;

    uint32_t GetFlags() const { return m_flags; }
    ID3DBlob* GetByteCode() const { return m_code; }
    const std::vector<TextureEntry>& GetTextures() const { return m_textures; }
    IUnknown* GetObject() const;

private:
    bool CreateObject(const void* code, size_t length);
    void ReleaseObject();
    void ReleaseCode();
    void Report(int32_t line, const char* summary, const std::string& details) const;

    ID3D11VertexShader* m_vertex = nullptr;
    ID3D11GeometryShader* m_geometry = nullptr;
    ID3D11PixelShader* m_pixel = nullptr;
    uint32_t m_flags = 0;
    ID3DBlob* m_code = nullptr;
    std::vector<TextureEntry> m_textures;
};

} // namespace E2
