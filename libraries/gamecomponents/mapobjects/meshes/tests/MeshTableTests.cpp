/*
 * Builds small specs from configuration text and checks what parsing and linking make of their
 * mesh tables. The fixture joins a build number and a table into one configuration, and the spec's
 * constructor parses it; linking is left to the tests that need it. The list of allowed render
 * plug-ins is static and shared by the tests, so a test that fills it empties it again at its end.
 */
#include "spec/HolvarBaseSpec.h"
#include "streams/CXStreamStaticBuffer.h"
#include "table/MeshTableSpecMixin.h"

#include <gtest/gtest.h>

namespace {

class MeshTableTestAccessor : public HolvarAssetAccessor
{
public:
    std::unique_ptr<CXStream> OpenForReading(const CXString&, uint32_t) override { return nullptr; }
    std::unique_ptr<CXStream> OpenForWriting(const CXString&, uint32_t) override { return nullptr; }
};

TagContainer MeshTableTestConfig(const std::string& text)
{
    TagContainer c = TagContainer::MakeNew();
    CXStreamStaticBuffer in;
    in.AttachString(CXString(text.c_str()));
    c.LoadFromStream(in, false);
    return c;
}

// A spec that holds a mesh table, as mesh object and spline specs do.
class MeshTableTestSpec : public HolvarBaseSpec, public MeshTableSpecMixin
{
public:
    // The base spec is built first, so its configuration is ready when the body hands the table to
    // the mixin. The fixed KUID is the one a mesh without an asset of its own reports.
    MeshTableTestSpec(const std::string& config, HolvarAssetAccessor* files)
        : HolvarBaseSpec(KUID(500, 1, 0), files, MeshTableTestConfig(config)), MeshTableSpecMixin(this)
    {
        ParseMeshTable(GetConfig().GetSoup(TagContainer::MakeTagName("mesh-table")));
    }
};

struct MeshTableFixture
{
    // Kept in the fixture so that the accessor outlives the specs, which are handed a plain
    // pointer to it.
    CXAutoReference<MeshTableTestAccessor> files = CXAutoReference<MeshTableTestAccessor>::Adopt(new MeshTableTestAccessor);
    // The closing brace is put directly after the table text, so that text should end with a line
    // break; an empty text gives an empty table.
    std::unique_ptr<MeshTableTestSpec> Make(const std::string& build, const std::string& table)
    {
        return std::make_unique<MeshTableTestSpec>("kind \"mesh\"\nholvar-build " + build + "\nmesh-table\n{\n" + table + "}\n",
                                                   files.Get());
    }
};

} // namespace

TEST(MeshTableTests, EntriesReadTheirSettings)
{
    MeshTableFixture f;
    auto spec = f.Make("3.5", R"(a
{
  mesh "Body.IM"
  mesh-scale 2
  position 1,2
  att "none"
  att-parent "b"
}
b
{
  mesh "b.im"
  mesh-scale 1.5,0.5
  position 1,2,3
  att "hook"
}
c
{
  mesh "c.im"
  att "hook"
  att-parent "c"
  collision-data-generation-mode "disabled"
  collision-mesh "a"
}
)");
    ASSERT_EQ(spec->GetMeshCount(), 3u);
    const MeshTableEntry& a = *spec->GetEntry(0);
    EXPECT_STREQ(a.meshFile.Text(), "body.im");
    // A single number fills both ends of the range: 2 becomes 2 and 2. Two numbers stay in the
    // order written, so 1.5,0.5 is not sorted.
    EXPECT_FLOAT_EQ(spec->GetMeshScaleRange(0)[0], 2.0f);
    EXPECT_FLOAT_EQ(spec->GetMeshScaleRange(0)[1], 2.0f);
    EXPECT_FLOAT_EQ(spec->GetMeshScaleRange(1)[0], 1.5f);
    EXPECT_FLOAT_EQ(spec->GetMeshScaleRange(1)[1], 0.5f);
    // The position "1,2" lacks a third number and is dropped as a whole, so x stays 0 rather than
    // becoming 1.
    EXPECT_EQ(a.position[0], 0.0f);
    EXPECT_EQ(spec->GetEntry(1)->position[2], 3.0f);
    // "none" is stored as an empty attachment point, and the parent is then -1 although the entry
    // names "b".
    EXPECT_EQ(a.attachmentPoint.Length(), 0u);
    EXPECT_EQ(a.attachmentParent, -1);
    EXPECT_EQ(spec->GetEntry(1)->attachmentParent, 0); // no "att-parent": the first entry
    EXPECT_EQ(spec->GetEntry(2)->attachmentParent, -1); // itself
    EXPECT_EQ(spec->GetEntry(2)->collisionMode, MeshTableEntry::kCollisionDisabled);
    // The name "a" has been turned into the index of that entry.
    EXPECT_EQ(spec->GetEntry(2)->collisionMesh, 0);
    EXPECT_EQ(spec->FindMeshIndex(TagContainer::MakeTagName("c")), 2u);
    EXPECT_EQ(spec->FindMeshIndex(Zel::PString("C")), MeshTableSpecMixin::kNoMesh); // names are exact
    EXPECT_EQ(spec->GetMeshAssetKUID(1), KUID(500, 1, 0));
    // Index 7 lies past the three entries; the getters answer with a null KUID and a zero range
    // instead of failing.
    EXPECT_EQ(spec->GetMeshAssetKUID(7), KUID::Null());
    EXPECT_EQ(spec->GetMeshScaleRange(7)[0], 0.0f);
}

