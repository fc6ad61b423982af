/*
 * Exercises the uniform model from the bottom up: type codes and sizes, then layouts that place
 * named uniforms in a block of fixed size, then the blocks, lists and groups that use those
 * layouts, and last the lookup of a block's binding. Layouts are shared and reference counted, so
 * many checks read the count before and after a call to show who holds a reference. The tests
 * share no state; each builds its own objects and releases what it made. Most rules are given as
 * tables of rows, with a trace naming the row that failed.
 */
#include "shaders/BlockBinding.h"
#include "uniforms/GLSLUniformBlock.h"
#include "uniforms/GLSLUniformGroup.h"
#include "uniforms/GLSLUniformLayout.h"
#include "uniforms/GLSLUniformType.h"
#include "uniforms/GLSLUniforms.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

using namespace E2;

TEST(GLSLUniformType, NamesAndSizesInCodeOrder)
{
    // Each row is checked in both directions, code to name and name to code, so the two mappings
    // cannot drift apart. Matrix3 takes 48 bytes, not 36, because each of its three columns fills
    // 16 bytes.
    const struct
    {
        int32_t type;
        const char* name;
        uint32_t size;
    } rows[] = {
        {0, "Undefined", 0}, {1, "Bool1", 4},    {2, "Bool2", 8},    {3, "Bool3", 12},    {4, "Bool4", 16},
        {5, "Int1", 4},      {6, "Int2", 8},     {7, "Int3", 12},    {8, "Int4", 16},     {9, "Float1", 4},
        {10, "Float2", 8},   {11, "Float3", 12}, {12, "Float4", 16}, {13, "Matrix3", 48}, {14, "Matrix4", 64},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(GLSLUniformTypeSize(row.type), row.size);
        EXPECT_STREQ(GLSLUniformTypeName(row.type), row.name);
        EXPECT_EQ(GLSLUniformTypeFromName(row.name), row.type);
    }
    // Name lookup ignores case, and an unknown or null name yields the undefined type instead of
    // failing.
    EXPECT_EQ(GLSLUniformTypeFromName("mAtRiX4"), kUniformMatrix4);
    EXPECT_EQ(GLSLUniformTypeFromName("Float5"), kUniformUndefined);
    EXPECT_EQ(GLSLUniformTypeFromName(nullptr), kUniformUndefined);
    // Codes one past either end of the table have size 0, so an invalid code never indexes outside
    // it.
    EXPECT_EQ(GLSLUniformTypeSize(15), 0u);
    EXPECT_EQ(GLSLUniformTypeSize(-1), 0u);
}

TEST(GLSLUniformLayout, MergeKeepsTheFirstEntryOfAName)
{
    // 64 bytes leave room for every entry below, so a refusal here comes from a mismatch and not
    // from lack of space. The tightest is "lights": offset 32 plus 2 x 16 bytes ends exactly at
    // 64.
    GLSLUniformLayout layout(64);
    const Zel::PString colour("colour"), scale("scale"), other("other");
    // Absence is reported as -1 because 0 is a valid offset, the one "colour" gets next.
    EXPECT_EQ(layout.GetUniformOffset(colour), -1); // empty layout
    EXPECT_TRUE(layout.AddUniform(colour, kUniformFloat4, 1, 0, nullptr));
    // Merging an identical entry succeeds without adding a second one, which the count of 2
    // further down confirms.
    EXPECT_TRUE(layout.MergeUniform(colour, kUniformFloat4, 1, 0, nullptr));
    // The three refused merges each change one property: offset, type, then array count. Any
    // single difference is enough, and the stored entry stays as it was.
    EXPECT_FALSE(layout.MergeUniform(colour, kUniformFloat4, 1, 16, nullptr));
    EXPECT_FALSE(layout.MergeUniform(colour, kUniformFloat3, 1, 0, nullptr));
    EXPECT_FALSE(layout.MergeUniform(colour, kUniformFloat4, 2, 0, nullptr));
    EXPECT_EQ(layout.GetUniformOffset(colour), 0);
    EXPECT_TRUE(layout.MergeUniform(scale, kUniformFloat1, 1, 16, nullptr));
    EXPECT_EQ(layout.GetUniformOffset(scale), 16);
    EXPECT_EQ(layout.GetEntryCount(), 2u);
    EXPECT_TRUE(layout.HasUniform(scale));
    EXPECT_FALSE(layout.HasUniform(other));
    EXPECT_EQ(layout.GetUniformOffset(other), -1);
    // AddUniform does not look for an existing entry: the first one wins lookups.
    EXPECT_TRUE(layout.AddUniform(scale, kUniformFloat1, 1, 20, nullptr));
    // The duplicate raises the count to 3, yet the lookup still answers 16 and not 20.
    EXPECT_EQ(layout.GetEntryCount(), 3u);
    EXPECT_EQ(layout.GetUniformOffset(scale), 16);
    // An array is kept under its bare name with its count.
    EXPECT_TRUE(layout.AddUniform(Zel::PString("lights"), kUniformFloat4, 2, 32, nullptr));
    const auto lights = layout.FindUniform(Zel::PString("lights"));
    ASSERT_TRUE(lights.has_value());
    EXPECT_EQ(lights->count, 2);
    EXPECT_EQ(lights->type, kUniformFloat4);
}

