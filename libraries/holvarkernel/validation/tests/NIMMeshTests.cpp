/*
 * Checks how mesh files are loaded, judged and remembered during validation, with a mesh reader
 * that answers from a table instead of reading geometry. A test puts a file into the asset folder
 * and its properties under the same path into the table, validates a configuration and then looks
 * at the findings and at the meshes the manager still holds. Both have to be in place before
 * validation, since an absent file and an unknown mesh are failures in themselves. The later tests
 * call the manager directly, for animations, second meshes, source lists and definition lookups.
 */
#include "ValidationFixtures.h"
#include "container/NIMContainer.h"
#include "findings/NIMErrorHandler.h"
#include "manager/NIMDataManager.h"
#include "meshes/NIMMeshData.h"
#include "meshes/NIMMeshServices.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

using nimtest::Soup;

namespace {

// Meshes the stub reader knows, by canonical path.
struct StubMesh
{
    // The defaults describe a mesh that loads without trouble: one level of detail with 100
    // polygons. StubMesh{0} is a mesh that the reader knows but that has no level of detail.
    StubMesh(uint32_t l = 1, uint32_t p = 100, bool large = false, std::vector<std::string> att = {}, bool node = true,
             std::vector<std::string> anims = {})
        : lods(l), polygons(p), largeChunk(large), attachments(std::move(att)), instanceNode(node),
          animations(std::move(anims))
    {
    }
    uint32_t lods = 1;
    uint32_t polygons = 100;
    bool largeChunk = false;
    std::vector<std::string> attachments;
    bool instanceNode = true;
    std::vector<std::string> animations;
};

// Refers to the table of its services and points at an entry in it, so the table has to outlive
// the resource. Adding meshes later is harmless, as a std::map does not move its elements.
class StubMeshResource : public NIMLib::MeshResource
{
public:
    explicit StubMeshResource(const std::map<std::string, StubMesh>& meshes) : m_meshes(meshes) {}
    bool Open(HolvarAssetAccessor* accessor, const CXString& path, uint32_t option, NIMLib::LoaderLog& log) override
    {
        // Stored before the base class goes on, because LoadResource is given no path and looks
        // the mesh up by this one.
        m_path = std::string(path.View());
        return NIMLib::MeshResource::Open(accessor, path, option, log);
    }
    bool LoadResource(NIMLib::LoaderLog& log) override
    {
        const auto found = m_meshes.find(m_path);
        m_mesh = found == m_meshes.end() ? nullptr : &found->second;
        // An unknown path fails with one log entry of level 2, in the way a reader reports its own
        // trouble.
        if (!m_mesh)
            log.emplace_back(2, CXTextBuilder::InitFromText("stub reader: no such mesh"));
        return m_mesh != nullptr;
    }
    uint32_t GetLodCount() const override { return m_mesh ? m_mesh->lods : 0; }
    bool GetFirstLod(NIMLib::MeshLodInfo& out) const override
    {
        // With no mesh or no level of detail, out is left untouched and the result is false.
        if (!m_mesh || m_mesh->lods == 0)
            return false;
        out.polygonCount = m_mesh->polygons;
        out.hasLargeChunk = m_mesh->largeChunk;
        out.attachmentPoints.clear();
        for (const std::string& a : m_mesh->attachments)
            out.attachmentPoints.emplace_back(a.c_str());
        return true;
    }
    bool HasInstanceNode() const override { return m_mesh && m_mesh->instanceNode; }
    bool OpenAnimation(HolvarAssetAccessor*, const CXString& path, NIMLib::LoaderLog&) override
    {
        // Needs a mesh found by LoadResource, since it reads the names from it. The comparison is
        // exact, so the names in the table are written in the form in which the manager asks for
        // them.
        for (const std::string& a : m_mesh->animations) {
            if (a == path.View())
                return true;
        }
        return false;
    }

private:
    const std::map<std::string, StubMesh>& m_meshes;
    std::string m_path;
    const StubMesh* m_mesh = nullptr;
};

// Installs itself for as long as it lives. The destructor installs null and not whatever was there
// before, so two of these must not overlap; the loops below therefore make a new MeshRun in each
// round.
class StubMeshServices : public NIMLib::MeshServices
{
public:
    StubMeshServices() { NIMLib::MeshServices::Install(this); }
    ~StubMeshServices() override { NIMLib::MeshServices::Install(nullptr); }
    bool HasReader() const override { return true; }
    std::unique_ptr<NIMLib::MeshResource> CreateMeshResource() override
    {
        // Passes the table by reference, so a test can fill it after the services were installed.
        return std::make_unique<StubMeshResource>(meshes);
    }
    void PurgeUnusedResources() override { ++purges; }
    std::map<std::string, StubMesh> meshes;
    int purges = 0;
};

// The common body of the kinds: a table of meshes, one mesh outside the table called highmesh, and
// two places in which a lod tree may sit.
const char* const kMeshTable = R"(  subpossibilities
  {
    mesh-table
    {
      kind "element"
      element-type "mesh-table"
    }
    highmesh
    {
      kind "element"
      element-type "mesh"
    }
    track-lod-tree
    {
      kind "element"
      element-type "lod-tree"
    }
    endcap-next
    {
      kind "element"
      element-type "lod-tree"
    }
  }
)";

