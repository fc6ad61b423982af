/*
 * Compiles one shader stage or restores it from cached byte code, makes the Direct3D object from
 * it and reads the stage's uniforms and textures back by reflection. LoadShader and LoadCode both
 * end in CreateObject, which fills the one object pointer that matches the stage. The byte code
 * stays in m_code for two consumers, SaveCode and DetermineUniforms; two flags record which is
 * finished, and the second to finish frees it. SetTextureUnit and FindTextureRegister work on the
 * list that DetermineUniforms builds, so they have nothing to match before it.
 */
#include "GLSLShaderDirectX11.h"

#include "DeviceContextDirectX11.h"
#include "DirectXResultName.h"
#include "RenderDeviceDirectX11.h"
#include "shadercache/ShaderCacheFormat.h"
#include "shaders/FileAbstractor.h"
#include "shaders/UniformBlockTables.h"
#include "uniforms/GLSLUniformLayout.h"
#include "uniforms/GLSLUniforms.h"
#include "log/ZelLogChannel.h"

#include <algorithm>
#include <cctype>
#include <cstring>

namespace E2 {

namespace {

// What differs per stage when compiling and reporting; the stage number is the index into the
// table, so the rows must stay in the order vertex, geometry, fragment.
struct StageRow
{
    const char* target;
    const char* name;
};
constexpr StageRow kStages[3] = {{"vs_5_0", "Vertex"}, {"gs_5_0", "Geometry"}, {"ps_5_0", "Fragment"}};

constexpr UINT kOptimisationLevel3 = 0x8000;

// Relies on the one- to four-component types of a family being consecutive enumerators: three
// columns from kUniformFloat1 gives kUniformFloat1 + 2. The clamp keeps a column count of 0 or
// above 4 inside the family.
GLSLUniformType VectorType(GLSLUniformType one, UINT columns)
{
    const UINT width = std::clamp<UINT>(columns, 1, 4);
    return GLSLUniformType(int32_t(one) + int32_t(width) - 1);
}

} // namespace

void ReleaseLayouts(UniformLayoutMap& layouts)
{
    for (auto& [name, layout] : layouts)
        if (layout)
            layout->Release();
    // Emptying the map keeps a second call from releasing the same layouts again.
    layouts.clear();
}

GLSLShaderDirectX11::GLSLShaderDirectX11(int32_t stage) : GLSLShader(stage) {}

GLSLShaderDirectX11::~GLSLShaderDirectX11()
{
    ReleaseObject();
    ReleaseCode();
}

const char* GLSLShaderDirectX11::StageTarget(int32_t stage)
{
    return stage >= 0 && stage < 3 ? kStages[stage].target : nullptr;
}

const char* GLSLShaderDirectX11::StageName(int32_t stage)
{
    return stage >= 0 && stage < 3 ? kStages[stage].name : "Undefined";
}

GLSLUniformType GLSLShaderDirectX11::MapVariableType(const D3D11_SHADER_TYPE_DESC& type, int32_t* count)
{
    // Reflection gives 0 elements for a variable that is not an array, which counts as one. A
    // float4 array of 8 has Columns 4 and Elements 8 and comes out as the four-component float
    // type with count 8.
    const int32_t elements = std::max<int32_t>(1, int32_t(type.Elements));
    GLSLUniformType result = kUniformFloat1;
    int32_t n = elements;
    switch (type.Class) {
    case D3D_SVC_SCALAR:
        result = type.Type == D3D_SVT_BOOL ? kUniformBool1 : type.Type == D3D_SVT_INT ? kUniformInt1 : kUniformFloat1;
        n = 1;
        break;
    case D3D_SVC_VECTOR:
        if (type.Type == D3D_SVT_BOOL)
            result = VectorType(kUniformBool1, type.Columns);
        else if (type.Type == D3D_SVT_INT)
            result = VectorType(kUniformInt1, type.Columns);
        else if (type.Type == D3D_SVT_FLOAT)
            result = VectorType(kUniformFloat1, type.Columns);
        else
            result = kUniformFloat1;
        break;
    case D3D_SVC_MATRIX_COLUMNS:
        result = type.Rows == 4 ? kUniformMatrix4 : kUniformMatrix3;
        break;
    // Other classes, such as structs and row-major matrices, come back as kUniformFloat1 with a
    // count of 0.
    default:
        result = kUniformFloat1;
        n = 0;
        break;
    }
    if (count)
        *count = n;
    return result;
}

// Goes to the published render device when there is one and to the log otherwise, so a failure
// before the device exists still leaves a trace.
void GLSLShaderDirectX11::Report(int32_t line, const char* summary, const std::string& details) const
{
    if (RenderDeviceDirectX11* device = RenderDeviceDirectX11::GetPublished())
        device->ReportFailure(2, summary, kSourceFile, line, details);
    else
        Zel::LogWarning("GLSLShaderDirectX11> %s: %s", summary, details.c_str());
}

// At most one of the three pointers is set, since CreateObject clears them before filling the
// stage's own. The result is borrowed: no reference is added for the caller.
IUnknown* GLSLShaderDirectX11::GetObject() const
{
    if (m_vertex)
        return m_vertex;
    if (m_geometry)
        return m_geometry;
    return m_pixel;
}

void GLSLShaderDirectX11::ReleaseObject()
{
    if (m_vertex)
        m_vertex->Release();
    if (m_geometry)
        m_geometry->Release();
    if (m_pixel)
        m_pixel->Release();
    m_vertex = nullptr;
    m_geometry = nullptr;
    m_pixel = nullptr;
}

void GLSLShaderDirectX11::ReleaseCode()
{
    if (m_code)
        m_code->Release();
    m_code = nullptr;
}

bool GLSLShaderDirectX11::CreateObject(const void* code, size_t length)
{
    RenderDeviceDirectX11* server = RenderDeviceDirectX11::GetPublished();
    ID3D11Device* device = server ? server->GetDevice() : nullptr;
    // Without a device the call fails before the old object is released; past this point the old
    // object is gone even if creation fails.
    if (!device)
        return false;
    ReleaseObject();
    switch (GetStage()) {
    case kStageVertex:
        return device->CreateVertexShader(code, length, nullptr, &m_vertex) >= 0;
    case kStageGeometry:
        return device->CreateGeometryShader(code, length, nullptr, &m_geometry) >= 0;
    case kStageFragment:
        return device->CreatePixelShader(code, length, nullptr, &m_pixel) >= 0;
    default:
        return false;
    }
}

bool GLSLShaderDirectX11::LoadShader(const char* source, const char* fileName, const char* prefix,
                                     const UniformBlockList& blocks)
{
    ReleaseObject();
    ReleaseCode();
    // New byte code has been neither stored nor reflected. A flag left from the previous code
    // would let the first of the two steps free the new code before the other had used it.
    m_flags = 0;
    const char* target = StageTarget(GetStage());
    const std::string name = fileName ? fileName : "";
    // A negative stage is raised to 0 because the cast would otherwise turn it into a huge
    // unsigned number.
    IncludeResolver resolver(uint32_t(std::max(0, GetStage())), blocks);
    std::string text = prefix ? prefix : "";
    // The line breaks close a last line that has no newline of its own, so a prefix ending in a
    // #define does not run into the header. The prefix comes first, so its macros are visible to
    // the header and the source.
    text += "\n\n\n\n";
    text += resolver.GetHeaderText();
    text += "\n\n\n\n";
    text += source ? source : "";

    ID3DBlob* code = nullptr;
    ID3DBlob* errors = nullptr;
    // A stage outside 0..2 has no target; it skips the compiler and takes the same failure path
    // with E_INVALIDARG.
    const HRESULT result = target ? D3DCompile(text.data(), text.size(), name.c_str(), nullptr, &resolver, "main",
                                               target, kOptimisationLevel3, 0, &code, &errors)
                                  : E_INVALIDARG;
    if (result < 0 || !code) {
        std::string details = std::string("Shader type: ") + StageName(GetStage()) + "\nFilename: " + name +
                              "\nDX error: " + DirectXResultName(result);
        if (errors)
            details += "\nHLSL error:\n" +
                       std::string(static_cast<const char*>(errors->GetBufferPointer()), errors->GetBufferSize());
        Report(__LINE__, "LoadShader: shader compilation failed.", details);
        if (errors)
            errors->Release();
        if (code)
            code->Release();
        return false;
    }
    // A successful compile can still return a message blob with warnings; it is released unread.
    if (errors)
        errors->Release();
    if (!CreateObject(code->GetBufferPointer(), code->GetBufferSize())) {
        static const char* const kSummaries[3] = {"LoadShader: Failed to create vertex shader.",
                                                  "LoadShader: Failed to create geometry shader.",
                                                  "LoadShader: Failed to create fragment shader."};
        // CreateObject returns only a bool, so the report names E_FAIL and not the device's own
        // result.
        Report(__LINE__, kSummaries[std::clamp(GetStage(), 0, 2)],
               "Filename: " + name + "\nDX error: " + DirectXResultName(E_FAIL));
        code->Release();
        return false;
    }
    // The reference from D3DCompile passes to m_code, which is why this path does not release it.
    m_code = code;
    return true;
}

bool GLSLShaderDirectX11::Compile(const char* source, const char* shaderName, const char* segments,
                                  std::span<const BlockBinding> bindings)
{
    UniformBlockList blocks;
    for (const BlockBinding& binding : bindings)
        blocks.push_back(UniformBlockRef{binding.name, binding.binding});
    return LoadShader(source, shaderName, segments, blocks);
}

// For "shaders/Water.FX" the list is "shaders/DX11/Water.FX", "shaders/DX11/Water.fx.hlsl",
// "shaders/Water.FX" and "shaders/Water.fx.hlsl". Only the extension is lowered; the name keeps
// its case.
void GLSLShaderDirectX11::GetSourceFileCandidates(std::vector<std::string>& out, const std::string& path)
{
    out.clear();
    const size_t slash = path.find_last_of("/\\");
    const std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    const std::string file = slash == std::string::npos ? path : path.substr(slash + 1);
    std::string withHlsl = file;
    // Searched in the file name alone, so a dot in a folder name is not taken for an extension.
    const size_t dot = file.find_last_of('.');
    if (dot != std::string::npos) {
        std::string extension = file.substr(dot);
        for (char& c : extension)
            c = char(std::tolower(static_cast<unsigned char>(c)));
        withHlsl = file.substr(0, dot) + extension + ".hlsl";
    } else {
        withHlsl = file + ".hlsl";
    }
    out.push_back(folder + "DX11/" + file);
    out.push_back(folder + "DX11/" + withHlsl);
    out.push_back(folder + file);
    out.push_back(folder + withHlsl);
}

void GLSLShaderDirectX11::GetIncludeFolders(std::vector<std::string>& folders, const std::string& path) const
{
    const size_t slash = path.find_last_of("/\\");
    const std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    // Appends without clearing the caller's list. "shaders/Water.fx" adds "shaders/DX11" and then
    // "shaders"; a path without a folder adds "DX11" and ".".
    folders.push_back(folder + "DX11");
    folders.push_back(folder.empty() ? std::string(".") : folder.substr(0, folder.size() - 1));
}

bool GLSLShaderDirectX11::Bind(ID3D11DeviceContext* context) const
{
    if (!context)
        return false;
    // The object that is set decides which context stage is changed; the other stages are left
    // alone, so the program has to unbind those it lacks.
    if (m_vertex)
        context->VSSetShader(m_vertex, nullptr, 0);
    else if (m_geometry)
        context->GSSetShader(m_geometry, nullptr, 0);
    else if (m_pixel)
        context->PSSetShader(m_pixel, nullptr, 0);
    else
        return false;
    return true;
}

bool GLSLShaderDirectX11::LoadCode(FileAbstractor& file)
{
    CacheFileStream in(file);
    uint32_t length = 0;
    // A length the file cannot hold is refused before anything is allocated.
    if (!in.U32BE(length) || length == 0 || length > kMaxCodeBytes || length > in.Remaining())
        return false;
    ID3DBlob* code = nullptr;
    if (D3DCreateBlob(length, &code) < 0 || !code)
        return false;
    if (!in.Read(code->GetBufferPointer(), length) || !CreateObject(code->GetBufferPointer(), length)) {
        code->Release();
        return false;
    }
    // The previous byte code is given up only after the new object exists, so a truncated record
    // leaves both the old object and the old code in place.
    ReleaseCode();
    m_code = code;
    return true;
}

bool GLSLShaderDirectX11::SaveCode(FileAbstractor& file)
{
    if (!m_code)
        return false;
    CacheFileStream out(file);
    out.PutU32BE(uint32_t(m_code->GetBufferSize()));
    out.Write(m_code->GetBufferPointer(), m_code->GetBufferSize());
    // Marking can release m_code, so it has to come after the last use of the blob.
    MarkCodeSaved();
    return !out.Failed();
}

// Saving and reflection may come in either order. If the uniforms are already determined the code
// goes now; otherwise DetermineUniforms releases it when it succeeds.
void GLSLShaderDirectX11::MarkCodeSaved()
{
    m_flags |= kCodeStored;
    if (m_flags & kUniformsDetermined)
        ReleaseCode();
}

bool GLSLShaderDirectX11::DetermineUniforms(GLSLUniforms* uniforms, UniformLayoutMap& layouts,
                                            std::span<const BlockBinding> bindings, bool materialProgram,
                                            const std::vector<Zel::PString>* wanted, bool listTextures,
                                            bool* found)
{
    if (!m_code) {
        Report(__LINE__, "DetermineUniforms: Shader not compiled.", std::string("Shader type: ") +
                                                                         StageName(GetStage()));
        return false;
    }
    ID3D11ShaderReflection* reflection = nullptr;
    const HRESULT reflected = D3DReflect(m_code->GetBufferPointer(), m_code->GetBufferSize(),
                                         IID_ID3D11ShaderReflection, reinterpret_cast<void**>(&reflection));
    if (reflected < 0 || !reflection) {
        Report(__LINE__, "DetermineUniforms: Shader reflection failed.",
               std::string("DX error: ") + DirectXResultName(reflected));
        return false;
    }
    D3D11_SHADER_DESC shader{};
    bool ok = reflection->GetDesc(&shader) >= 0;
    // Stages beyond the last list share it: with a single list every stage writes to list 0, with
    // three the fragment stage writes to list 2.
    const uint32_t list =
        uniforms ? std::min<uint32_t>(uint32_t(GetStage()), uniforms->GetListCount() - 1) : 0;
    for (UINT i = 0; ok && i < shader.ConstantBuffers; ++i) {
        ID3D11ShaderReflectionConstantBuffer* buffer = reflection->GetConstantBufferByIndex(i);
        D3D11_SHADER_BUFFER_DESC desc{};
        if (!buffer || buffer->GetDesc(&desc) < 0) {
            ok = false;
            break;
        }
        const std::string name = desc.Name ? desc.Name : "";
        // Stays -1 when no bound resource matches the buffer.
        int32_t bindPoint = -1;
        for (UINT r = 0; r < shader.BoundResources; ++r) {
            D3D11_SHADER_INPUT_BIND_DESC bind{};
            // The two enumerations agree on 0 for a cbuffer and 1 for a tbuffer, so the casts make
            // them comparable. Comparing the type as well as the name keeps a texture of the same
            // name from supplying the register.
            if (reflection->GetResourceBindingDesc(r, &bind) >= 0 && uint32_t(bind.Type) == uint32_t(desc.Type) &&
                bind.Name && name == bind.Name) {
                bindPoint = int32_t(bind.BindPoint);
                break;
            }
        }
        const Zel::PString blockName(name.c_str());
        bool layoutBlock = false;
        // Resolved before the check for variables, so even an empty buffer fails when its name is
        // unknown.
        if (ResolveBlockBinding(blockName, bindings, materialProgram, &layoutBlock) < 0) {
            Report(__LINE__, "DetermineUniforms: Could not find uniform block binding.", "Uniform name: " + name);
            ok = false;
            break;
        }
        if (desc.Variables == 0)
            continue;
        GLSLUniforms::BlockEntry entry(blockName, bindPoint);
        // One wanted variable is enough, and the layout then takes in all of the buffer's
        // variables, not just the wanted ones.
        bool anyWanted = wanted == nullptr;
        for (UINT v = 0; !anyWanted && v < desc.Variables; ++v) {
            D3D11_SHADER_VARIABLE_DESC variableDesc{};
            if (buffer->GetVariableByIndex(v)->GetDesc(&variableDesc) >= 0 && variableDesc.Name)
                anyWanted = std::find(wanted->begin(), wanted->end(), Zel::PString(variableDesc.Name)) != wanted->end();
        }
        if (layoutBlock && anyWanted) {
            // A reference into the map, so a new layout is stored there at once. Later stages find
            // it, and ReleaseLayouts gives it back even if filling it fails halfway.
            GLSLUniformLayout*& layout = layouts[name];
            const bool fresh = layout == nullptr;
            if (fresh)
                layout = new GLSLUniformLayout(desc.Size);
            for (UINT v = 0; ok && v < desc.Variables; ++v) {
                ID3D11ShaderReflectionVariable* variable = buffer->GetVariableByIndex(v);
                D3D11_SHADER_VARIABLE_DESC variableDesc{};
                D3D11_SHADER_TYPE_DESC type{};
                if (variable->GetDesc(&variableDesc) < 0 || variable->GetType()->GetDesc(&type) < 0) {
                    ok = false;
                    break;
                }
                int32_t count = 0;
                const GLSLUniformType uniformType = MapVariableType(type, &count);
                const Zel::PString uniformName(variableDesc.Name ? variableDesc.Name : "");
                // The first stage to declare a block adds its variables; a later one merges its
                // own into that layout. When vertex and fragment share a block, the vertex stage
                // adds and the fragment stage merges.
                const bool added =
                    fresh ? layout->AddUniform(uniformName, uniformType, count, int32_t(variableDesc.StartOffset),
                                               variableDesc.DefaultValue)
                          : layout->MergeUniform(uniformName, uniformType, count, int32_t(variableDesc.StartOffset),
                                                 variableDesc.DefaultValue);
                if (!added) {
                    Report(__LINE__, "DetermineUniforms: Uniform does not match its block.",
                           "Uniform name: " + name + "." + (variableDesc.Name ? variableDesc.Name : ""));
                    ok = false;
                }
            }
            if (!ok)
                break;
            entry.SetLayout(layout);
        }
        if (found)
            *found = true;
        // Reached only when the buffer's layout, if it gets one, is complete. Records of earlier
        // buffers stay in uniforms if a later buffer fails.
        if (uniforms)
            uniforms->AddBlock(list, entry);
    }
    if (ok && listTextures) {
        for (UINT r = 0; r < shader.BoundResources; ++r) {
            D3D11_SHADER_INPUT_BIND_DESC bind{};
            if (reflection->GetResourceBindingDesc(r, &bind) < 0) {
                ok = false;
                break;
            }
            // Units start at 0, so until SetTextureUnit runs FindTextureRegister(0) finds the
            // first texture listed. With textures on registers 0 and 1, giving the second unit 3
            // makes FindTextureRegister(3) return 1.
            if (bind.Type == D3D_SIT_TEXTURE)
                m_textures.push_back(TextureEntry{Zel::PString(bind.Name ? bind.Name : ""), 0, int32_t(bind.BindPoint)});
        }
    }
    // The loops above break instead of returning so that failures also pass through this release.
    reflection->Release();
    if (!ok)
        return false;
    // Set on success only, so after a failure the byte code is still held and the call can be made
    // again.
    m_flags |= kUniformsDetermined;
    if (m_flags & kCodeStored)
        ReleaseCode();
    return true;
}

void GLSLShaderDirectX11::SetTextureUnit(const Zel::PString& name, int32_t unit)
{
    // Only the first entry of that name changes, and a name the stage does not list is ignored.
    for (TextureEntry& entry : m_textures)
        if (entry.name == name) {
            entry.unit = unit;
            return;
        }
}

int32_t GLSLShaderDirectX11::FindTextureRegister(int32_t unit) const
{
    for (const TextureEntry& entry : m_textures)
        if (entry.unit == unit)
            return entry.reg;
    // The same value as a texture on register 0, so a caller cannot tell the two apart.
    return 0;
}

} // namespace E2
