// The rule list's behaviour picker as a value prompt window over an asset
// index: the new blank template first where templates may be made, then the
// installed rules (and templates there) by name; accept answers the chosen
// asset, cancel "not accepted"; properties and template dialogs go to the host.

#include "AssetImageRecorder.h"
#include "rules/RulePickerDialogs.h"

#include "draw/DisplayInterface.h"
#include "droplist/IDropList.h"
#include "element/UIWindowSystem.h"
#include "grids/AssetCellServices.h"
#include "index/AssetIndex.h"
#include "index/AssetIndexRec.h"
#include "index/AssetRecordLock.h"
#include "propedit/DlgPropEditWindow.h"
#include "static/IStatic.h"
#include "tests/ElementTestSupport.h"
#include "tests/LayoutTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <tuple>
#include <string>
#include <utility>
#include <vector>

namespace rulepickerdialogstests
{

const KUID kTimetable(400, 71, 0), kYard(400, 72, 0), kShed(400, 73, 0), kAlarm(400, 74, 0);

struct Host : RuleListHost
{
    std::vector<std::string> seen;
    void EditProperties(ScenarioBehavior&, bool readOnly) override
    {
        seen.push_back(readOnly ? "view" : "edit");
    }
    void OpenTemplateDialog(int32_t mode, ScenarioBehavior* rule, const std::vector<ScenarioBehavior*>& from) override
    {
        seen.push_back("template " + std::to_string(mode) + (rule ? " rule" : "") + " " + std::to_string(from.size()));
    }
};

class RulePickerDialogsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        system.SetScreenSize(1024, 768);
        // Two rules, a template and a shed, in no order of name.
        for (auto [kuid, name, codes] : {std::tuple{kTimetable, "Timetable", "RU"}, std::tuple{kYard, "Yard shunting", "RLTM"},
                                         std::tuple{kShed, "Shed", "BR"}, std::tuple{kAlarm, "Alarm", "RU"}})
        {
            AssetRecordLock record = index.CreateRecord(kuid, name);
            ASSERT_TRUE(record);
            record->kindCodes = CXString(codes);
        }
    }
    void TearDown() override { system.Update(); }
    static void Click(LayoutDialogWindow& window, const char* id)
    {
        IElement* element = window.Find(id);
        ASSERT_NE(element, nullptr) << id;
        element->OnChildEvent(element, 1);
    }
    // The picker's rows as name and value.
    static std::vector<std::pair<std::string, int32_t>> Rows(DlgPropEditWindow& picker)
    {
        std::vector<std::pair<std::string, int32_t>> rows;
        auto* list = dynamic_cast<IDropList*>(picker.Find("EDIT"));
        for (int32_t i = 0; list && i < list->GetEntryList().RowCount(); ++i)
            rows.emplace_back(list->GetEntryList().RowAt(i)->name.TextOrEmpty(), list->GetEntryList().RowAt(i)->value);
        return rows;
    }
    void Pick(bool templatesToo)
    {
        answer.reset();
        dialogs.PickRule(templatesToo, [this](bool accepted, const KUID& chosen) { answer = {accepted, chosen}; });
    }

    uitest::FixedFaces faces;
    uitest::InstalledLayouts layouts{VOSK_RESOURCES_DIR};
    UIWindowSystem system;
    AssetIndex index;
    Host host;
    RulePickerDialogs dialogs{&system, index, &host};
    std::optional<std::pair<bool, KUID>> answer;
};