// The eight kinds share one definition, so a difference in findings between a bogey and a scenery
// asset comes from the name of the kind and not from its definition.
std::string Kinds()
{
    std::string text;
    for (const char* kind :
         {"traincar", "bogey", "scenery", "track", "obsolete-track", "interior", "pantograph", "drivercharacter"})
        text += std::string(kind) + "\n{\n  top-level 1\n" + kMeshTable + "}\n";
    return text;
}

// The array-element lets a mesh table hold mesh containers of any name, such as default or shadow.
// The mesh container itself takes a mesh and an animation path.
const char* const kContainers = R"(mesh-table
{
  array-element
  {
    container-type0 "mesh"
  }
}
mesh
{
  subpossibilities
  {
    mesh
    {
      kind "value"
      type "filepath"
    }
    anim
    {
      kind "value"
      type "filepath"
    }
  }
}
)";

// One asset validated against the mesh definitions, with the stub reader.
struct MeshRun
{
    // The order of the members matters: definitions and mesh services come before the manager that
    // uses them, and the root that points to the manager comes last, so destruction runs safely in
    // reverse.
    nimtest::Installation installation{"", Kinds(), kContainers};
    StubMeshServices services;
    nimtest::AssetFolder asset;
    NIMLib::DataManager manager;
    NIMLib::Container root{&manager};

    bool Validate(const std::string& config)
    {
        // The accessor has to be set first, because validation already looks for the asset's
        // files.
        manager.SetAccessor(asset.Accessor());
        return root.ValidateRoot(Soup(config));
    }
    // Level of the one finding with that key, 0 when there is none, -1
    // when there are several.
    int32_t Level(const char* key) const
    {
        // The first match stores its level and a further one turns it into -1, which then stays.
        // Two findings of level 2 thus go 0, 2, -1, and a test that expects 2 also proves that
        // there was no second.
        int32_t level = 0;
        for (const NIMLib::ErrorHandlerEntry* entry : manager.GetErrors().GetEntries()) {
            if (entry->text.View() == key)
                level = level == 0 ? entry->level : -1;
        }
        return level;
    }
    size_t MeshFindings() const
    {
        // Counts by the beginning of the key, so findings about tags or builds do not disturb the
        // number.
        size_t n = 0;
        for (const NIMLib::ErrorHandlerEntry* entry : manager.GetErrors().GetEntries())
            n += entry->text.View().find("$nim_mesh") == 0 || entry->text.View().find("$nim_lm_") == 0 ||
                 entry->text.View().find("$nim_im_") == 0 || entry->text.View().find("$nim_dm_") == 0;
        return n;
    }
};

// Writes an asset with a table of one mesh; name is the container within the table. Further tags
// can be put in front of the text, as the alias case does.
std::string MeshTableAsset(const char* kind, const char* build, const char* mesh, const char* name = "default")
{
    return std::string("kind \"") + kind + "\"\nholvar-build " + build + "\nmesh-table\n{\n  " + name +
           "\n  {\n    mesh \"" + mesh + "\"\n  }\n}\n";
}

} // namespace

