/*
 * Checks how a mesh table turns a mesh's "effects" text into records, one array per effect kind,
 * and how those records are then found by name. A test passes effect text to the fixture, which
 * builds a spec around it; the spec's constructor parses the whole table, so results can be read
 * as soon as Make returns. Parse messages go to a process-wide log sink, which a scoped object
 * redirects into a shared list. Nothing here links the table, so the checks cover parsed state
 * alone.
 */
#include "spec/HolvarBaseSpec.h"
#include "streams/CXStreamStaticBuffer.h"
#include "system/VoskLog.h"
#include "table/MeshTableSpecMixin.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The lines logged while it lives, each as "<level> <text>".
struct MeshEffectsLog
{
    // Must be constructed before the spec, since parsing logs from inside the spec's constructor.
    MeshEffectsLog() { previous = VoskLog::SetSink(&Record); }
    ~MeshEffectsLog()
    {
        // Puts the earlier sink back, then empties the list. The list outlives this object, so
        // lines left in it could satisfy a later test's Has.
        VoskLog::SetSink(previous);
        Lines().clear();
    }
    static std::vector<std::string>& Lines()
    {
        // Static because the sink is a plain function that receives just a level and a text, with
        // no pointer to an instance.
        static std::vector<std::string> lines;
        return lines;
    }
    // A null text is stored as empty, since building a std::string from null is undefined.
    static void Record(int32_t level, const char* text) { Lines().push_back(std::to_string(level) + " " + (text ? text : "")); }
    bool Has(const std::string& part) const
    {
        for (const std::string& line : Lines())
            if (line.find(part) != std::string::npos)
                return true;
        return false;
    }
    VoskLog::Sink previous = nullptr;
};

class MeshEffectsTestAccessor : public HolvarAssetAccessor
{
public:
    std::unique_ptr<CXStream> OpenForReading(const CXString&, uint32_t) override { return nullptr; }
    std::unique_ptr<CXStream> OpenForWriting(const CXString&, uint32_t) override { return nullptr; }
};

// A spec with one mesh whose "effects" container is given.
class MeshEffectsTestSpec : public HolvarBaseSpec, public MeshTableSpecMixin
{
public:
    // Bases are built in declaration order, so HolvarBaseSpec already holds the configuration when
    // the body reads "mesh-table" from it. Config has to be static, as it runs before either base
    // exists.
    MeshEffectsTestSpec(const std::string& effects, HolvarAssetAccessor* files)
        : HolvarBaseSpec(KUID(500, 2, 0), files, Config(effects)), MeshTableSpecMixin(this)
    {
        ParseMeshTable(GetConfig().GetSoup(TagContainer::MakeTagName("mesh-table")));
    }
    static TagContainer Config(const std::string& effects)
    {
        // The effect text is spliced in just before a closing brace, so it must end with a newline
        // and keep its own braces balanced. "body" becomes entry 0 and "plain", which has no
        // effects, entry 1.
        const std::string text = "kind \"mesh\"\nholvar-build 3.5\nmesh-table\n{\n  body\n  {\n    mesh \"body.im\"\n    "
                                 "effects\n    {\n" +
                                 effects + "    }\n  }\n  plain\n  {\n    mesh \"plain.im\"\n  }\n}\n";
        TagContainer c = TagContainer::MakeNew();
        CXStreamStaticBuffer in;
        in.AttachString(CXString(text.c_str()));
        c.LoadFromStream(in, false);
        return c;
    }
};

struct MeshEffectsFixture
{
    CXAutoReference<MeshEffectsTestAccessor> files = CXAutoReference<MeshEffectsTestAccessor>::Adopt(new MeshEffectsTestAccessor);
    std::unique_ptr<MeshEffectsTestSpec> Make(const std::string& effects)
    {
        return std::make_unique<MeshEffectsTestSpec>(effects, files.Get());
    }
};

} // namespace