TEST(GLSLUniformLayout, DefaultsAreWrittenAtTheirOffsets)
{
    GLSLUniformLayout layout(32);
    EXPECT_FALSE(layout.HasDefaults());
    // The buffer starts as 0xEE so that the zeros must have been written by CopyDefaults, which
    // clears the whole block even when the layout has no defaults.
    std::vector<uint8_t> copy(32, 0xEE);
    layout.CopyDefaults(copy.data());
    EXPECT_EQ(copy, std::vector<uint8_t>(32, 0));

    const float tint[4] = {1.0f, 0.5f, 0.25f, 2.0f};
    EXPECT_TRUE(layout.AddUniform(Zel::PString("tint"), kUniformFloat4, 1, 16, tint));
    EXPECT_TRUE(layout.AddUniform(Zel::PString("plain"), kUniformFloat1, 1, 0, nullptr));
    EXPECT_TRUE(layout.SetDefault(kUniformFloat4, 1, 0, nullptr)); // nothing without data
    ASSERT_TRUE(layout.HasDefaults());
    layout.CopyDefaults(copy.data());
    // Bytes that no default covers read as zero, including the four of "plain", which was added
    // without a value.
    EXPECT_EQ(std::vector<uint8_t>(copy.begin(), copy.begin() + 16), std::vector<uint8_t>(16, 0));
    EXPECT_EQ(std::memcmp(copy.data() + 16, tint, sizeof tint), 0);
}

