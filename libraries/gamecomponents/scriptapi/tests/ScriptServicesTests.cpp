/*
 * Checks the volume fader and the config text reader by what they hand out: the volumes sent to a
 * recording output, and the entries of the tree built from a text. The master volume source is set
 * through the class and not through one fader, so both fader tests install their own source before
 * they build a fader. The text tests go through Read and Child, which turn a string into a tree
 * and an entry back into a string.
 */
#include <gtest/gtest.h>

#include "configtext/ConfigTextTree.h"
#include "datanode/DNMemoryValue.h"
#include "fader/VolumeFader.h"
#include "streams/CXStreamDynamicBuffer.h"

#include <string>
#include <vector>

namespace {

struct RecordingOutput : VolumeFaderOutput
{
    std::vector<std::pair<int32_t, float>> sets;
    void SetChannelVolume(int32_t channel, float volume) override { sets.emplace_back(channel, volume); }
};

TEST(VolumeFader, AFadeStepsDownToItsTargetAndStays)
{
    VolumeFader::SetMasterVolumeSource([] { return 1.0f; });
    VolumeFader fader;
    RecordingOutput out;
    fader.AddChannel(&out, 1);
    ASSERT_EQ(out.sets.size(), 1u);
    fader.SetTarget(0.0f, 1.0f);
    const float expected[] = {0.7f, 0.4f, 0.1f, 0.0f, 0.0f};
    for (float e : expected)
        EXPECT_NEAR(fader.Update(0.3f), e, 1e-5f);
    // 1.0 at first, then four changes; the last step changed nothing.
    EXPECT_EQ(out.sets.size(), 5u);
    EXPECT_EQ(out.sets.back().first, 1);

    // A child follows its parent's output; an unchanged output touches no channel.
    VolumeFader child;
    child.SetParent(&fader);
    fader.SetImmediate(0.5f);
    fader.Update(0.0f);
    child.SetImmediate(0.5f);
    RecordingOutput childOut;
    child.AddChannel(&childOut, 0);
    EXPECT_NEAR(child.Update(0.1f), 0.25f, 1e-6f);
    child.Update(0.1f);
    // One set comes from AddChannel and one from the first Update. The second Update arrives at
    // 0.5 * 0.5 = 0.25 again and sends nothing.
    EXPECT_EQ(childOut.sets.size(), 2u);
}

TEST(VolumeFader, ARootFaderIsScaledByTheMasterVolume)
{
    VolumeFader::SetMasterVolumeSource([] { return 0.5f; });
    VolumeFader fader;
    EXPECT_NEAR(fader.Update(0.1f), 0.5f, 1e-6f);
    // The source outlives this fader, so it is cleared here. A failed EXPECT does not end the
    // test, so this line still runs.
    VolumeFader::SetMasterVolumeSource(nullptr);
}

CXResult Read(const std::string& text, DNValueHandle& tree)
{
    CXStreamDynamicBuffer stream;
    stream.Write(text.data(), text.size());
    // Writing leaves the position at the end, and the reader has to start at the first byte.
    stream.Seek(0, SEEK_SET);
    return ReadConfigTextTree(tree, stream);
}

std::string Child(DNValueHandle& folder, const char* name)
{
    DNIteratorHandle it = folder->Find(DNData::FromText(name));
    if (!it || !it->GetValue())
        return "<none>";
    return std::string(it->GetValue()->GetString().Text() ? it->GetValue()->GetString().Text() : "");
}

TEST(ConfigTextTree, TagsBecomeTextEntriesAndContainersFolders)
{
    DNValueHandle tree;
    ASSERT_EQ(Read("VERSION 1.0\na = 3;\nb = 2.5;\nc = `word`;\nlod(near) { mesh = `x.im`; }\n", tree), CXResultOK);
    EXPECT_EQ(Child(tree, "a"), "3");
    EXPECT_EQ(Child(tree, "b"), "2.500000");
    EXPECT_EQ(Child(tree, "c"), "word");
    DNIteratorHandle lod = tree->Find(DNData::FromText("lod"));
    ASSERT_TRUE(lod);
    DNValueHandle folder = lod->GetValue();
    ASSERT_TRUE(folder);
    EXPECT_EQ(Child(folder, "mesh"), "x.im");
    // The container's own value is its extra entry ".value".
    EXPECT_EQ(Child(folder, ".value"), "near");
}

TEST(ConfigTextTree, TheSizeLimitAndBadTextLeaveAnEmptyFolder)
{
    // A comment line padded to the size: exactly 65,536 bytes parse.
    std::string text = "VERSION 1.0\na = 1;\n#";
    // The text so far has 20 bytes, so 65,515 fillers and the newline make 65,536.
    text.append(65536 - text.size() - 1, 'x');
    text.push_back('\n');
    ASSERT_EQ(text.size(), 65536u);
    DNValueHandle tree;
    EXPECT_EQ(Read(text, tree), CXResultOK);
    EXPECT_EQ(Child(tree, "a"), "1");
    // Index 20 lies just after the '#', so the extra byte only lengthens the comment: the size,
    // now 65,537, is the one thing that can fail.
    text.insert(text.begin() + 20, 'x');
    EXPECT_EQ(Read(text, tree), CXResultBadFormat);
    // The tree still held "a" from the read before; a failed read has to leave an empty folder in
    // its place, not a null handle.
    ASSERT_TRUE(tree);
    EXPECT_EQ(tree->Count(), 0u);
    EXPECT_EQ(Read("VERSION 1.0\na = {\n", tree), CXResultBadFormat);
    ASSERT_TRUE(tree);
    EXPECT_EQ(tree->Count(), 0u);
}

} // namespace