TEST(NIMMeshChecks, IndexedTraincarMeshesSwitchLevelAtBuild380)
{
    struct Case
    {
        const char* build;
        uint32_t polygons;
        const char* container;
        int32_t level;
        bool kept;
    };
    // At 3.80 the limit lies between 299 and 300 polygons: 300 is an error and the mesh is
    // dropped, 299 passes. Below 3.80 the same 300 polygons give a warning and the mesh stays. The
    // container named shadow is exempt.
    const Case cases[] = {
        {"3.79", 300, "default", 2, true}, {"3.80", 300, "default", 3, false}, {"3.80", 299, "default", 0, true},
        {"3.80", 300, "shadow", 0, true},  {"3.5", 5000, "default", 2, true},
    };
    for (const Case& c : cases) {
        MeshRun run;
        // The configuration asks for Body.im, while the file and the table entry are in lower
        // case. Finding the mesh shows that the path is brought into that form before the reader
        // sees it.
        run.asset.Put("body.im", "mesh");
        run.services.meshes["body.im"] = StubMesh{1, c.polygons};
        run.Validate(MeshTableAsset("traincar", c.build, "Body.im", c.container));
        const std::string label = std::string(c.build) + " " + c.container + " " + std::to_string(c.polygons);
        EXPECT_EQ(run.Level("$nim_im_unsupportedformat"), c.level) << label;
        // These checks guard the index access in the next lines, from the root to the mesh table
        // and on to its one mesh.
        ASSERT_EQ(run.root.GetChildren().size(), 1u);
        ASSERT_EQ(run.root.GetChildren()[0]->GetChildren().size(), 1u);
        const NIMLib::Container* mesh = run.root.GetChildren()[0]->GetChildren()[0];
        EXPECT_EQ(run.manager.FindMesh(mesh) != nullptr, c.kept) << label;
        EXPECT_EQ(run.manager.meshLoadFailed, !c.kept) << label;
        if (c.kept) {
            EXPECT_EQ(run.manager.FindMesh(mesh)->GetPath().View(), "body.im");
        }
    }
}

TEST(NIMMeshChecks, PmMeshesAlwaysFailAndSwitchLevelAtBuild290)
{
    struct Case
    {
        const char* build;
        int32_t level;
    };
    // The build changes the level and nothing else: even the warning at 2.89 leaves no mesh,
    // unlike the .im warning in the test above. The reader knows old.pm, so the failure is about
    // the format and not about a missing file.
    for (const Case& c : {Case{"2.89", 2}, Case{"2.90", 3}}) {
        MeshRun run;
        run.asset.Put("old.pm", "mesh");
        run.services.meshes["old.pm"] = StubMesh{};
        run.Validate(MeshTableAsset("scenery", c.build, "old.pm"));
        EXPECT_EQ(run.Level("$nim_dm_unsupportedformat"), c.level) << c.build;
        EXPECT_TRUE(run.manager.meshLoadFailed) << c.build;
        EXPECT_EQ(run.manager.GetCurrentMesh(), nullptr) << c.build;
    }
}

TEST(NIMMeshChecks, LargeTrackMeshesMustBeInALodTreeFromBuild290)
{
    struct Case
    {
        const char* build;
        const char* trees;
        int32_t level;
    };
    // A tree that names a different mesh, so highmesh counts as being in no tree.
    const char* const nowhere = "track-lod-tree\n{\n  mesh \"other\"\n}\n";
    // The mention of highmesh lies two containers deep, beneath a tree that names another mesh
    // itself, so the search has to go down into the nested details.
    const char* const endcapNext = "endcap-next\n{\n  track-lod-tree\n  {\n    mesh \"x\"\n    high-detail\n    {\n"
                                   "      mesh \"highmesh\"\n    }\n  }\n}\n";
    const Case cases[] = {
        {"2.90", nowhere, 2},
        {"2.90", endcapNext, 0},
        {"2.89", nowhere, 0},
        {"3.5", "track-lod-tree\n{\n  low-detail\n  {\n    mesh \"highmesh\"\n  }\n}\n", 0},
    };
    for (const Case& c : cases) {
        MeshRun run;
        run.asset.Put("big.im", "mesh");
        // The third argument marks the mesh as having a large chunk, without which the rows would
        // have nothing to report.
        run.services.meshes["big.im"] = StubMesh{1, 100, true};
        run.Validate(std::string("kind \"track\"\nholvar-build ") + c.build + "\n" + c.trees +
                     "highmesh\n{\n  mesh \"big.im\"\n}\n");
        EXPECT_EQ(run.Level("$nim_mesh_should_have_lod"), c.level) << c.build << "\n" << c.trees;
        // The finding is a hint; the mesh stays loaded in each row.
        EXPECT_NE(run.manager.GetCurrentMesh(), nullptr);
    }
}