TEST_F(RulePickerDialogsTest, TheBlankTemplateComesFirstThenTheRulesAndTemplatesByName)
{
    Pick(true);
    DlgPropEditWindow* picker = dialogs.GetOpenPicker();
    ASSERT_NE(picker, nullptr);
    EXPECT_EQ(picker->GetLayerName(), "PED0");
    auto* caption = dynamic_cast<IStatic*>(picker->Find("NAME"));
    ASSERT_NE(caption, nullptr);
    EXPECT_EQ(std::string(caption->GetText().TextOrEmpty()), "Add a rule");
    const std::vector<std::pair<std::string, int32_t>> expected = {
        {"New blank template", 0}, {"Alarm", 1}, {"Timetable", 2}, {"Yard shunting", 3}};
    EXPECT_EQ(Rows(*picker), expected) << "scenery is no rule";

    picker->SetListText("Timetable");
    Click(*picker, "VW_L");
    ASSERT_TRUE(answer);
    EXPECT_TRUE(answer->first);
    EXPECT_EQ(answer->second, kTimetable);
    EXPECT_TRUE(picker->IsWindowClosed());
    system.Update();

    Pick(true);
    dialogs.GetOpenPicker()->SetListText("New blank template");
    Click(*dialogs.GetOpenPicker(), "VW_L");
    ASSERT_TRUE(answer);
    EXPECT_TRUE(answer->first);
    EXPECT_TRUE(answer->second.IsNull()) << "a new blank template";
}

TEST_F(RulePickerDialogsTest, InsideATemplateOnlyRulesAreOfferedAndCancelAnswersNotAccepted)
{
    Pick(false);
    DlgPropEditWindow* picker = dialogs.GetOpenPicker();
    ASSERT_NE(picker, nullptr);
    std::vector<std::string> names;
    for (const auto& [name, value] : Rows(*picker))
        names.push_back(name);
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"Alarm", "Timetable"}));
    Click(*picker, "VW_R");
    ASSERT_TRUE(answer);
    EXPECT_FALSE(answer->first);
    EXPECT_TRUE(answer->second.IsNull());
    system.Update();

    // A second pick closes the first, answered not accepted.
    Pick(true);
    std::optional<std::pair<bool, KUID>> first = std::nullopt;
    dialogs.PickRule(true, [&](bool accepted, const KUID& chosen) { first = {accepted, chosen}; });
    ASSERT_TRUE(answer);
    EXPECT_FALSE(answer->first);
    EXPECT_FALSE(first) << "the newer picker is still open";
    Click(*dialogs.GetOpenPicker(), "VW_R");
    ASSERT_TRUE(first);
    EXPECT_FALSE(first->first);

    RulePickerDialogs nowhere(nullptr, index, nullptr);
    bool accepted = true;
    nowhere.PickRule(true, [&](bool a, const KUID&) { accepted = a; });
    EXPECT_FALSE(accepted);
}

// Accept follows what the picker's text chooses at once, also once a frame
// was drawn: a still window draws no frame before the next click, and that
// click must find accept as the text left it.
TEST_F(RulePickerDialogsTest, AcceptFollowsTheTextAtOnceAfterAFrameWasDrawn)
{
    Pick(true);
    DlgPropEditWindow* picker = dialogs.GetOpenPicker();
    ASSERT_NE(picker, nullptr);
    IElement* accept = picker->Find("VW_L");
    ASSERT_NE(accept, nullptr);
    EXPECT_FALSE(accept->IsEnabled()) << "nothing chosen yet";
    picker->UpdateFrame();
    EXPECT_FALSE(accept->IsEnabled());
    struct Case
    {
        const char* text;
        bool enabled;
    };
    for (const Case& c : {Case{"Timetable", true}, Case{"Time", false}, Case{"New blank template", true},
                          Case{"", false}, Case{"Alarm", true}}) {
        SCOPED_TRACE(c.text);
        picker->SetListText(c.text);
        EXPECT_EQ(accept->IsEnabled(), c.enabled) << "before the next frame";
        picker->UpdateFrame();
        EXPECT_EQ(accept->IsEnabled(), c.enabled) << "after it";
    }
    // An entry added that the text names wakes accept too.
    picker->SetListText("Turntable");
    EXPECT_FALSE(accept->IsEnabled());
    picker->AddListEntry("Turntable", 9, KUID(400, 75, 0));
    EXPECT_TRUE(accept->IsEnabled());
    accept->OnChildEvent(accept, 1);
    ASSERT_TRUE(answer);
    EXPECT_TRUE(answer->first);
    EXPECT_EQ(answer->second, KUID(400, 75, 0));
}