TEST(MeshEffectsTests, EachKindFillsItsRecordWithItsDefaults)
{
    MeshEffectsFixture f;
    MeshEffectsLog log;
    // The two name effects differ on purpose: "plate" has an empty name and no value key, while
    // "shown" has a value key that is empty. Their colours have three and two numbers, to show
    // that an incomplete colour is not applied.
    auto spec = f.Make(R"(      lamp
      {
        kind "corona"
        att "a.lamp"
      }
      plate
      {
        kind "name"
        name ""
        font ""
        fontcolor 255,0,0
      }
      shown
      {
        kind "name"
        name "Number"
        value ""
        fontcolor 10,20
      }
      coach
      {
        kind "attachment"
        default-mesh <kuid:500:9>
        planner-only 1
      }
      doors
      {
        kind "animation"
        anim "Doors.KIN"
        speed 2
        looped 1
      }
      skin
      {
        kind "texture-replacement"
        texture "Body.TGA"
      }
      odd
      {
        kind "sparkle"
      }
)");
    EXPECT_EQ(spec->GetEffectCount(MeshTableEntry::kEffectCorona), 1u);
    EXPECT_EQ(spec->GetEffectCount(MeshTableEntry::kEffectName), 2u);
    EXPECT_EQ(spec->GetEffectCount(MeshTableEntry::kEffectAttachment), 1u);
    const MeshTableEntry* body = spec->GetEntry(0);
    ASSERT_NE(body, nullptr);
    // The range is half open: first 0 and end 1 mean that this mesh owns corona 0 alone.
    EXPECT_EQ(body->effectFirst[MeshTableEntry::kEffectCorona], 0u);
    EXPECT_EQ(body->effectEnd[MeshTableEntry::kEffectCorona], 1u);
    // Animations and texture replacements keep a mesh out of stitching.
    EXPECT_FALSE(body->HasFlag(MeshTableEntry::kStitchable));
    EXPECT_TRUE(body->HasMoreFlag(MeshTableEntry::kAnimated));
    EXPECT_TRUE(spec->GetEntry(1)->HasFlag(MeshTableEntry::kStitchable));

    const MeshCoronaEffect* lamp = spec->GetCoronaEffect(0);
    ASSERT_NE(lamp, nullptr);
    EXPECT_EQ(lamp->name, Zel::PString("lamp")) << "the child's key names it";
    EXPECT_EQ(lamp->attachmentPoint, Zel::PString("a.lamp"));
    EXPECT_FLOAT_EQ(lamp->objectSize, 0.15f);
    EXPECT_FLOAT_EQ(lamp->maxDistance, 315.0f);
    EXPECT_EQ(lamp->texture, KUID(-1, 6349, 127));
    EXPECT_EQ(lamp->flags, MeshCoronaEffect::kDistanceFade | MeshCoronaEffect::kDirectional);

    const MeshNameEffect* plate = spec->GetNameEffect(0);
    ASSERT_NE(plate, nullptr);
    EXPECT_EQ(plate->name, Zel::PString("plate")) << "an empty name takes the key";
    EXPECT_EQ(plate->text, Zel::PString("plate")) << "without a value it shows its name";
    EXPECT_EQ(plate->font, Zel::PString("swiss"));
    // Colour bytes are scaled to 0..1, so 255,0,0 gives 1, 0, 0. The fourth component isn't in the
    // text and stays at its default of 1.
    EXPECT_FLOAT_EQ(plate->fontColour[0], 1.0f);
    EXPECT_FLOAT_EQ(plate->fontColour[1], 0.0f);
    EXPECT_FLOAT_EQ(plate->fontColour[3], 1.0f);
    const MeshNameEffect* shown = spec->GetNameEffect(1);
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->name, Zel::PString("Number"));
    // Either a null or a zero-length text passes as empty.
    EXPECT_FALSE(shown->text.Text() && *shown->text.Text()) << "an empty value shows an empty text";
    // Had the first value of 10,20 been applied, this would be about 0.04 instead of 1.
    EXPECT_FLOAT_EQ(shown->fontColour[0], 1.0f) << "two colour values keep the default";
    EXPECT_FLOAT_EQ(shown->fontSize, 12.0f);

    const MeshAttachmentEffect* coach = spec->GetAttachmentEffect(0);
    ASSERT_NE(coach, nullptr);
    // The text gives two numbers, and the third part of the KUID reads as 0.
    EXPECT_EQ(coach->defaultMesh, KUID(500, 9, 0));
    EXPECT_TRUE(coach->plannerOnly);
    EXPECT_EQ(coach->meshIndex, 0u);

    const MeshAnimationEffect* doors = spec->GetAnimationEffect(0);
    ASSERT_NE(doors, nullptr);
    // The file name is stored in lower case, as is the texture name below.
    EXPECT_EQ(std::string(doors->animationFile.View()), "doors.kin");
    EXPECT_FLOAT_EQ(doors->speed, 2.0f);
    EXPECT_TRUE(doors->looped);
    const MeshTextureReplacementEffect* skin = spec->GetTextureReplacementEffect(0);
    ASSERT_NE(skin, nullptr);
    EXPECT_EQ(skin->texture, Zel::PString("body.tga"));

    // The unknown kind is stored nowhere and logged once.
    EXPECT_TRUE(log.Has("3 MeshObjectSpec::ParseEffectsContainer> Unknown effect 'sparkle' on asset"));
    // "lamp" is the one corona, so index 1 is out of range and gives null.
    EXPECT_EQ(spec->GetCoronaEffect(1), nullptr);
}

TEST(MeshEffectsTests, EffectsAreFoundByNameTheLastKindWinning)
{
    MeshEffectsFixture f;
    // "Shared" and "shared" differ in case and kind, so one lookup tests both case folding and
    // precedence. "Lamp" comes third in the text but is the second corona.
    auto spec = f.Make(R"(      one
      {
        kind "corona"
        name "Shared"
      }
      two
      {
        kind "animation"
        name "shared"
        anim "../outside.kin"
      }
      three
      {
        kind "corona"
        name "Lamp"
      }
)");
    const MeshTableSpecMixin::EffectRef shared = spec->FindEffect(Zel::PString("SHARED"));
    // The kind is the EffectKind value plus one, leaving 0 for no match: animation is 3 and gives
    // 4, corona is 1 and gives 2.
    EXPECT_EQ(shared.kind, 4) << "the animation comes after the corona";
    EXPECT_EQ(shared.index, 0u);
    const MeshTableSpecMixin::EffectRef lamp = spec->FindEffect(Zel::PString("lamp"));
    EXPECT_EQ(lamp.kind, 2);
    // The index counts within the kind's own array, so the animation declared between the two
    // coronas doesn't shift it.
    EXPECT_EQ(lamp.index, 1u);
    const MeshTableSpecMixin::EffectRef none = spec->FindEffect(Zel::PString("nothing"));
    EXPECT_EQ(none.kind, 0);
    EXPECT_EQ(none.index, MeshTableSpecMixin::kNoMesh);
    // An animation path that leaves the asset is refused: no file.
    EXPECT_TRUE(spec->GetAnimationEffect(0)->animationFile.View().empty());
}
