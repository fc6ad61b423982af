/*
 * Drives a real pane against definition files written to a temporary folder, and checks its rows,
 * logs, drawing calls and saved tags. The fixture points the static ValidationDefinitions at that
 * folder before a test and frees it afterwards, so tests do not share definitions. A test usually
 * calls Build, edits a box with SetText, and then looks at the row's log or at a container filled
 * by SaveValues. Colours are read from the draw calls recorded by the target behind the display.
 */
#include "group/IAssetInterfaceGroup.h"

#include "controls/IEditBox.h"
#include "definitions/ValidationDefinitions.h"
#include "scroll/IScrollBar.h"
#include "static/IStatic.h"
#include "tests/ElementTestSupport.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>

namespace {

Zel::PString P(const char* text) { return Zel::PString(text); }

void Write(const std::filesystem::path& path, const std::string& text)
{
    // The parent folder is made first because an ofstream creates files but no folders. The stream
    // is a temporary, closed at the end of its statement, so the file is complete when Write
    // returns.
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// A kind "engine" whose group "general" has a string, an int with a default
// that must be positive, a float, a bool (shown as an empty row) and a float
// inside the container "smoke"; "many" has fourteen strings.
void MakeDefinitions(const vosktest::TempFolder& temp)
{
    Write(temp / "validation/inheritance.txt", "asset-base\n{\n}\n");
    std::string many;
    // Counting from 10 gives s10 to s23, names of equal length whose byte order matches their
    // numeric order.
    for (int i = 0; i < 14; ++i)
        many += "        s" + std::to_string(10 + i) + " \"\"\n";
    std::string manyDefs;
    for (int i = 0; i < 14; ++i)
        manyDefs += "    s" + std::to_string(10 + i) + "\n    {\n      kind \"value\"\n      type \"string\"\n    }\n";
    // The "fields" blocks hold bare names, yet Build reads a kind and a type under each, so the
    // lookup has to join them with the entries under "subpossibilities". The path smoke/rate goes
    // through an "element" entry, whose element-type leads to the container definition written
    // below.
    Write(temp / "validation/kind.txt",
          "engine\n{\n  top-level 1\n  subpossibilities\n  {\n"
          "    username\n    {\n      kind \"value\"\n      type \"string\"\n      interface-name \"Name\"\n    }\n"
          "    mass\n    {\n      kind \"value\"\n      type \"int\"\n      default \"10\"\n"
          "      validation\n      {\n        ispositive\n        {\n        }\n      }\n    }\n"
          "    max-speed\n    {\n      kind \"value\"\n      type \"float\"\n    }\n"
          "    flag\n    {\n      kind \"value\"\n      type \"bool\"\n    }\n"
          "    smoke\n    {\n      kind \"element\"\n      element-type \"smoke\"\n    }\n" +
              manyDefs +
              "  }\n  interface-groups\n  {\n"
              "    general\n    {\n      fields\n      {\n        username \"\"\n        mass \"\"\n"
              "        max-speed \"\"\n        flag \"\"\n        smoke/rate \"\"\n      }\n    }\n"
              "    three\n    {\n      fields\n      {\n        username \"\"\n        mass \"\"\n"
              "        max-speed \"\"\n      }\n    }\n"
              "    many\n    {\n      fields\n      {\n" +
              many + "      }\n    }\n  }\n}\n");
    // The default "1" given here is what the smoke/rate row shows when the configuration has no
    // smoke container.
    Write(temp / "validation/container.txt",
          "smoke\n{\n  subpossibilities\n  {\n    rate\n    {\n      kind \"value\"\n      type \"float\"\n"
          "      default \"1\"\n    }\n  }\n}\n");
}

class AssetGroupFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The files are written before the base path is set, so they exist whenever the
        // definitions are first read.
        MakeDefinitions(temp);
        ValidationDefinitions::SetBasePath(CXString(temp.Path().c_str()));
        config = TagContainer::MakeNew();
        config.SetString(P("kind"), P("engine"));
        config.SetString(P("username"), P("Class 5"));
        // Differs from the default of 10, so a box showing 12 proves that the stored value was
        // read.
        config.SetInt(P("mass"), 12);
        pane.left = 0;
        pane.top = 0;
        pane.right = 300;
        pane.bottom = 290;
        display = std::make_unique<DisplayInterface>();
        display->Begin(0, 0, 800, 600, &target);
    }
    void TearDown() override
    {
        display->End();
        // Drops the loaded definitions, which are static and would otherwise outlive this test's
        // folder.
        ValidationDefinitions::Free();
    }
    // Null means either no such row or a row without a box; a test that cares about the difference
    // asks FindField as well.
    IEditBox* Box(const char* name)
    {
        IAssetInterfaceGroup::IField* field = pane.FindField(name);
        return field ? field->GetValueBox() : nullptr;
    }