TEST(MeshTableTests, LinkingDecidesWhatMayBeStitched)
{
    MeshTableFixture f;
    // The list allows one of the two plug-ins named in the table, and is set before the spec is
    // made and linked.
    MeshTableSpecMixin::SetRenderPluginAllowList({KUID(77, 7, 0)});
    auto spec = f.Make("3.2", R"(plain
{
  mesh "plain.im"
}
list
{
  mesh "levels.LM"
}
child
{
  mesh "child.im"
  att "a"
  att-parent "list"
}
grandchild
{
  mesh "g.im"
  att "b"
  att-parent "child"
}
animated
{
  mesh "anim.im"
  effects
  {
    0
    {
      kind "animation"
    }
  }
}
plugin
{
  mesh "p.im"
  custom-render-plugin <kuid:77:7>
}
stranger
{
  mesh "s.im"
  custom-render-plugin <kuid:88:8>
}
)");
    spec->LinkMeshes();
    ASSERT_TRUE(spec->IsLinked());
    // Reads the flag afresh on each call, so the same helper shows the state before and after
    // DisableStitching.
    const auto stitchable = [&](uint32_t i) { return spec->GetEntry(i)->HasFlag(MeshTableEntry::kStitchable); };
    EXPECT_TRUE(stitchable(0));
    EXPECT_FALSE(stitchable(1)); // a LOD list, whatever the case of its extension
    EXPECT_FALSE(stitchable(2)); // hangs from a mesh that is not stitchable
    EXPECT_FALSE(stitchable(3)); // and so on down the chain
    // An entry with an animation effect is animated and therefore stays out of the stitched
    // geometry.
    EXPECT_FALSE(stitchable(4));
    EXPECT_TRUE(spec->GetEntry(4)->HasMoreFlag(MeshTableEntry::kAnimated));
    EXPECT_EQ(spec->GetEffectCount(MeshTableEntry::kEffectAnimation), 1u);
    // A plug-in that the program allows draws its mesh; any other is ignored.
    EXPECT_EQ(spec->GetRenderPluginKUID(5), KUID(77, 7, 0));
    EXPECT_FALSE(stitchable(5));
    EXPECT_TRUE(spec->GetRenderPluginKUID(6).IsNull());
    // With its plug-in ignored, the entry counts as a plain mesh and may be stitched.
    EXPECT_TRUE(stitchable(6));
    // Stitchable meshes keep no render buffers of their own.
    EXPECT_FALSE(spec->GetEntry(0)->resource.GetUploadBuffers());
    EXPECT_TRUE(spec->GetEntry(1)->resource.GetUploadBuffers());
    // Turning stitching off clears the flag and makes the mesh keep its own buffers from then on.
    spec->DisableStitching();
    EXPECT_FALSE(stitchable(0));
    EXPECT_TRUE(spec->GetEntry(0)->resource.GetUploadBuffers());
    MeshTableSpecMixin::SetRenderPluginAllowList({});
}

TEST(MeshTableTests, OlderAssetsNameNoPlugInAndEmptyTablesAreReady)
{
    MeshTableFixture f;
    MeshTableSpecMixin::SetRenderPluginAllowList({KUID(77, 7, 0)});
    // The plug-in is on the allowed list, so the build number is what rules it out: 3.1 ignores
    // the tag that 3.2 honours in the test above.
    auto old = f.Make("3.1", "plugin\n{\n  mesh \"p.im\"\n  custom-render-plugin <kuid:77:7>\n}\n");
    old->LinkMeshes();
    EXPECT_TRUE(old->GetRenderPluginKUID(0).IsNull());
    EXPECT_TRUE(old->GetEntry(0)->HasFlag(MeshTableEntry::kStitchable));
    MeshTableSpecMixin::SetRenderPluginAllowList({});
    auto empty = f.Make("3.5", "");
    EXPECT_EQ(empty->GetMeshCount(), 0u);
    // With no entries there is nothing to wait for, so the answer is true at once.
    EXPECT_TRUE(empty->AreAllMeshesReady());
    EXPECT_FALSE(empty->GetMeshResourceHandle(0).GetResource());
}