// A later program may report entries past the size the first one fixed;
// they are refused so that defaults and parameter writes stay in the block.
TEST(GLSLUniformLayout, EntriesPastTheBlockAreRefused)
{
    // These 64 bytes cover the accepted rows, which read at most 32. The row with count 0x7fffffff
    // would run far past them, so it has to be refused before the values are read.
    const float values[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    const struct
    {
        GLSLUniformType type;
        int32_t count, offset;
        // An entry fits when offset + count x size is at most 32 and neither offset nor count is
        // negative. Float4 at 16 ends at 32 and fits; at 20 it ends at 36 and does not. The huge
        // count guards against wrapping: in 32 bits, 16 x 0x7fffffff + 16 comes out as 0, which
        // would pass a plain comparison.
        bool fits;
    } rows[] = {
        {kUniformFloat4, 1, 0, true},   {kUniformFloat4, 2, 0, true},   {kUniformFloat4, 1, 16, true},
        {kUniformFloat4, 1, 20, false}, {kUniformFloat4, 3, 0, false},  {kUniformMatrix4, 1, 0, false},
        {kUniformFloat1, 1, 28, true},  {kUniformFloat1, 1, 29, false}, {kUniformFloat1, 1, -4, false},
        {kUniformFloat1, -1, 0, false}, {kUniformMatrix3, 1, 0, false}, {kUniformFloat4, 0x7fffffff, 16, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(testing::Message() << row.type << " x" << row.count << " @" << row.offset);
        // Each way in gets a fresh layout, so the bounds check is proven for AddUniform,
        // MergeUniform and SetDefault separately and no earlier entry can decide the result.
        GLSLUniformLayout layout(32);
        const Zel::PString name("u");
        EXPECT_EQ(layout.AddUniform(name, row.type, row.count, row.offset, values), row.fits);
        EXPECT_EQ(layout.HasUniform(name), row.fits);
        GLSLUniformLayout merged(32);
        EXPECT_EQ(merged.MergeUniform(name, row.type, row.count, row.offset, values), row.fits);
        // A refused merge must leave no default behind either.
        EXPECT_EQ(merged.HasDefaults(), row.fits);
        GLSLUniformLayout defaults(32);
        EXPECT_EQ(defaults.SetDefault(row.type, row.count, row.offset, values), row.fits);
    }
}

TEST(GLSLUniformLayout, GrowKeepsDefaultsAndLetsLaterEntriesIn)
{
    GLSLUniformLayout layout(16);
    const float first[4] = {1, 2, 3, 4};
    ASSERT_TRUE(layout.AddUniform(Zel::PString("a"), kUniformFloat4, 1, 0, first));
    // "b" would occupy bytes 16 to 31 of a 16-byte block, so it has to wait until the layout has
    // grown.
    EXPECT_FALSE(layout.MergeUniform(Zel::PString("b"), kUniformFloat4, 1, 16, first));
    layout.Grow(8); // never shrinks
    EXPECT_EQ(layout.GetSize(), 16u);
    layout.Grow(32);
    EXPECT_EQ(layout.GetSize(), 32u);
    EXPECT_TRUE(layout.MergeUniform(Zel::PString("b"), kUniformFloat4, 1, 16, nullptr));
    // Left uninitialised on purpose: CopyDefaults must fill all 32 bytes, the old default first
    // and zeros in the part gained by growing.
    float copy[8];
    layout.CopyDefaults(copy);
    EXPECT_EQ(std::memcmp(copy, first, sizeof first), 0);
    for (int i = 4; i < 8; ++i)
        EXPECT_EQ(copy[i], 0.0f);
}

TEST(GLSLUniformBlock, FromLayoutCopiesTheDefaultsOrStartsAllZeros)
{
    auto* layout = new GLSLUniformLayout(32);
    GLSLUniformBlock* empty = GLSLUniformBlock::FromLayout(layout, true);
    ASSERT_NE(empty->GetData(), nullptr);
    EXPECT_EQ(empty->GetSize(), 32u);
    EXPECT_TRUE(empty->OwnsData());
    EXPECT_EQ(empty->GetLayout(), layout);
    EXPECT_TRUE(empty->IsSameData(std::vector<uint8_t>(32, 0).data(), 32));

    const int32_t flags[2] = {7, -1};
    ASSERT_TRUE(layout->AddUniform(Zel::PString("flags"), kUniformInt2, 1, 8, flags));
    GLSLUniformBlock* filled = GLSLUniformBlock::FromLayout(layout, true);
    std::vector<uint8_t> expected(32, 0);
    std::memcpy(expected.data() + 8, flags, sizeof flags);
    EXPECT_TRUE(filled->IsSameData(expected.data(), 32));
    // A different length counts as different data even when the leading bytes agree.
    EXPECT_FALSE(filled->IsSameData(expected.data(), 31));

    // With false the block takes the size and no storage, so its data stays null and a comparison
    // with real bytes is false.
    GLSLUniformBlock* borrowed = GLSLUniformBlock::FromLayout(layout, false);
    EXPECT_EQ(borrowed->GetData(), nullptr);
    EXPECT_EQ(borrowed->GetSize(), 32u);
    EXPECT_FALSE(borrowed->IsSameData(expected.data(), 32));

    // A null layout still yields a usable block object, of size 0, which must be released like the
    // others.
    GLSLUniformBlock* none = GLSLUniformBlock::FromLayout(nullptr, true);
    EXPECT_EQ(none->GetSize(), 0u);
    EXPECT_EQ(none->GetData(), nullptr);

    // A copy of an owning block owns a copy; of a borrowing one shares the pointer.
    GLSLUniformBlock copy;
    copy.CopyFrom(*filled);
    EXPECT_TRUE(copy.OwnsData());
    EXPECT_NE(copy.GetData(), filled->GetData());
    EXPECT_EQ(copy.GetLayout(), layout);
    EXPECT_TRUE(copy.IsSameData(expected.data(), 32));
    uint8_t external[4] = {1, 2, 3, 4};
    GLSLUniformBlock outside(4, external);
    // Copying over a block that owned its data replaces everything: ownership, pointer and layout
    // all follow the source, and "outside" has no layout.
    copy.CopyFrom(outside);
    EXPECT_FALSE(copy.OwnsData());
    EXPECT_EQ(copy.GetData(), external);
    EXPECT_EQ(copy.GetLayout(), nullptr);

    for (GLSLUniformBlock* block : {empty, filled, borrowed, none})
        block->Release();
    layout->Release();
}

TEST(GLSLUniforms, AddBlockTakesOverTheEntrysLayout)
{
    auto* layout = new GLSLUniformLayout(16);
    auto* uniforms = new GLSLUniforms(3);
    EXPECT_EQ(uniforms->GetListCount(), 3u);
    // A request for zero lists still makes one.
    EXPECT_EQ(GLSLUniforms(0).GetListCount(), 1u);

    GLSLUniforms::BlockEntry entry(Zel::PString("MaterialData"), 8);
    entry.SetLayout(layout);
    EXPECT_EQ(layout->GetRefCount(), 2);
    entry.SetLayout(layout); // the same layout again keeps one reference
    EXPECT_EQ(layout->GetRefCount(), 2);
    // Index 2 is the last of three lists. The reference moves from the entry into the list, so the
    // entry ends up empty and the count stays at 2.
    ASSERT_TRUE(uniforms->AddBlock(2, entry));
    EXPECT_EQ(entry.GetLayout(), nullptr);
    EXPECT_EQ(layout->GetRefCount(), 2);

    GLSLUniforms::BlockEntry stray(Zel::PString("Other"), 1);
    stray.SetLayout(layout);
    // Index 3 is out of range. A refused entry keeps its layout, and its reference lasts until
    // SetLayout(nullptr) brings the count back from 3 to 2.
    EXPECT_FALSE(uniforms->AddBlock(3, stray));
    EXPECT_EQ(stray.GetLayout(), layout);
    stray.SetLayout(nullptr);
    EXPECT_EQ(layout->GetRefCount(), 2);

    const GLSLUniforms::BlockEntry* found = uniforms->FindBlock(2, Zel::PString("MaterialData"));
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->bindSlot, 8);
    EXPECT_EQ(found->GetLayout(), layout);
    // Lookup is per list: a block stored in list 2 is not found through list 0.
    EXPECT_EQ(uniforms->FindBlock(0, Zel::PString("MaterialData")), nullptr);
    EXPECT_EQ(uniforms->GetEntryCount(), 1u);
    // Reading a list index out of range gives an empty list.
    EXPECT_TRUE(uniforms->GetList(7).empty());

    uniforms->Release();
    EXPECT_EQ(layout->GetRefCount(), 1);
    layout->Release();
}

TEST(GLSLUniformGroup, AnAssignedGroupTakesMergesButNoNewBlocks)
{
    auto* group = new GLSLUniformGroup;
    auto* layout = new GLSLUniformLayout(16);
    const Zel::PString material("materialBlock0"), buffer("materialBlock3"), late("materialBlock5");
    ASSERT_TRUE(layout->AddUniform(Zel::PString("shine"), kUniformFloat1, 1, 0, nullptr));
    ASSERT_TRUE(group->AddLayoutBlock(material, layout, 9));
    // One reference is the test's and one the group's.
    EXPECT_EQ(layout->GetRefCount(), 2);
    ASSERT_TRUE(group->AddBufferBlock(buffer, 12));

    GLSLUniformGroup::LayoutBlock* block = group->FindLayoutBlock(material);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(block->binding, 9);
    // Layout blocks and buffer blocks are looked up separately, so a name held as one kind is not
    // found as the other.
    EXPECT_EQ(group->FindLayoutBlock(buffer), nullptr);
    ASSERT_NE(group->FindBufferBlock(buffer), nullptr);
    EXPECT_EQ(group->FindBufferBlock(buffer)->binding, 12);
    EXPECT_EQ(group->FindLayoutBlockWithUniform(Zel::PString("shine")), block);
    EXPECT_EQ(group->FindLayoutBlockWithUniform(Zel::PString("gloss")), nullptr);

    // Open: a later program's larger block grows the layout.
    EXPECT_TRUE(group->GrowLayoutBlock(*block, 32));
    EXPECT_EQ(layout->GetSize(), 32u);

    group->SetAssigned();
    EXPECT_FALSE(group->AddLayoutBlock(late, layout, 14));
    EXPECT_FALSE(group->AddBufferBlock(late, 14));
    EXPECT_EQ(group->GetLayoutBlocks().size(), 1u);
    EXPECT_EQ(group->GetBufferBlocks().size(), 1u);
    // The refused AddLayoutBlock took no reference.
    EXPECT_EQ(layout->GetRefCount(), 2);
    // Assigned: uniforms still merge into the layout, but it no longer grows.
    EXPECT_TRUE(block->layout->MergeUniform(Zel::PString("gloss"), kUniformFloat4, 1, 16, nullptr));
    EXPECT_EQ(group->FindLayoutBlockWithUniform(Zel::PString("gloss")), block);
    // Asking for the size the layout already has succeeds because nothing needs to grow; 64 would
    // need growth and is refused.
    EXPECT_TRUE(group->GrowLayoutBlock(*block, 32));
    EXPECT_FALSE(group->GrowLayoutBlock(*block, 64));
    EXPECT_EQ(layout->GetSize(), 32u);
    // "far" would end at 48 + 16 = 64, past the 32 bytes the block is now held to.
    EXPECT_FALSE(block->layout->MergeUniform(Zel::PString("far"), kUniformFloat4, 1, 48, nullptr));

    delete group;
    EXPECT_EQ(layout->GetRefCount(), 1);
    layout->Release();
}

TEST(BlockBinding, FixedTablesThenDeclaredBindings)
{
    // "ScaleOffset" is declared here and also has a fixed binding for programs of no material,
    // which shows the precedence: a material gets the declared 15, any other program the fixed 20.
    const std::vector<BlockBinding> declared = {
        {Zel::PString("LeafData"), 12, true},
        {Zel::PString("WholeBuffer"), 14, false},
        {Zel::PString("ScaleOffset"), 15, true},
    };
    // Numbered names add their index to a base: materialBlock7 is 9 + 7 = 16 and EffectBlock7 is
    // 21 + 7 = 28. Fixed names match in any case, a declared binding is used when no fixed one
    // applies, and -1 means neither was found. "MaterialData" is a parameter block for materials
    // alone, though its binding is 8 either way.
    const struct
    {
        const char* name;
        bool material;
        int32_t binding;
        bool parameter;
    } rows[] = {
        {"ViewParameters", true, 0, false},  {"viewparameters", true, 0, false},
        {"GlobalLightData", true, 1, false}, {"ObjectDebugOutputData", true, 7, false},
        {"MaterialData", true, 8, true},     {"MATERIALDATA", true, 8, true},
        {"materialBlock0", true, 9, false},  {"materialBlock7", true, 16, false},
        {"SizeData", true, -1, false},       {"ScaleOffset", true, 15, true},
        {"LeafData", true, 12, true},        {"WholeBuffer", true, 14, false},
        {"Unknown", true, -1, false},        {"SizeData", false, 18, false},
        {"BlitData", false, 19, false},      {"ScaleOffset", false, 20, false},
        {"effectBlock0", false, 21, false},  {"EffectBlock7", false, 28, false},
        {"MaterialData", false, 8, false},   {"TransformBuffer", false, 3, false},
        {"LeafData", false, 12, true},       {"Unknown", false, -1, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(testing::Message() << row.name << (row.material ? " material" : " other"));
        // Starts as the opposite of the expected value, so a call that leaves the flag unwritten
        // fails the row.
        bool parameter = !row.parameter;
        EXPECT_EQ(ResolveBlockBinding(Zel::PString(row.name), declared, row.material, &parameter), row.binding);
        EXPECT_EQ(parameter, row.parameter);
    }
    // The flag is cleared even when no binding is found, so a caller never reads a stale value.
    bool parameter = true;
    EXPECT_EQ(ResolveBlockBinding(Zel::PString(), declared, true, &parameter), -1);
    EXPECT_FALSE(parameter);
    // The flag pointer may be null, and the fixed bindings work without any declared ones.
    EXPECT_EQ(ResolveBlockBinding(Zel::PString("MaterialData"), {}, true, nullptr), 8);
}