    // Members are destroyed in reverse order: the display goes before the target it draws to, and
    // the pane before the temporary folder and the faces.
    uitest::FixedFaces faces;
    vosktest::TempFolder temp{"vosk-assetgroup"};
    TagContainer config;
    IAssetInterfaceGroup pane;
    uitest::RecordingDrawTarget target;
    std::unique_ptr<DisplayInterface> display;
};

TEST_F(AssetGroupFixture, TheGeneralGroupLoadsIntoRows)
{
    pane.Build(P("general"), config);
    // The bool row counts too, although Init refused it.
    ASSERT_EQ(pane.GetFieldCount(), 5u);
    ASSERT_NE(Box("username"), nullptr);
    EXPECT_EQ(Box("username")->GetText(), "Class 5");
    EXPECT_STREQ(pane.FindField("username")->GetLabel()->GetText().TextOrEmpty(), "Name");
    EXPECT_EQ(Box("mass")->GetText(), "12");
    EXPECT_EQ(Box("max-speed")->GetText(), "");
    EXPECT_EQ(Box("smoke/rate")->GetText(), "1"); // the default
    EXPECT_EQ(Box("flag"), nullptr);              // a bool row shows nothing
    // Rows 26 pixels apart, in the definition's order, 80-pixel boxes at the right.
    const float expectedTop[5] = {0, 26, 52, 78, 104};
    // The definition's order, not the map's: by bytes "flag" would come first. Reading the top of
    // "flag" also shows that the row exists and keeps its place.
    const char* order[5] = {"username", "mass", "max-speed", "flag", "smoke/rate"};
    for (int i = 0; i < 5; ++i)
        EXPECT_FLOAT_EQ(pane.FindField(order[i])->top, expectedTop[i]) << order[i];
    IAssetInterfaceGroup::IField* mass = pane.FindField("mass");
    // 300 less the bar and the spare pixels is 274, which puts the left edge of the box at 194.
    EXPECT_FLOAT_EQ(mass->right, 300 - 16 - 10);
    EXPECT_FLOAT_EQ(Box("mass")->left, mass->right - 80);
    // The probe gets its id through the element's own text conversion, so this checks that FourCC
    // packs the characters the same way.
    IElement probe;
    probe.SetIdFromText("VALU");
    EXPECT_EQ(Box("mass")->GetId(), probe.GetId());
    EXPECT_FALSE(Box("mass")->multiLine);
    EXPECT_FLOAT_EQ(pane.GetBar()->left, 284);
}

TEST_F(AssetGroupFixture, ThreeRowsAre78PixelsAndTheBarShowsFromTheTwelfthRow)
{
    pane.Build(P("three"), config);
    ASSERT_EQ(pane.GetFieldCount(), 3u);
    EXPECT_FLOAT_EQ(pane.FindField("max-speed")->top, 52);
    // 78 pixels fit into 290. Eleven rows would still fit with 286, while twelve need 312.
    EXPECT_FALSE(pane.GetBar()->IsVisible());
    pane.Build(P("many"), config); // 14 rows: 364 pixels in a 290-pixel pane
    EXPECT_EQ(pane.GetFieldCount(), 14u);
    EXPECT_TRUE(pane.GetBar()->IsVisible());
    EXPECT_EQ(pane.FindField("username"), nullptr); // the old rows went
}

TEST_F(AssetGroupFixture, AnUnknownGroupMakesNoRows)
{
    pane.Build(P("nothing"), config);
    EXPECT_EQ(pane.GetFieldCount(), 0u);
    TagContainer out = TagContainer::MakeNew();
    // With no definition SaveValues returns before touching the container, so not even a default
    // is written.
    pane.SaveValues(out);
    EXPECT_EQ(out.GetTagCount(), 0u);
    TagContainer kindless = TagContainer::MakeNew();
    // An empty kind skips the definition lookup altogether.
    pane.Build(P("general"), kindless);
    EXPECT_EQ(pane.GetFieldCount(), 0u);
}