// The picker's rows are rule assets, each shown with its image: rows 36
// high, a 32 by 32 image centred in each row, and the list opening 2 pixels
// further than its layout says; the blank template has no asset and no
// image. Only a list prompt shows images.
TEST_F(RulePickerDialogsTest, EachRulesRowShowsItsImageInARowTallEnoughForIt)
{
    editordialogstest::AssetImageRecorder images;
    AssetCellServices::Install(&images);
    Pick(true);
    DlgPropEditWindow* picker = dialogs.GetOpenPicker();
    ASSERT_NE(picker, nullptr);
    auto* list = dynamic_cast<IDropList*>(picker->Find("EDIT"));
    ASSERT_NE(list, nullptr);
    EXPECT_FLOAT_EQ(list->GetEntryList().rowHeight, 36.0f);
    EXPECT_FLOAT_EQ(list->GetListHeight(), 202.0f) << "the layout's 200 and 2";
    EXPECT_TRUE(list->listAlways) << "the choices are in view at once";
    uitest::RecordingDrawTarget target(1024, 768);
    auto frame = [&] {
        images.draws.clear();
        DisplayInterface display;
        display.Begin(0, 0, 1024, 768, &target);
        system.SetDisplay(&display);
        system.Update();
        system.Draw();
        system.SetDisplay(nullptr);
        display.End();
    };
    frame();
    const std::vector<KUID> expected = {kAlarm, kTimetable, kYard};
    ASSERT_EQ(images.draws.size(), expected.size());
    const DLEntryList& rows = list->GetEntryList();
    EXPECT_NEAR(images.draws[0].y0 - rows.top, 36.0f + 2.0f, 3.0f);
    for (size_t k = 0; k < expected.size(); ++k) {
        SCOPED_TRACE(k);
        const editordialogstest::AssetImageRecorder::Draw& d = images.draws[k];
        EXPECT_EQ(d.kuid, expected[k]);
        EXPECT_EQ(d.pixels, 32);
        EXPECT_FLOAT_EQ(d.x1 - d.x0, 32.0f);
        EXPECT_FLOAT_EQ(d.y1 - d.y0, 32.0f);
        // One row apart, the first in row 1 (the blank template is row 0), 2
        // below its top (the rows start a few pixels into the list).
        EXPECT_FLOAT_EQ(d.y0 - images.draws[0].y0, 36.0f * float(k));
        EXPECT_GE(d.x0, rows.left);
    }

    // The last row, well below the box, is inside the window: a click there chooses it.
    const UIPoint last = rows.ToScreen(UIPoint{(rows.left + rows.right) / 2.0f, images.draws[2].y0 + 16.0f});
    system.OnMouseButton(0, last.x, last.y, UIMouse::kLeftDown);
    system.OnMouseButton(0, last.x, last.y, UIMouse::kLeftWasDown);
    frame();
    AssetCellServices::Install(nullptr);
    EXPECT_EQ(list->GetSelectedKUID(), kYard);
    EXPECT_EQ(picker->GetPrompt().GetEditText(), "Yard shunting");
    ASSERT_NE(picker->Find("VW_L"), nullptr);
    EXPECT_TRUE(picker->Find("VW_L")->IsEnabled());

    // A text or number prompt has no list of assets.
    for (int32_t kind : {int32_t(DlgPropEdit::kText), int32_t(DlgPropEdit::kFloat), int32_t(DlgPropEdit::kWhole)}) {
        auto* prompt = new DlgPropEditWindow(&system, nullptr, "1", "", kind, 0.0f, 10.0f, 1.0f, 0);
        EXPECT_FALSE(prompt->ShowAssetImages()) << kind;
        if (auto* box = dynamic_cast<IDropList*>(prompt->Find("EDIT"))) {
            EXPECT_FLOAT_EQ(box->iconWidth, 0.0f) << kind;
        }
        prompt->GetPrompt().Close();
    }
}

TEST_F(RulePickerDialogsTest, PropertiesAndTemplateDialogsGoToTheHost)
{
    dialogs.OpenTemplateDialog(3, nullptr, {});
    dialogs.OpenTemplateDialog(0, nullptr, {nullptr, nullptr});
    EXPECT_EQ(host.seen, (std::vector<std::string>{"template 3 0", "template 0 2"}));
}

} // namespace rulepickerdialogstests