TEST(NIMMeshChecks, LodDescriptionsGivePerformanceHintsOutsideVehicles)
{
    struct Case
    {
        const char* kind;
        StubMesh mesh;
        int32_t noAttachments, singleLod, lowPoly;
    };
    // The polygon hint depends on the number of levels: 10 polygons with one level give the
    // single-level hint instead, 299 with two levels give the polygon hint, and 300 give none. The
    // bogey has the same mesh as the first scenery row and gets no hint.
    const Case cases[] = {
        {"bogey", StubMesh{1, 10}, 0, 0, 0},
        {"scenery", StubMesh{1, 10}, 2, 2, 0},
        {"scenery", StubMesh{2, 299}, 2, 0, 2},
        {"scenery", StubMesh{2, 300, false, {"a.light"}}, 0, 0, 0},
    };
    for (const Case& c : cases) {
        MeshRun run;
        // The file on disk ends in .txt, while the tag and the reader use tree.lm.
        run.asset.Put("tree.lm.txt", "lod");
        run.services.meshes["tree.lm"] = c.mesh;
        run.Validate(MeshTableAsset(c.kind, "3.5", "tree.lm"));
        const std::string label = std::string(c.kind) + " " + std::to_string(c.mesh.lods);
        EXPECT_EQ(run.Level("$nim_lm_performance_no_attachments"), c.noAttachments) << label;
        EXPECT_EQ(run.Level("$nim_lm_performance_single_lod"), c.singleLod) << label;
        EXPECT_EQ(run.Level("$nim_lm_performance_low_poly"), c.lowPoly) << label;
        EXPECT_NE(run.manager.GetCurrentMesh(), nullptr) << label;
    }
}

TEST(NIMMeshChecks, MissingFilesAndRefusedPaths)
{
    {
        // No file is put into the folder, so loading fails before any question of format arises.
        MeshRun run;
        run.Validate(MeshTableAsset("scenery", "3.5", "gone.im"));
        EXPECT_EQ(run.Level("$nim_mesh_load_mesh"), 3);
        EXPECT_TRUE(run.manager.meshLoadFailed);
    }
    {
        // Meshes of another asset: a missing file fails without a finding.
        MeshRun run;
        run.Validate("alias <kuid:1:2>\n" + MeshTableAsset("scenery", "3.5", "gone.im"));
        EXPECT_EQ(run.MeshFindings(), 0u);
        EXPECT_TRUE(run.manager.meshLoadFailed);
    }
    {
        // A file that yields no level of detail.
        MeshRun run;
        run.asset.Put("empty.im", "");
        // The reader finds this mesh, so opening succeeds and the failure comes at initialisation,
        // with a key of its own.
        run.services.meshes["empty.im"] = StubMesh{0};
        run.Validate(MeshTableAsset("scenery", "3.5", "empty.im"));
        EXPECT_EQ(run.Level("$nim_mesh_initialise_mesh"), 3);
    }
    {
        MeshRun run;
        run.Validate("kind \"scenery\"\nholvar-build 3.5\n");
        // Drops what set-up reported, so the entries below belong to the direct call.
        run.manager.GetErrors().Clear();
        NIMLib::MeshData mesh(CXString("meshes/"));
        EXPECT_FALSE(mesh.LoadAndValidate(run.root));
        // Refers to the handler's own list, so after the next Clear it shows the findings of the
        // second mesh.
        const auto& entries = run.manager.GetErrors().GetEntries();
        ASSERT_EQ(entries.size(), 2u);
        EXPECT_EQ(entries[0]->text.View(), "$nim_mesh_load_mesh");
        EXPECT_EQ(entries[0]->level, 3);
        // The text of the loader's log follows the general finding, as an entry of its own.
        EXPECT_EQ(entries[1]->text.View(), "MeshResource::Open> null filename");
        EXPECT_EQ(entries[1]->level, 3);
        run.manager.GetErrors().Clear();
        NIMLib::MeshData drive(CXString("C:/meshes/a.im"));
        EXPECT_FALSE(drive.LoadAndValidate(run.root));
        ASSERT_EQ(entries.size(), 2u);
        EXPECT_EQ(entries[1]->text.View(), "MeshResource::Open> absolute subpath");
    }
}

