#pragma once

// Whole asset folders for the end-to-end validation tests: the installation's
// own definitions, a stub mesh reader, image files, and one run of both
// passes.

#include "ValidationFixtures.h"
#include "container/NIMContainer.h"
#include "entry/NIMValidateAsset.h"
#include "manager/NIMDataManager.h"
#include "meshes/NIMMeshServices.h"

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace nimtest {

// The definitions of the installation under data/validation.
struct InstalledDefinitions
{
    InstalledDefinitions() { ValidationDefinitions::SetBasePath(CXString(VOSK_RESOURCES_DIR)); }
    ~InstalledDefinitions() { ValidationDefinitions::Free(); }
};

// A mesh reader that knows polygon counts and attachment points by path;
// every other existing mesh has one level of 100 polygons.
struct StubMesh
{
    uint32_t polygons = 100;
    std::vector<std::string> attachments;
    std::vector<uint32_t> lods;
};

class StubMeshResource : public NIMLib::MeshResource
{
public:
    explicit StubMeshResource(const std::map<std::string, StubMesh>& meshes) : m_meshes(meshes) {}
    bool Open(HolvarAssetAccessor* accessor, const CXString& path, uint32_t option, NIMLib::LoaderLog& log) override
    {
        m_path = std::string(path.View());
        return NIMLib::MeshResource::Open(accessor, path, option, log);
    }
    bool LoadResource(NIMLib::LoaderLog&) override
    {
        const auto found = m_meshes.find(m_path);
        if (found != m_meshes.end())
            m_mesh = found->second;
        if (m_mesh.lods.empty())
            m_mesh.lods.push_back(m_mesh.polygons);
        return true;
    }
    uint32_t GetLodCount() const override { return uint32_t(m_mesh.lods.size()); }
    uint32_t GetLodPolygonCount(uint32_t lod) const override { return lod < m_mesh.lods.size() ? m_mesh.lods[lod] : 0; }
    bool GetFirstLod(NIMLib::MeshLodInfo& out) const override
    {
        out.polygonCount = m_mesh.lods.empty() ? 0 : m_mesh.lods[0];
        out.attachmentPoints.clear();
        for (const std::string& a : m_mesh.attachments)
            out.attachmentPoints.emplace_back(a.c_str());
        return true;
    }
    bool HasInstanceNode() const override { return true; }
    bool OpenAnimation(HolvarAssetAccessor*, const CXString&, NIMLib::LoaderLog&) override { return true; }

private:
    const std::map<std::string, StubMesh>& m_meshes;
    std::string m_path;
    StubMesh m_mesh;
};

class StubMeshes : public NIMLib::MeshServices
{
public:
    explicit StubMeshes(std::map<std::string, StubMesh> meshes) : m_meshes(std::move(meshes))
    {
        NIMLib::MeshServices::Install(this);
    }
    StubMeshes(std::initializer_list<std::pair<const char*, uint32_t>> polygons)
    {
        for (const auto& [path, count] : polygons)
            m_meshes[path].polygons = count;
        NIMLib::MeshServices::Install(this);
    }
    ~StubMeshes() override { NIMLib::MeshServices::Install(nullptr); }
    bool HasReader() const override { return true; }
    std::unique_ptr<NIMLib::MeshResource> CreateMeshResource() override
    {
        return std::make_unique<StubMeshResource>(m_meshes);
    }

private:
    std::map<std::string, StubMesh> m_meshes;
};

// A true-colour TGA (top row first) whose pixels are not all one colour
// unless uniform is asked for.
inline std::string Tga(int width, int height, bool uniform = false)
{
    std::string bytes(18, '\0');
    bytes[2] = 2;
    bytes[12] = char(width & 0xFF);
    bytes[13] = char(width >> 8);
    bytes[14] = char(height & 0xFF);
    bytes[15] = char(height >> 8);
    bytes[16] = 24;
    bytes[17] = 0x20;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            bytes.push_back(char(uniform ? 40 : x * 3));
            bytes.push_back(char(uniform ? 80 : y * 5));
            bytes.push_back(char(uniform ? 120 : x + y));
        }
    }
    return bytes;
}

// What every asset of build 3.5 or later must state besides its kind.
inline const char* const kEra = "category-era \"1950s\"\n";

inline const char* const TraincarConfig =
    "kuid <kuid:12:30>\nkind \"traincar\"\nusername \"Loco\"\ncategory-class \"BR\"\n"
    "category-era \"1950s\"\n"
    "mass 1000\nmesh-table\n{\n  default\n  {\n    mesh \"body/body.im\"\n"
    "    auto-create 1\n  }\n  shadow\n  {\n    mesh \"shadow/shadow.im\"\n"
    "  }\n}\n";

inline std::string Show(const std::vector<std::pair<std::string, int32_t>>& findings)
{
    std::string all;
    for (const auto& [key, level] : findings)
        all += key + "/" + std::to_string(level) + " ";
    return all;
}

inline std::string SceneryConfig(const char* build, const char* extra)
{
    return std::string("kuid <kuid:12:20>\nkind \"scenery\"\nusername \"Shed\"\ncategory-class \"BR\"\nholvar-build ") +
           build + "\nmesh-table\n{\n  default\n  {\n    mesh \"model.im\"\n    auto-create 1\n  }\n}\n" + extra;
}

using FixtureAsset = std::vector<std::pair<std::string, std::string>>;

// Both passes over one asset folder, as the asset database runs them.
struct Run
{
    // outsideEditingFolder: the asset is committed, not open for editing.
    explicit Run(const FixtureAsset& files, bool outsideEditingFolder = false)
    {
        for (const auto& [name, bytes] : files)
            folder.Put(name, bytes);
        manager.outsideEditingFolder = outsideEditingFolder;
        root = std::make_unique<NIMLib::Container>(&manager);
        firstPass = NIMLib::ValidateAssetConfigFile(folder.Accessor(), CXString("config.txt"), log, *root);
        secondPass = firstPass && root->ValidateSecondPass(log);
        for (const auto& [name, bytes] : files) {
            if (name == "config.txt")
                kuid = Soup(bytes).GetAsKUID("kuid", KUID::Null());
        }
    }
    ~Run() { root.reset(); }
    // (key, level) of every entry; the texts are the keys themselves, as
    // no string table is loaded here.
    std::vector<std::pair<std::string, int32_t>> Findings() const
    {
        std::vector<std::pair<std::string, int32_t>> all;
        for (const LoggedEntry& entry : log.entries)
            all.emplace_back(entry.text, entry.level);
        return all;
    }

    // Only the findings whose keys begin with one of the prefixes.
    std::vector<std::pair<std::string, int32_t>> FindingsOf(std::initializer_list<const char*> prefixes) const
    {
        std::vector<std::pair<std::string, int32_t>> some;
        for (const auto& finding : Findings()) {
            for (const char* prefix : prefixes) {
                if (finding.first.rfind(prefix, 0) == 0) {
                    some.push_back(finding);
                    break;
                }
            }
        }
        return some;
    }

    AssetFolder folder;
    NIMLib::DataManager manager;
    std::unique_ptr<NIMLib::Container> root;
    CollectingLog log;
    bool firstPass = false;
    bool secondPass = false;
    KUID kuid = KUID::Null();
};

} // namespace nimtest
