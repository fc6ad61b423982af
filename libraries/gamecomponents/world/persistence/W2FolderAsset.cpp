/*
 * Lets a plain folder take the place of a database asset while a save writes into it. The
 * constructor opens the folder, creating it if needed, and keeps the accessor that serves the
 * writes. Specs are made apart from that: MakeSpec opens the folder afresh, reads its
 * configuration and hands out a reference to a spec held in a list shared by the whole process.
 */
#include "persistence/W2FolderAsset.h"

#include "containers/TagContainer.h"
#include "kinds/SpecKinds.h"
#include "log/ZelLogChannel.h"
#include "storage/HolvarAssetAccessorFolder.h"

#include <filesystem>
#include <memory>
#include <mutex>
#include <system_error>
#include <vector>

namespace W2FolderAssetSpecs {

// Every spec made over a folder, kept to the end of the program and never
// destroyed then: a spec's teardown must not run after the spec manager's.
std::mutex& Lock()
{
    static std::mutex* lock = new std::mutex;
    return *lock;
}
std::vector<std::unique_ptr<MarrowinSpec>>& Kept()
{
    static auto* kept = new std::vector<std::unique_ptr<MarrowinSpec>>;
    return *kept;
}

CXAutoReference<HolvarAssetAccessor> OpenFolder(const CXString& folder, bool create)
{
    const char* path = folder.Text() ? folder.Text() : "";
    // A relative path is not created, as it would land under whatever the current directory is.
    // The error code keeps a failure from throwing; IsValid later tells whether there is an
    // accessor.
    if (create && std::filesystem::path(path).is_absolute()) {
        std::error_code error;
        std::filesystem::create_directories(path, error);
    }
    return HolvarAssetAccessorFolder::Make(folder, CXString("folder asset"));
}

} // namespace W2FolderAssetSpecs

W2FolderAsset::W2FolderAsset(const KUID& kuid, const CXString& folder)
    : m_kuid(kuid), m_folder(folder), m_accessor(W2FolderAssetSpecs::OpenFolder(folder, true))
{
}

W2FolderAsset::~W2FolderAsset() = default;

bool W2FolderAsset::IsValid() const
{
    return m_accessor && !m_kuid.IsNull();
}

CXAutoReference<HolvarAssetAccessor> W2FolderAsset::GetAccessor() const
{
    return m_accessor;
}

bool W2FolderAsset::Commit(ResultsLog&)
{
    return IsValid();
}

SpecReference W2FolderAsset::GetCommittedSpec(SpecTypeTest test)
{
    if (!IsValid())
        return SpecReference();
    return MakeSpec(m_kuid, m_folder, test);
}

SpecReference W2FolderAsset::MakeSpec(const KUID& kuid, const CXString& folder, SpecTypeTest test)
{
    // Opened without creating, so asking for the spec of a missing folder does not leave an empty
    // one behind.
    CXAutoReference<HolvarAssetAccessor> accessor = W2FolderAssetSpecs::OpenFolder(folder, false);
    if (!accessor)
        return SpecReference();
    TagContainer config = TagContainer::MakeNew();
    if (!config.LoadFromFile(accessor.Get(), CXString("config.txt"), "txt")) {
        Zel::LogWarning("W2FolderAsset::MakeSpec> No config.txt in %s", folder.Text() ? folder.Text() : "");
        return SpecReference();
    }
    const Zel::PString kind = config.GetString(Zel::PString("kind"));
    // The view points into kind, which has to stay alive through the comparisons.
    const std::string_view name = kind.Text() ? kind.Text() : "";
    std::unique_ptr<MarrowinSpec> spec;
    if (name == "map")
        spec = std::make_unique<MapSpec>(kuid, accessor.Get(), config);
    else if (name == "profile")
        spec = std::make_unique<ProfileSpec>(kuid, accessor.Get(), config);
    else
        spec = std::make_unique<HolvarBaseSpec>(kuid, accessor.Get(), config);
    // Tested before it is kept, so a refused spec is destroyed on return.
    if (test && !test(spec.get()))
        return SpecReference();
    // The lock covers both the push and back(), or another thread's spec could be returned. Growth
    // of the list moves the owning pointers and not the specs, so earlier references stay valid.
    std::lock_guard<std::mutex> hold(W2FolderAssetSpecs::Lock());
    W2FolderAssetSpecs::Kept().push_back(std::move(spec));
    return SpecReference(W2FolderAssetSpecs::Kept().back().get());
}