TEST(NIMDataManager, AnimationsSpeedTreesAndSecondMeshes)
{
    MeshRun run;
    run.asset.Put("a.im", "mesh");
    run.asset.Put("b.im", "mesh");
    run.asset.Put("tree.srt", "SRT 06.0.0 and whatever follows");
    run.asset.Put("old.srt", "SRT 05.0.0 ...");
    run.services.meshes["a.im"] = StubMesh{1, 10, false, {"a.att"}, true, {"walk.kin"}};
    run.services.meshes["b.im"] = StubMesh{1, 10, false, {"b.att"}};
    ASSERT_TRUE(run.Validate("kind \"scenery\"\nholvar-build 3.5\n"));
    run.manager.GetErrors().Clear();
    NIMLib::DataManager& dm = run.manager;
    // The manager files a mesh under its container, so the calls below need one that is part of
    // the tree.
    NIMLib::Container* child = run.root.CreateChildContainer("default", &run.root, "mesh", 0, Soup("x 1\n"));
    run.root.AddChild(child);

    // An animation with no mesh loaded is passed over without a finding.
    EXPECT_EQ(dm.LoadFile(CXString("Walk.KIN"), child), nullptr) << "no mesh yet";
    EXPECT_TRUE(dm.GetErrors().GetEntries().empty());

    NIMLib::MeshData* first = dm.LoadFile(CXString("a.im"), child);
    ASSERT_NE(first, nullptr);
    // The attachment points of the current mesh count as known values whatever the name of the
    // source.
    EXPECT_TRUE(dm.IsKnownSourceValue("a.att", "anything"));
    EXPECT_FALSE(dm.IsKnownSourceValue("b.att", "anything"));
    EXPECT_EQ(dm.LoadFile(CXString("walk.kin"), &run.root), first) << "any container's animation goes to the mesh";
    EXPECT_TRUE(dm.GetErrors().GetEntries().empty());
    // The reader does not know run.kin, which is reported, but the mesh stays and is still the
    // result.
    EXPECT_EQ(dm.LoadFile(CXString("run.kin"), child), first);
    ASSERT_EQ(dm.GetErrors().GetEntries().size(), 1u);
    EXPECT_EQ(dm.GetErrors().GetEntries()[0]->text.View(), "$nim_mesh_animationfailedmesh");

    // A container holds one mesh at a time, so b.im takes the place of a.im and first is not used
    // from here on.
    NIMLib::MeshData* second = dm.LoadFile(CXString("b.im"), child);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(dm.FindMesh(child), second);
    EXPECT_EQ(dm.GetCurrentMesh(), second);
    EXPECT_FALSE(dm.IsKnownSourceValue("a.att", "anything")) << "the first mesh went";
    // A failed load also costs the container the mesh it had: b.im is gone afterwards, not kept as
    // a fallback.
    EXPECT_EQ(dm.LoadFile(CXString("missing.im"), child), nullptr);
    EXPECT_EQ(dm.FindMesh(child), nullptr);
    EXPECT_EQ(dm.GetCurrentMesh(), nullptr);
    // A lower bound, so the test does not depend on the exact number of purges.
    EXPECT_GE(run.services.purges, 3);

    dm.GetErrors().Clear();
    // Speed trees never become a MeshData, so the result is null for a good file too and the
    // findings have to tell. The header with 06.0.0 is accepted and the one with 05.0.0 is
    // refused.
    EXPECT_EQ(dm.LoadFile(CXString("tree.srt"), child), nullptr);
    EXPECT_TRUE(dm.GetErrors().GetEntries().empty());
    EXPECT_EQ(dm.LoadFile(CXString("old.srt"), child), nullptr);
    EXPECT_EQ(dm.LoadFile(CXString("none.srt"), child), nullptr);
    ASSERT_EQ(dm.GetErrors().GetEntries().size(), 2u);
    EXPECT_EQ(dm.GetErrors().GetEntries()[0]->text.View(), "$nim_mesh_err_speedtree_ver");
    EXPECT_EQ(dm.GetErrors().GetEntries()[1]->text.View(), "$nim_mesh_load_mesh");
    dm.GetErrors().Clear();
    // With this flag the same missing file fails without a finding, as in the alias case above.
    dm.meshesFromOtherAsset = true;
    EXPECT_EQ(dm.LoadFile(CXString("none.srt"), child), nullptr);
    EXPECT_TRUE(dm.GetErrors().GetEntries().empty());
    EXPECT_EQ(dm.LoadFile(CXString("a.txt"), child), nullptr);
}