TEST_F(AssetGroupFixture, AnInvalidIntegerTurnsItsRowRedUntilCorrected)
{
    pane.Build(P("general"), config);
    IAssetInterfaceGroup::IField* mass = pane.FindField("mass");
    // The change reaches OnChildEvent within this call, so the log can be checked on the next line
    // without drawing or handling events.
    Box("mass")->SetText("12a", false);
    ASSERT_EQ(mass->GetLog().GetErrorCount(), 1);
    // The entry's text is copied into a string while the log is locked, so the message stays
    // usable after Unlock.
    mass->GetLog().Lock();
    const std::string message = mass->GetLog().GetEntry(0).text.ToCXString().Text();
    mass->GetLog().Unlock();
    EXPECT_NE(message.find("nim_container_notinteger"), std::string::npos) << message;
    EXPECT_GT(Box("mass")->GetToolTip().Length(), 0u);
    mass->Draw(*display);
    ASSERT_FALSE(target.calls.empty());
    // The first recorded call has to be the background quad, as Draw emits it before the label and
    // the box.
    EXPECT_EQ(target.calls[0].vertices[0].colour, 0xFF0000FFu);
    EXPECT_FLOAT_EQ(target.calls[0].vertices[0].y, mass->top);

    Box("mass")->SetText("15", false);
    EXPECT_EQ(mass->GetLog().GetErrorCount(), 0);
    EXPECT_EQ(Box("mass")->GetToolTip().Length(), 0u);
    // Forgets the calls of the red drawing, so the loop below sees only the corrected row.
    target.calls.clear();
    mass->Draw(*display);
    for (const auto& call : target.calls)
        EXPECT_NE(call.vertices[0].colour, 0xFF0000FFu);

    // A validation rule of the definition: mass must be positive.
    Box("mass")->SetText("-3", false);
    // "-3" is a proper integer, so this error comes from the ispositive rule and not from the type
    // check.
    EXPECT_EQ(mass->GetLog().GetErrorCount(), 1);
    // A warning paints orange.
    Box("mass")->SetText("4", false);
    // Setting "4" has just emptied the log, so this message is its only entry. It goes straight
    // into the log, and Draw reads the counts without validating again.
    mass->GetLog().AddMessage(2, "careful");
    target.calls.clear();
    mass->Draw(*display);
    ASSERT_FALSE(target.calls.empty());
    const uint32_t orange = target.calls[0].vertices[0].colour;
    EXPECT_NE(orange, 0xFF0000FFu);
    // The mask keeps the two outer bytes, red and alpha, which are both full in orange. Green and
    // blue sit in between and make the whole value differ from pure red.
    EXPECT_EQ(orange & 0xFF0000FFu, 0xFF0000FFu); // full red and alpha
}

TEST_F(AssetGroupFixture, TheConfigTagSideAnswersFromThePath)
{
    pane.Build(P("general"), config);
    IAssetInterfaceGroup::IField* rate = pane.FindField("smoke/rate");
    EXPECT_STREQ(rate->GetName().TextOrEmpty(), "rate");
    EXPECT_STREQ(rate->GetContainerName().TextOrEmpty(), "smoke");
    EXPECT_STREQ(rate->GetValue().TextOrEmpty(), "1");
    EXPECT_EQ(rate->GetDataType(), NIMLib::DataTypeFloat);
    EXPECT_STREQ(pane.FindField("mass")->GetContainerName().TextOrEmpty(), "");
    EXPECT_EQ(pane.FindField("mass")->GetDataType(), NIMLib::DataTypeInt);
    EXPECT_STREQ(pane.FindField("flag")->GetValue().TextOrEmpty(), "");

    // A row also works outside a pane. The right edge is set before Init because the box is placed
    // from it, here from 120 to 200.
    IAssetInterfaceGroup::IField deep;
    TagContainer def = TagContainer::MakeNew();
    def.SetString(P("kind"), P("value"));
    def.SetString(P("type"), P("string"));
    deep.right = 200;
    ASSERT_TRUE(deep.Init(P("x/y/z"), def, config));
    EXPECT_STREQ(deep.GetContainerName().TextOrEmpty(), "/y");
    EXPECT_STREQ(deep.GetName().TextOrEmpty(), "z");
    def.SetString(P("kind"), P("element"));
    IAssetInterfaceGroup::IField refused;
    EXPECT_FALSE(refused.Init(P("q"), def, config));
    // The kind is tested before any child is made, so a refused row has none.
    EXPECT_EQ(refused.GetChildCount(), 0u);
}

