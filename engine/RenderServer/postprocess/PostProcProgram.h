#pragma once

#include "sync/ZelReferenceCount.h"
#include "text/ZelPString.h"

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace E2 {

class OffscreenRenderTarget;
class RenderContext;
class RenderResource;
class RenderTextureSampler;

// A block a post-processing program binds: its name in the shaders, its
// binding number and whether it carries parameters.
struct PostProcBlockDescriptor
{
    Zel::PString name;
    int32_t binding = 0;
    uint8_t parameter = 0;
};

// What a post-processing pass asks of the program that draws it. The shader
// manager's back end makes these from the definition's shaders; this seam
// keeps the post-processing code apart from how a back end compiles, binds
// and uploads. The base records the sampler units itself; everything that
// touches the device is the back end's.
class PostProcProgram : public Zel::ReferenceCount
{
public:
    // The sampler uniform of that name reads texture unit `unit`; the k-th
    // call is sampler k.
    void SetSamplerUnit(const Zel::PString& sampler, int32_t unit);
    // The unit of sampler k; -1 when the program has no such sampler.
    int32_t GetTextureUnit(int32_t k) const;
    const std::vector<std::pair<Zel::PString, int32_t>>& GetSamplerUnits() const { return m_units; }

    // A texture at a unit, with the sampler (null: the texture's own state).
    virtual void BindTexture(RenderContext* context, int32_t unit, OffscreenRenderTarget* texture,
                             RenderTextureSampler* sampler) = 0;
    virtual void UnbindTexture(RenderContext* context, int32_t unit, RenderTextureSampler* sampler) = 0;
    // A per-draw upload of a standard block ("SizeData", "BlitData").
    virtual void UploadStandardBlock(RenderContext* context, const Zel::PString& block, const void* data,
                                     uint32_t bytes) = 0;
    // A uniform buffer's block at a binding number.
    virtual void BindBlock(RenderContext* context, int32_t binding, RenderResource* buffer) = 0;
    // The current view's "ViewParameters".
    virtual void BindViewParameters(RenderContext* context) = 0;
    // Makes the program current with the declaration; then the four-vertex
    // strip the vertex shader makes the quad from.
    virtual void Use(RenderContext* context, const Zel::PString& vertexDecl) = 0;
    virtual void DrawQuadStrip(RenderContext* context) = 0;

protected:
    virtual void OnSamplerUnit(const Zel::PString& sampler, int32_t unit)
    {
        (void)sampler;
        (void)unit;
    }

private:
    std::vector<std::pair<Zel::PString, int32_t>> m_units;
};

// What a program is built from.
struct PostProcProgramRequest
{
    std::string name;
    Zel::PString shaderName;
    Zel::PString vertexShaderName;
    std::vector<std::pair<std::string, std::string>> defines;
    std::vector<PostProcBlockDescriptor> blocks;
    Zel::PString vertexDecl;
    uint32_t flags = 2048;
};

// Where programs come from: the shader manager installs its builder (one
// reference for the caller, or null on failure). Without a builder every
// build fails and the manager skips its pre-build.
class PostProcProgramBuilder
{
public:
    using Builder = std::function<PostProcProgram*(const PostProcProgramRequest&)>;
    static void Install(Builder builder);
    static bool IsInstalled();
    static PostProcProgram* Build(const PostProcProgramRequest& request);
    // The "Shaders" folders of the post-processing folders the manager read,
    // in the order they were registered (a folder once); builders look for
    // the definitions' shaders there first.
    static void AddShaderFolder(const std::string& folder);
    static std::vector<std::string> GetShaderFolders();
};

} // namespace E2