TEST(NIMDataManager, FilesUsedBothWaysAndSourceRegistries)
{
    // Texts that show their file, so two files make two findings.
    const auto previous = CXTextBuilder::SetTextTagLookup([](const char* tag, CXTextBuilder& text) {
        text.AssignText(tag);
        text.AppendText(" $(FILE)");
        return true;
    });
    MeshRun run;
    NIMLib::DataManager& dm = run.manager;
    // Using a file twice in the same way is no conflict. The mixed use is found in either order:
    // a.tga is an image first, b.tga a texture source first.
    dm.RegisterImageFile(CXString("a.tga"));
    dm.RegisterImageFile(CXString("a.tga"));
    EXPECT_TRUE(dm.GetErrors().GetEntries().empty());
    dm.RegisterTextureSourceFile(CXString("a.tga"));
    dm.RegisterTextureSourceFile(CXString("b.tga"));
    dm.RegisterImageFile(CXString("b.tga"));
    CXTextBuilder::SetTextTagLookup(previous);
    ASSERT_EQ(dm.GetErrors().GetEntries().size(), 2u);
    EXPECT_EQ(dm.GetErrors().GetEntries()[0]->text.View(), "$nim_image_also_texturesource a.tga");
    EXPECT_EQ(dm.GetErrors().GetEntries()[1]->text.View(), "$nim_image_also_texturesource b.tga");

    ASSERT_TRUE(run.Validate("kind \"scenery\"\nholvar-build 3.5\n"));
    NIMLib::Container* child = run.root.CreateChildContainer("lamp", &run.root, "mesh", 0, Soup("x 1\n"));
    run.root.AddChild(child);
    // The container is listed under its own name, so "lamp" becomes a known value of effects but
    // not of queues.
    dm.AddSourceValue("effects", child);
    EXPECT_TRUE(dm.IsKnownSourceValue("lamp", "effects"));
    EXPECT_FALSE(dm.IsKnownSourceValue("lamp", "queues"));
    // Clearing a name that was never used creates an empty list for it, so the lookup below gives
    // a list and not null.
    dm.ClearSourceValues("never");
    ASSERT_NE(dm.GetSourceValues("never"), nullptr);
    EXPECT_TRUE(dm.GetSourceValues("never")->empty());
    dm.AddSourceTag("effects", nullptr);
    // Values and tags are treated differently: the value lists are emptied but can still be found,
    // while the tag lists are gone and their lookup gives null.
    dm.ClearAllSources();
    EXPECT_NE(dm.GetSourceValues("effects"), nullptr) << "the names stay";
    EXPECT_TRUE(dm.GetSourceValues("effects")->empty());
    EXPECT_EQ(dm.GetSourceTags("effects"), nullptr);
    dm.AddSourceValue("effects", child);
    // The destructor takes the container out of the source lists and out of its parent's children,
    // so neither is left with a pointer to freed memory.
    delete child;
    EXPECT_TRUE(dm.GetSourceValues("effects")->empty()) << "a destroyed container leaves the lists";
    EXPECT_TRUE(run.root.GetChildren().empty());
    // Set to a value other than the default, so that the check after Reset means something.
    dm.SetBuild(2.0f);
    dm.Reset();
    EXPECT_EQ(dm.GetBuild(), NIMLib::DataManager::kDefaultBuild);
    EXPECT_TRUE(dm.GetErrors().GetEntries().empty());
    EXPECT_FALSE(dm.SetResourcesFolder(CXString("/no/such/folder/here")));
    EXPECT_TRUE(dm.SetResourcesFolder(CXString(run.installation.Folder().Path().c_str())));
}

TEST(NIMDataManager, CachedDefinitionsAnswerAsTheStore)
{
    MeshRun run;
    NIMLib::DataManager& dm = run.manager;
    // Both ways of looking up have to agree on the results and on the state of out, since callers
    // cannot tell which one is in use.
    for (bool cached : {false, true}) {
        dm.UseCachedDefinitions(cached);
        TagContainer out;
        EXPECT_TRUE(dm.GetDefinition("traincar", out, true)) << cached;
        EXPECT_TRUE(out.HasTag("subpossibilities")) << cached;
        // The container "mesh" is defined, but true asks for top-level kinds. The failure also
        // resets out, which the call before had filled.
        EXPECT_FALSE(dm.GetDefinition("mesh", out, true)) << cached;
        EXPECT_FALSE(out.IsAssigned()) << cached;
        // Without the top-level condition an unknown name is no failure: the result is true with
        // an empty definition, so a caller has to look at the tags to notice.
        EXPECT_TRUE(dm.GetDefinition("undefined", out, false)) << cached;
        EXPECT_EQ(out.GetTagCount(), 0u) << cached;
    }
}
