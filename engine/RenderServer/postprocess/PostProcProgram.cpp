/*
 * Keeps the installed program builder and the list of shader folders, both shared by the whole
 * process behind one lock, and records the sampler units of each program. Install stores the
 * builder that Build later copies and calls; until then Build returns null.
 */
#include "postprocess/PostProcProgram.h"

#include <algorithm>
#include <mutex>

namespace E2 {

namespace {
std::mutex g_builderLock;
PostProcProgramBuilder::Builder& BuilderSlot()
{
    // Made on first use, so a builder installed during another file's static initialisation finds
    // the slot ready.
    static PostProcProgramBuilder::Builder builder;
    return builder;
}
std::vector<std::string>& FolderList()
{
    static std::vector<std::string> folders;
    return folders;
}
} // namespace

void PostProcProgram::SetSamplerUnit(const Zel::PString& sampler, int32_t unit)
{
    // Recorded before the hook runs, so an override already finds the new unit in the list. After
    // calls with units 0 and 3, GetTextureUnit(1) gives 3.
    m_units.emplace_back(sampler, unit);
    OnSamplerUnit(sampler, unit);
}

int32_t PostProcProgram::GetTextureUnit(int32_t k) const
{
    return k >= 0 && size_t(k) < m_units.size() ? m_units[size_t(k)].second : -1;
}

void PostProcProgramBuilder::Install(Builder builder)
{
    std::lock_guard<std::mutex> hold(g_builderLock);
    BuilderSlot() = std::move(builder);
}

bool PostProcProgramBuilder::IsInstalled()
{
    std::lock_guard<std::mutex> hold(g_builderLock);
    return static_cast<bool>(BuilderSlot());
}

PostProcProgram* PostProcProgramBuilder::Build(const PostProcProgramRequest& request)
{
    Builder builder;
    {
        std::lock_guard<std::mutex> hold(g_builderLock);
        // Copied under the lock but called outside it: a builder that asks for GetShaderFolders
        // would otherwise deadlock on this non-recursive mutex, and a slow build would block other
        // callers.
        builder = BuilderSlot();
    }
    return builder ? builder(request) : nullptr;
}

void PostProcProgramBuilder::AddShaderFolder(const std::string& folder)
{
    std::lock_guard<std::mutex> hold(g_builderLock);
    std::vector<std::string>& folders = FolderList();
    if (std::find(folders.begin(), folders.end(), folder) == folders.end())
        folders.push_back(folder);
}

std::vector<std::string> PostProcProgramBuilder::GetShaderFolders()
{
    std::lock_guard<std::mutex> hold(g_builderLock);
    return FolderList();
}

} // namespace E2