TEST_F(AssetGroupFixture, SavedPathTagsReadBack)
{
    pane.Build(P("general"), config);
    Box("smoke/rate")->SetText("2.5", false);
    Box("max-speed")->SetText("120.5", false);
    Box("mass")->SetText("40", false);
    TagContainer out = TagContainer::MakeNew();
    // The second pane below finds its group through this kind; without it Build would make no
    // rows.
    out.SetString(P("kind"), P("engine"));
    pane.SaveValues(out);
    // The container did not exist in out, so WritePath created it on the way to rate.
    ASSERT_TRUE(out.HasTag(P("smoke")));
    EXPECT_FLOAT_EQ(out.GetSoup(P("smoke")).GetFloat(P("rate"), 0), 2.5f);
    EXPECT_FLOAT_EQ(out.GetFloat(P("max-speed"), 0), 120.5f);
    EXPECT_EQ(out.GetInt(P("mass"), 0), 40);
    // This box was never edited, but out lacked the tag, so its loaded text was saved as well.
    EXPECT_STREQ(out.GetString(P("username")).TextOrEmpty(), "Class 5");
    // 2.5 has an exact binary form, so it comes back from the stored float as the same text.
    EXPECT_EQ(IAssetInterfaceGroup::ReadPath(out, "smoke/rate"), "2.5");

    // Another pane reads them back.
    IAssetInterfaceGroup again;
    // The size is set before Build, which takes the row width from it.
    again.right = 300;
    again.bottom = 290;
    again.Build(P("general"), out);
    EXPECT_EQ(again.FindField("smoke/rate")->GetValueBox()->GetText(), "2.5");
    EXPECT_EQ(again.FindField("mass")->GetValueBox()->GetText(), "40");

    // Clearing the box removes the tag and keeps the container.
    Box("smoke/rate")->SetText("", false);
    // An empty box is not the same as the default "1", so SaveValue goes on to WritePath, which
    // removes the tag.
    pane.SaveValues(out);
    EXPECT_TRUE(out.HasTag(P("smoke")));
    EXPECT_FALSE(out.GetSoup(P("smoke")).HasTag(P("rate")));
}

TEST_F(AssetGroupFixture, DefaultsAreWrittenOnlyWhenMissing)
{
    config.SetInt(P("mass"), 10); // equal to its default
    pane.Build(P("general"), config);
    TagContainer stored = TagContainer::MakeNew();
    // Stored as text on purpose: a rewrite would turn it into an int, so the tag kind shows
    // whether SaveValue left it alone.
    stored.SetString(P("mass"), P("10"));
    pane.SaveValues(stored);
    // Left as it was: still a text tag.
    EXPECT_EQ(stored.GetTagKind(P("mass")), config.GetTagKind(P("username")));
    TagContainer missing = TagContainer::MakeNew();
    // Here the stored side reads as "" and not "10", so the default is written, this time as an
    // int.
    pane.SaveValues(missing);
    EXPECT_EQ(missing.GetInt(P("mass"), 0), 10);
    EXPECT_NE(missing.GetTagKind(P("mass")), stored.GetTagKind(P("mass")));
}

TEST_F(AssetGroupFixture, LoadValuesRefreshesTheBoxes)
{
    pane.Build(P("general"), config);
    TagContainer other = TagContainer::MakeNew();
    other.SetString(P("username"), P("Other"));
    // The container has no kind and needs none, because the definition is kept from Build. Its
    // missing mass replaces the 12 loaded earlier with the default.
    pane.LoadValues(other);
    EXPECT_EQ(Box("username")->GetText(), "Other");
    EXPECT_EQ(Box("mass")->GetText(), "10"); // missing: the default
}

TEST_F(AssetGroupFixture, TheWheelGoesToTheBarTwiceOver)
{
    // Fourteen rows overflow the pane, which gives the bar a range to move in.
    pane.Build(P("many"), config);
    ASSERT_TRUE(pane.GetBar()->IsVisible());
    const float before = pane.GetBar()->GetValue();
    pane.OnMouseWheel(-1.0f);
    EXPECT_NE(pane.GetBar()->GetValue(), before);
    pane.right = 400;
    // The edge was changed directly, so the resize handler is called by hand; the bar then starts
    // at 400 - 16 = 384.
    pane.OnResized();
    EXPECT_FLOAT_EQ(pane.GetBar()->left, 384);
}

} // namespace
