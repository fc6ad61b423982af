/*
 * Tests the engine editor in layers: the save dialog alone, the editor over faked services, the
 * value pages, and the full window over the installed layout. EngineEditorFakes plays the asset
 * store and the running engines, and answers every callback before it returns, so one press of OK
 * runs through validation, the save dialog, writing and closing in a single call. What happened is
 * read back from its event log and from two maps, one for running engines and one for written
 * assets. Engine data must be seeded before an editor is built, because the constructor loads it.
 */
#include "engine/DlgEditEngine.h"
#include "engine/DlgSaveEngine.h"
#include "engine/EngineEditorPages.h"
#include "windows/DlgEditEngineWindow.h"

#include "display/IGraphDisplay.h"
#include "droplist/IDropList.h"
#include "element/UIWindowSystem.h"
#include "tests/ElementTestSupport.h"
#include "tests/LayoutTestSupport.h"

#include "controls/IEditBox.h"
#include "definitions/ValidationDefinitions.h"
#include "element/IElement.h"
#include "group/IAssetInterfaceGroup.h"

#include "files/TagDatabaseFile.h"

#include <gtest/gtest.h>

#include <map>

namespace {

// Series and sample numbers are tag names too, so a curve point is fetched with "0" and then "50".
Zel::PString EngineTag(const char* name)
{
    return TagContainer::MakeTagName(name);
}

// The smallest engine the tests need: a mass and a single power curve whose series "0" falls from
// 200 at speed 0 to 100 at speed 50. There is no second curve, so the other graph starts empty.
TagContainer EngineConfig()
{
    const std::string text = "kind \"engine\"\nmass 90000\nthrottle-power\n{\n  0\n  {\n    0 200\n    50 100\n  }\n}\n";
    TagContainer config;
    TagDatabaseFile::ReadTextFromMemory(config, text.data(), text.size(), nullptr, false);
    return config;
}

// Localise hands the key back, so hints and notices are compared as keys and need no string table.
class SaveEngineFakes : public SaveEngineServices
{
public:
    std::string Localise(const char* key) override { return key; }
    void ShowNotice(const std::string& text) override { notices.push_back(text); }
    void CloseDialog() override { ++closes; }
    std::vector<std::string> notices;
    int closes = 0;
};

// Scripted services for the editor. A test sets the answers beforehand (findings, written,
// confirmAnswer, saveClicks, typedName) and afterwards inspects events, engines, stored and
// validated.
class EngineEditorFakes : public EngineEditorServices
{
public:
    std::string Localise(const char* key) override
    {
        // The one key given a real template, so that a filled-in name shows in the log, as in
        // "Change to loco 7?".
        return std::string(key) == "$testtrack_dlg_change_vehicle" ? "Change to $(NAME)?" : key;
    }
    void PlaySound(const char* name) override { events.push_back(std::string("sound ") + name); }
    void ShowNotice(const std::string& text) override { events.push_back("notice " + text); }
    void Confirm(const std::string& text, std::function<void()> onOK, std::function<void()> onCancel) override
    {
        // The answer arrives inside Confirm, before the editor's own call returns. Both callbacks
        // have to be set, since calling an empty std::function throws.
        events.push_back("confirm " + text);
        (confirmAnswer ? onOK : onCancel)();
    }
    void ShowResults(const std::string& title, const std::string& log, std::function<void()> onContinue) override
    {
        events.push_back("results " + title + " " + log);
        // The callback may be empty, which leaves nothing to continue to. When it is set,
        // continuing happens at once, as if the user had pressed the button.
        if (onContinue)
            onContinue();
    }
    void CloseDialog() override { events.push_back("close"); }
    bool GetVehicleEngine(const KUID& vehicle, KUID& engine, TagContainer& config) override
    {
        // Content ids from 100 up count as vehicles without an engine. Below that the engine id is
        // 1000 higher, so vehicle 4 has engine 1004 and vehicle 7 has engine 1007.
        if (vehicle.contentId >= 100)
            return false;
        engine = KUID(vehicle.userId, vehicle.contentId + 1000, 0);
        // An engine that was seeded or applied earlier wins over the default. The count comes
        // first because operator[] would insert an empty entry, and tests check that engines has
        // no entry for an engine that was left alone.
        config = engines.count(engine.contentId) ? engines[engine.contentId] : EngineConfig();
        return true;
    }
    std::string GetAssetName(const KUID& kuid) override { return "loco " + std::to_string(kuid.contentId); }
    // Asset 4 appears twice on purpose: the editor's list must show it once.
    std::vector<KUID> ListWorldVehicles() override { return {KUID(3, 4, 0), KUID(3, 7, 0), KUID(3, 4, 0)}; }
    EngineFindings Validate(const KUID&, const TagContainer& config) override
    {
        // Each call leaves a copy here, so an empty list proves that validation was skipped.
        validated.push_back(config);
        return findings;
    }
    EngineFindings ValidateCurve(const char*, const TagContainer& curve) override
    {
        EngineFindings out;
        // Every series a container of numbered float samples.
        curve.ForEachTag([&out](const TagView& series) {
            // Only the container shape is checked. The text "0 5" parses to a plain value and
            // counts as one error, while an empty curve has no series and therefore passes.
            if (!series.IsSoup())
                ++out.errors;
        });
        if (out.errors)
            out.log = "bad curve";
        return out;
    }
    void OpenSaveDialog(const KUID&, DlgSaveEngine::Callback onSave) override
    {
        events.push_back("save-dialog");
        // A real save dialog that lives on the stack for this one call, so the reference passed to
        // onSave must not be kept. Its engine, user and status are fixed to a combination that
        // permits overwriting and new versions, whatever engine the editor holds.
        DlgSaveEngine dialog(saveFakes, std::move(onSave), KUID(-2, 5, 127), -2, 0);
        // Clicks come before typing, because clicking a text field is what clears its hint.
        for (const std::string& click : saveClicks)
            dialog.OnClick(click);
        if (!typedName.empty()) {
            dialog.TypeName(typedName);
            dialog.TypeDescription("typed description");
        }
        dialog.OnOK();
    }
    KUID OpenForEdit(const KUID& engine) override { return engine; }
    KUID Clone(const KUID&, int32_t option) override
    {
        events.push_back("clone " + std::to_string(option));
        // Every clone has content id 500, which is the id to look for in stored and in the
        // "commit" and "delete" events.
        return KUID(-2, 500, 127);
    }
    Written WriteConfig(const KUID& asset, const TagContainer& config) override
    {
        // Stored only after a complete write, so an entry in the map means that the whole
        // configuration got through.
        if (written == Written::kWhole)
            stored[asset.contentId] = config;
        return written;
    }
    int32_t Commit(const KUID& asset, std::string&) override
    {
        events.push_back("commit " + std::to_string(asset.contentId));
        return 0;
    }
    void RevertEdits(const KUID& asset) override { events.push_back("revert " + std::to_string(asset.contentId)); }
    void DeleteAsset(const KUID& asset) override { events.push_back("delete " + std::to_string(asset.contentId)); }
    void ApplyToEngine(const KUID& engine, const TagContainer& config) override { engines[engine.contentId] = config; }

    // Both maps are keyed by content id alone; the user part of the KUID plays no role.
    std::map<int32_t, TagContainer> engines;
    std::map<int32_t, TagContainer> stored;
    std::vector<TagContainer> validated;
    std::vector<std::string> events;
    std::vector<std::string> saveClicks;
    std::string typedName;
    EngineFindings findings;
    Written written = Written::kWhole;
    bool confirmAnswer = true;
    SaveEngineFakes saveFakes;
};

// The editor is built together with the fixture and loads vehicle 4 straight away. A test that
// needs other engine data or another vehicle from the start therefore makes an editor of its own.
class EngineEditorTest : public ::testing::Test
{
protected:
    EngineEditorFakes services;
    int saved = 0;
    // Declared last, since its constructor already calls services and its callback counts into
    // saved.
    DlgEditEngine editor{services, KUID(3, 4, 0), [this](DlgEditEngine&) { ++saved; }};
};

TEST_F(EngineEditorTest, OKWithoutAnEditClosesWithoutValidating)
{
    EXPECT_EQ(editor.GetEngine(), KUID(3, 1004, 0));
    EXPECT_EQ(editor.GetPage(), "ENGN");
    EXPECT_EQ(editor.GetCurveSeries(false).size(), 1u);
    // The configuration has no second curve, and its graph gets the same grey that LoadCurveSeries
    // returns for an empty container.
    EXPECT_EQ(editor.GetGraphTint(true)[0], 0.75f);
    editor.OnChildEvent("VW_L", DlgEditEngine::kClick);
    // No "save-dialog" comes before "close": an unchanged engine skips the whole save path.
    EXPECT_EQ(services.events, std::vector<std::string>{"close"});
    EXPECT_TRUE(services.validated.empty());
}

// The done-means: keeping an edit in memory changes the running engine only.
TEST_F(EngineEditorTest, KeepInMemoryChangesTheRunningEngineAndWritesNothing)
{
    editor.EditValue("mass", 123000.0f);
    // Scripted before OK is pressed, because the save dialog opens and finishes inside that click.
    services.saveClicks = {"IMEM"};
    editor.OnChildEvent("VW_L", DlgEditEngine::kClick);
    EXPECT_EQ(saved, 1);
    EXPECT_EQ(editor.GetSaveMode(), DlgSaveEngine::kInMemory);
    ASSERT_TRUE(services.engines.count(1004));
    EXPECT_FLOAT_EQ(services.engines[1004].GetFloat(EngineTag("mass"), 0.0f), 123000.0f);
    // The curve went through unchanged.
    EXPECT_EQ(services.engines[1004].GetSoup(EngineTag("throttle-power")).GetSoup(EngineTag("0")).GetFloat(EngineTag("50"), 0.0f),
              100.0f);
    // Together with the log below, which has no "clone" or "commit", this shows that no asset was
    // touched.
    EXPECT_TRUE(services.stored.empty());
    EXPECT_EQ(services.events, (std::vector<std::string>{"save-dialog", "close"}));
    // The save dialog closes through its own services, so the "close" in the editor's log is the
    // editor's alone.
    EXPECT_EQ(services.saveFakes.closes, 1);
}

// The done-means: a new asset is written with the typed name; the running
// engine stays as it was.
TEST_F(EngineEditorTest, NewAssetWritesTheTypedName)
{
    editor.EditValue("mass", 50000.0f);
    // Clicking NAME also selects the new-asset choice, and DESC clears the second hint so that
    // both texts count.
    services.saveClicks = {"NAME", "DESC"};
    services.typedName = "My loco";
    editor.OnChildEvent("VW_L", DlgEditEngine::kClick);
    EXPECT_EQ(editor.GetSaveMode(), DlgSaveEngine::kNewAsset);
    ASSERT_TRUE(services.stored.count(500));
    const TagContainer& config = services.stored[500];
    EXPECT_STREQ(config.GetString(EngineTag("username")).TextOrEmpty(), "My loco");
    EXPECT_STREQ(config.GetString(EngineTag("description")).TextOrEmpty(), "typed description");
    // The written configuration must carry the clone's id and not that of engine 1004, from which
    // the values came.
    EXPECT_EQ(config.GetAsKUID(EngineTag("kuid"), KUID()), KUID(-2, 500, 127));
    EXPECT_EQ(editor.GetSavedAsset(), KUID(-2, 500, 127));
    // Checked with count, since operator[] would create the very entry whose absence is being
    // tested.
    EXPECT_FALSE(services.engines.count(1004));
    EXPECT_EQ(saved, 1);
}

TEST_F(EngineEditorTest, AFailedWriteLeavesNoNewAssetBehind)
{
    struct Case
    {
        EngineEditorServices::Written written;
        std::vector<std::string> clicks;
        std::string undo, notice;
    } cases[] = {
        {EngineEditorServices::Written::kNotOpened, {"NEWV"}, "delete 500", "notice $testtrack_save_get_filepath_failed"},
        {EngineEditorServices::Written::kFailed, {"NEWV"}, "delete 500", "notice $testtrack_save_config_failed"},
        {EngineEditorServices::Written::kFailed, {"OVRW"}, "revert 1004", "notice $testtrack_save_config_failed"},
    };
    // Each case gets fresh fakes and its own editor, so events and engines can't leak from one to
    // the next.
    for (const Case& c : cases) {
        EngineEditorFakes fakes;
        int calls = 0;
        // Vehicle 4 leads to engine 1004 here as well, which is why undoing the overwrite names
        // 1004.
        DlgEditEngine dialog(fakes, KUID(-2, 4, 127), [&calls](DlgEditEngine&) { ++calls; });
        dialog.EditValue("mass", 1.0f);
        fakes.written = c.written;
        fakes.saveClicks = c.clicks;
        dialog.OnOK();
        EXPECT_EQ(calls, 0);
        // A new asset that failed to be written must not be reported as saved; the overwrite case
        // is left out of this check.
        EXPECT_TRUE(dialog.GetSavedAsset().IsNull() || c.clicks[0] == "OVRW");
        // A clone made for the failed save is deleted, whereas an engine that existed before has
        // its edits reverted. The search ignores where in the log the entry stands.
        EXPECT_NE(std::find(fakes.events.begin(), fakes.events.end(), c.undo), fakes.events.end()) << c.undo;
        EXPECT_NE(std::find(fakes.events.begin(), fakes.events.end(), c.notice), fakes.events.end()) << c.notice;
        EXPECT_TRUE(fakes.engines.empty());
    }
}

TEST_F(EngineEditorTest, ValidationErrorsStopAndWarningsAskToGoOn)
{
    editor.EditValue("mass", 1.0f);
    // The fields are errors, warnings and log, in that order.
    services.findings = {1, 0, "mass too small"};
    editor.OnOK();
    // With errors the results are the only event: no save dialog opens and nothing is left to
    // continue to.
    EXPECT_EQ(services.events, std::vector<std::string>{"results $testtrack_save_validation_errors mass too small"});
    services.events.clear();
    services.findings = {0, 2, "two warnings"};
    services.saveClicks = {"IMEM"};
    editor.OnOK();
    EXPECT_EQ(services.events.front(), "results $testtrack_save_validation_warnings two warnings");
    // The fake continues past the warnings immediately, so the save dialog follows directly.
    EXPECT_EQ(services.events[1], "save-dialog");
    // One save in total, so the first OK, stopped by the error, did not count.
    EXPECT_EQ(saved, 1);
}

TEST_F(EngineEditorTest, AnInvalidCurveIsRefusedOnceThenLetGo)
{
    editor.OnChildEvent("EDTC", DlgEditEngine::kClick);
    ASSERT_TRUE(editor.IsEditingCurve());
    // A number where a container of samples is expected, which ValidateCurve reports as one error.
    editor.TypeCurve("PWRE", "0 5\n");
    EXPECT_TRUE(editor.IsChanged());
    editor.OnChildEvent("BRKS", DlgEditEngine::kClick);
    // The first attempt to leave stays on the page, offers the revert button and puts the findings
    // into the tooltip.
    EXPECT_EQ(editor.GetPage(), "ENGN");
    EXPECT_TRUE(editor.IsRevertShown());
    EXPECT_EQ(editor.GetCurveTooltip(false), "bad curve");
    EXPECT_EQ(services.events, std::vector<std::string>{"sound cancel"});
    // The same click again goes through although the curve is still invalid, so a user is warned
    // without being trapped.
    editor.OnChildEvent("BRKS", DlgEditEngine::kClick);
    EXPECT_EQ(editor.GetPage(), "BRKS");

    editor.OnChildEvent("ENGN", DlgEditEngine::kClick);
    editor.OnChildEvent("REVC", DlgEditEngine::kClick);
    EXPECT_FALSE(editor.IsRevertShown());
    // The sample at speed 50 is back, which the typed text "0 5" did not contain.
    EXPECT_NE(editor.GetCurveText(false).find("50"), std::string::npos);

    // An empty text is not an invalid curve but a missing one, and has a notice of its own.
    editor.TypeCurve("PWRE", "");
    EXPECT_TRUE(editor.IsMissingCurveShown());
}

TEST_F(EngineEditorTest, ChangingVehicleAfterAnEditAsksFirst)
{
    editor.EditValue("mass", 1.0f);
    services.confirmAnswer = false;
    editor.ChooseVehicle(KUID(3, 7, 0));
    // The question is the only event. Declining leaves vehicle, engine and edit as they were.
    EXPECT_EQ(services.events, std::vector<std::string>{"confirm Change to loco 7?"});
    EXPECT_EQ(editor.GetVehicle(), KUID(3, 4, 0));
    // One entry per asset; declining keeps the old vehicle selected.
    ASSERT_EQ(editor.GetVehicleChoices().size(), 2u);
    EXPECT_EQ(editor.GetVehicleChoices()[1].name, "loco 7");
    EXPECT_EQ(editor.GetSelectedVehicle(), 0);
    services.confirmAnswer = true;
    editor.ChooseVehicle(KUID(3, 7, 0));
    EXPECT_EQ(editor.GetVehicle(), KUID(3, 7, 0));
    // 7 + 1000: accepting loads the engine of the new vehicle and drops the edit, so the editor
    // counts as unchanged.
    EXPECT_EQ(editor.GetEngine(), KUID(3, 1007, 0));
    EXPECT_EQ(editor.GetSelectedVehicle(), 1);
    EXPECT_FALSE(editor.IsChanged());

    // Cleared so that the sound played by the reset is the only entry to compare.
    services.events.clear();
    editor.OnChildEvent("RSET", DlgEditEngine::kClick);
    EXPECT_EQ(services.events, std::vector<std::string>{"sound cancel"});
}

TEST(EngineCurveSeries, EverySeriesRunsDownToZeroAtTheLargestSpeed)
{
    // The largest speed in either series is 80. Series 0 stops at 50 and has to be extended to it,
    // while series 1 has a value of 50 there and must still end at zero.
    const std::string text = "0\n{\n  0 200\n  50 100\n}\n1\n{\n  0 150\n  -5 90\n  80 50\n}\n";
    DlgEditEngine::CurveSeries series;
    const std::array<float, 4> tint = DlgEditEngine::LoadCurveSeries(DlgEditEngine::ParseCurve(text), series);
    EXPECT_EQ(tint, (std::array<float, 4>{1, 1, 1, 1}));
    ASSERT_EQ(series.size(), 2u);
    EXPECT_NEAR(series[0]->SampleAt(50.0f), 100.0f, 1.0f);
    // Halfway between 100 at speed 50 and the added 0 at speed 80, which gives 50.
    EXPECT_NEAR(series[0]->SampleAt(65.0f), 50.0f, 0.5f);
    EXPECT_NEAR(series[0]->SampleAt(80.0f), 0.0f, 1e-3f);
    EXPECT_NEAR(series[1]->SampleAt(80.0f), 0.0f, 1e-3f);
    // Halfway from 150 at speed 0 to 50 at speed 80 gives 100. Had the drop to zero replaced the
    // given value at 80, this would read 75.
    EXPECT_NEAR(series[1]->SampleAt(40.0f), 100.0f, 0.5f);
    EXPECT_FLOAT_EQ(series[1]->GetRange().x, 80.0f);
    // The range is shared: 220 is a tenth more than 200, the largest value of series 0, although
    // series 1 itself peaks at 150.
    EXPECT_FLOAT_EQ(series[1]->GetRange().y, 220.0f);
    EXPECT_EQ(series[1]->GetUnit(), 12);

    // Loading into a used list replaces what it held, so an empty curve leaves no series behind.
    const std::array<float, 4> grey = DlgEditEngine::LoadCurveSeries(TagContainer(), series);
    EXPECT_EQ(grey, (std::array<float, 4>{0.75f, 0.75f, 0.75f, 1.0f}));
    EXPECT_TRUE(series.empty());
}

// Overwriting needs the user to be the engine's creator and the status to lack 0x10; a new version
// needs the creator alone. User -1 gets neither, even for an engine with the same id.
TEST(SaveEngineDialogTest, PermissionsFollowTheCreatorAndTheStatus)
{
    struct Case
    {
        KUID engine;
        int32_t user;
        uint32_t status;
        bool overwrite, newVersion;
    } cases[] = {
        {KUID(-2, 5, 127), -2, 0, true, true},     {KUID(77, 5, 0), 77, 0, true, true},
        {KUID(77, 5, 0), 77, 0x10, false, true},   {KUID(88, 5, 0), 77, 0, false, false},
        {KUID(-1, 5, 127), -1, 0, false, false},
    };
    for (const Case& c : cases) {
        SaveEngineFakes fakes;
        // The callback can be null here because the test never presses OK.
        DlgSaveEngine dialog(fakes, nullptr, c.engine, c.user, c.status);
        EXPECT_EQ(dialog.CanOverwrite(), c.overwrite) << c.engine.userId << " " << c.status;
        EXPECT_EQ(dialog.CanMakeNewVersion(), c.newVersion) << c.engine.userId;
        dialog.OnClick("OVRW");
        // A click on a choice that is not permitted is ignored, so the mode stays at none.
        EXPECT_EQ(dialog.GetMode(), c.overwrite ? DlgSaveEngine::kOverwrite : DlgSaveEngine::kNone);
    }
}

TEST(SaveEngineDialogTest, TheNameHintClearsOnceAndANewAssetNeedsBothTexts)
{
    SaveEngineFakes fakes;
    int called = 0;
    DlgSaveEngine dialog(fakes, [&called](DlgSaveEngine&) { ++called; }, KUID(-2, 5, 127), -2, 0);
    EXPECT_EQ(dialog.GetNameText(), "$testtrack_dlg_save_engine_enter_name");
    // GetNameText is what the field displays and GetName is what the user entered, so a hint does
    // not pass for a name.
    EXPECT_EQ(dialog.GetName(), "");
    dialog.OnClick("NAME");
    EXPECT_EQ(dialog.GetMode(), DlgSaveEngine::kNewAsset);
    EXPECT_EQ(dialog.GetNameText(), "");
    dialog.TypeName("Loco");
    // Choosing another option takes the focus from the name field. The second click on NAME must
    // then keep "Loco", since the hint is cleared just once.
    dialog.OnClick("IMEM");
    EXPECT_FALSE(dialog.IsNameFocused());
    dialog.OnClick("NAME");
    EXPECT_EQ(dialog.GetName(), "Loco");
    // The description still holds its hint, so OK gives a notice, does not run the callback and
    // leaves the dialog open.
    dialog.OnOK();
    EXPECT_EQ(fakes.notices, std::vector<std::string>{"$testtrack_dlg_save_engine_missing_name"});
    EXPECT_EQ(called, 0);
    dialog.OnClick("DESC");
    dialog.TypeDescription("Mine");
    dialog.OnClick("VW_L");
    EXPECT_EQ(called, 1);
    EXPECT_EQ(fakes.closes, 1);

    // No choice pressed: the callback runs and nothing is chosen.
    SaveEngineFakes other;
    // Adds 10 only if the mode is none. The earlier save left called at 1, so 11 shows both that
    // the callback ran and what it saw.
    DlgSaveEngine none(other, [&called](DlgSaveEngine& d) { called += d.GetMode() == DlgSaveEngine::kNone ? 10 : 0; },
                       KUID(-2, 5, 127), -2, 0);
    none.OnOK();
    EXPECT_EQ(called, 11);
}

} // namespace

namespace {

// An engine with values on every page, read with the installed definitions.
TagContainer PagedEngineConfig()
{
    // Has a value for each page and leaves out motor/max-accel, so that a field without a value
    // can be tested as well.
    const std::string text = "kind \"engine\"\nusername \"Test diesel\"\nmotor\n{\n  maxvoltage 600\n  maxspeed 30\n}\n"
                             "pressure\n{\n  brakepipe 0.5\n}\nthrottle-power\n{\n  0\n  {\n    0 200\n  }\n}\n";
    TagContainer config;
    TagDatabaseFile::ReadTextFromMemory(config, text.data(), text.size(), nullptr, false);
    return config;
}

// The definitions sit behind static calls and outlive a single test, so they are pointed at the
// installed resources before each test and freed after it.
class EnginePagesTest : public ::testing::Test
{
protected:
    void SetUp() override { ValidationDefinitions::SetBasePath(CXString(VOSK_RESOURCES_DIR)); }
    void TearDown() override { ValidationDefinitions::Free(); }
    IEditBox* Box(size_t page, const char* field)
    {
        IAssetInterfaceGroup* group = pages.GetGroup(page);
        // A missing group, field or box gives null, which the tests assert on before they read a
        // value.
        IAssetInterfaceGroup::IField* row = group ? group->FindField(field) : nullptr;
        return row ? row->GetValueBox() : nullptr;
    }
    std::vector<bool> Shown()
    {
        std::vector<bool> out;
        // Needs Build to have run, because the groups are used without a null check.
        for (size_t i = 0; i < EngineEditorPages::kPages; ++i)
            out.push_back(pages.GetGroup(i)->IsVisible());
        return out;
    }

    IElement panel;
    // Declared after panel and so destroyed before it, as the groups have the panel as their
    // parent.
    EngineEditorPages pages;
};

} // namespace

// The three groups come from the installed engine definitions, in the
// advanced panel at their place, the engine page first.
TEST_F(EnginePagesTest, ThePagesHoldTheEnginesGroupsFromTheInstalledDefinitions)
{
    pages.Build(panel, PagedEngineConfig());
    // Row counts for the general, engine and brake pages. They come from the installed
    // definitions, so a field added there changes a number here.
    const size_t rows[EngineEditorPages::kPages] = {2, 9, 10};
    for (size_t i = 0; i < EngineEditorPages::kPages; ++i) {
        IAssetInterfaceGroup* group = pages.GetGroup(i);
        ASSERT_NE(group, nullptr);
        EXPECT_EQ(group->GetFieldCount(), rows[i]) << EngineEditorPages::kGroupNames[i];
        EXPECT_EQ(group->GetParent(), &panel);
        // All three groups share one rectangle, which works because at most one of them is visible
        // at a time.
        EXPECT_EQ((std::vector<float>{group->left, group->top, group->right, group->bottom}),
                  (std::vector<float>{4, 30, 230, 320}));
    }
    EXPECT_EQ(Shown(), (std::vector<bool>{false, true, false}));
    const struct
    {
        size_t page;
        const char* field;
        const char* text;
    } values[] = {
        {0, "username", "Test diesel"}, {1, "motor/maxspeed", "30"}, {1, "motor/maxvoltage", "600"},
        {1, "motor/max-accel", ""},     {2, "pressure/brakepipe", "0.5"},
    };
    for (const auto& v : values) {
        IEditBox* box = Box(v.page, v.field);
        ASSERT_NE(box, nullptr) << v.field;
        EXPECT_EQ(box->GetText(), v.text) << v.field;
    }
}

// The editor shows its page's group; a typed value goes back on reset and
// into the running engine when kept in memory.
TEST_F(EnginePagesTest, TheEditorsPagesFollowItsViewAndCarryTypedValuesIntoTheEngine)
{
    EngineEditorFakes services;
    // Has to precede the editor, whose constructor reads the engine; the pages are then built from
    // the editor's copy.
    services.engines[1004] = PagedEngineConfig();
    DlgEditEngine editor{services, KUID(3, 4, 0), [](DlgEditEngine&) {}};
    pages.Build(panel, editor.GetEngineConfig());
    editor.SetPages(&pages);
    ASSERT_NE(Box(1, "motor/maxspeed"), nullptr);
    EXPECT_EQ(Box(1, "motor/maxspeed")->GetText(), "30");
    EXPECT_EQ(Box(0, "username")->GetText(), "Test diesel");

    // The clicks build on each other, so their order matters. BSIC hides all groups, ENGN then
    // changes the page while the basic view still hides it, and ADVD brings that page's group
    // back.
    const struct
    {
        const char* click;
        std::vector<bool> shown;
    } views[] = {
        {"BRKS", {false, false, true}},
        {"GNRL", {true, false, false}},
        {"BSIC", {false, false, false}},
        {"ENGN", {false, false, false}},
        {"ADVD", {false, true, false}},
    };
    for (const auto& v : views) {
        editor.OnChildEvent(v.click, DlgEditEngine::kClick);
        EXPECT_EQ(Shown(), v.shown) << v.click;
    }

    Box(1, "motor/maxspeed")->SetText("45", true);
    // The event is sent by hand to tell the editor that a box has changed.
    editor.OnChildEvent("VALU", DlgEditEngine::kValueChanged);
    editor.OnChildEvent("RSET", DlgEditEngine::kClick);
    // Reset writes the loaded value back into the box as well as clearing the changed state.
    EXPECT_EQ(Box(1, "motor/maxspeed")->GetText(), "30");
    EXPECT_FALSE(editor.IsChanged());

    Box(1, "motor/maxspeed")->SetText("45", true);
    // Page 2 is hidden at this point, and its value must reach the engine all the same.
    Box(2, "pressure/brakepipe")->SetText("0.25", true);
    editor.OnChildEvent("VALU", DlgEditEngine::kValueChanged);
    services.saveClicks = {"IMEM"};
    editor.OnChildEvent("VW_L", DlgEditEngine::kClick);
    ASSERT_EQ(editor.GetSaveMode(), DlgSaveEngine::kInMemory);
    const TagContainer running = services.engines[1004];
    EXPECT_FLOAT_EQ(running.GetSoup(EngineTag("motor")).GetFloat(EngineTag("maxspeed"), 0.0f), 45.0f);
    // Values that were not edited have to survive the trip through the pages, here the voltage and
    // the user name.
    EXPECT_FLOAT_EQ(running.GetSoup(EngineTag("motor")).GetFloat(EngineTag("maxvoltage"), 0.0f), 600.0f);
    EXPECT_FLOAT_EQ(running.GetSoup(EngineTag("pressure")).GetFloat(EngineTag("brakepipe"), 0.0f), 0.25f);
    EXPECT_STREQ(running.GetString(EngineTag("username")).TextOrEmpty(), "Test diesel");
}

namespace {

// Builds the real editor window over the installed layout, with the scripted services below it.
class EngineWindowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        system.SetScreenSize(1024, 768);
        ValidationDefinitions::SetBasePath(CXString(VOSK_RESOURCES_DIR));
        // As the program registers them at its start.
        RegisterGraphLayoutElements();
    }
    void TearDown() override
    {
        // Runs before the definitions are freed, so that any work left for a closed window still
        // finds them loaded.
        system.Update();
        ValidationDefinitions::Free();
    }
    static void Event(LayoutDialogWindow& window, const char* id, int32_t code)
    {
        IElement* element = window.Find(id);
        ASSERT_NE(element, nullptr) << id;
        element->OnChildEvent(element, code);
    }
    static std::vector<bool> Shown(LayoutDialogWindow& window, const std::vector<const char*>& ids)
    {
        std::vector<bool> out;
        for (const char* id : ids) {
            IElement* element = window.Find(id);
            // An element that doesn't exist counts as hidden, so a mistyped id would look like a
            // hidden one. The first window test looks each id up beforehand.
            out.push_back(element && element->IsVisible());
        }
        return out;
    }

    uitest::FixedFaces faces;
    uitest::InstalledLayouts layouts{VOSK_RESOURCES_DIR};
    UIWindowSystem system;
    // Declared last and so destroyed first. The tests close their window, and TearDown updates the
    // system, while the services still exist.
    EngineEditorFakes services;
};

} // namespace

// The installed layout carries every element the editor names; the pages'
// rows sit in "ADVP", and the graphs, editors, revert button and missing
// curve notice show as the editor's view says.
TEST_F(EngineWindowTest, TheWindowShowsTheEditorsViewAndThePagesRows)
{
    services.engines[1004] = PagedEngineConfig();
    auto* window = new DlgEditEngineWindow(&system, services, KUID(3, 4, 0), [](DlgEditEngine&) {});
    for (const char* id : {"GNRL", "ENGN", "BRKS", "ADVD", "BSIC", "ADVP", "BSCP", "PWRL", "PWRG", "PWRE", "DBKL",
                           "DBKG", "DBKE", "EDTC", "REVC", "MSSC", "VEHC", "RSET"})
        EXPECT_NE(window->Find(id), nullptr) << id;
    ASSERT_NE(window->GetPages().GetGroup(1), nullptr);
    EXPECT_EQ(window->GetPages().GetGroup(1)->GetParent(), window->Find("ADVP"));
    EXPECT_EQ(window->GetPages().GetGroup(1)->GetFieldCount(), 9u);
    auto* editor = dynamic_cast<IEditBox*>(window->Find("PWRE"));
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->GetText(), window->GetEditor().GetCurveText(false));
    EXPECT_FALSE(editor->GetText().empty());
    auto* power = dynamic_cast<IGraphDisplay*>(window->Find("PWRG"));
    ASSERT_NE(power, nullptr);
    ASSERT_EQ(power->GetBuffers().size(), 1u);
    // The graph holds pointers to the editor's own series, not copies, so it must be given the new
    // ones whenever a curve is reloaded.
    EXPECT_EQ(power->GetBuffers()[0], window->GetEditor().GetCurveSeries(false)[0].get());
    EXPECT_TRUE(dynamic_cast<IGraphDisplay*>(window->Find("DBKG"))->GetBuffers().empty());
    // Speed against tractive effort, each with its unit's name.
    const std::string speed = window->Localise("$testtrack_dlg_edit_speed_axis_lbl");
    const std::string tractive = window->Localise("$testtrack_dlg_edit_tractive_axis_lbl");
    // rfind from position 0 that returns 0 is a prefix test. The unit's name after the bracket is
    // left open.
    EXPECT_EQ(std::string(power->GetXTitleText().TextOrEmpty()).rfind(speed + " (", 0), 0u) << power->GetXTitleText().TextOrEmpty();
    EXPECT_EQ(std::string(power->GetYTitleText().TextOrEmpty()).rfind(tractive + " (", 0), 0u) << power->GetYTitleText().TextOrEmpty();
    // Shows that the string table was found; otherwise the two title checks would merely compare
    // keys.
    EXPECT_NE(speed, "$testtrack_dlg_edit_speed_axis_lbl");
    window->SetGraphUnits(1);
    EXPECT_EQ(power->GetUnitSystem(), 1);

    const std::vector<const char*> ids = {"ADVP", "BSCP", "PWRG", "PWRE", "DBKG", "DBKE", "REVC", "MSSC"};
    // The starting view: the advanced panel with the power graph, and no text editor, revert
    // button or notice.
    EXPECT_EQ(Shown(*window, ids), (std::vector<bool>{true, false, true, false, false, false, false, false}));
    Event(*window, "EDTC", DlgEditEngine::kClick);
    // Editing swaps the power graph for its text box in the same view.
    EXPECT_EQ(Shown(*window, ids), (std::vector<bool>{true, false, false, true, false, false, false, false}));

    // A curve that does not validate: leaving the page is refused once and
    // the revert button shows.
    editor->SetText("0 5\n", true);
    Event(*window, "PWRE", IEditBox::kTextChanged);
    Event(*window, "BRKS", DlgEditEngine::kClick);
    EXPECT_EQ(window->GetEditor().GetPage(), "ENGN");
    EXPECT_EQ(Shown(*window, ids), (std::vector<bool>{true, false, false, true, false, false, true, false}));
    Event(*window, "REVC", DlgEditEngine::kClick);
    // The text is generated again from the engine's original curve, so it is compared with
    // CurveText and not with what was typed.
    EXPECT_EQ(editor->GetText(), DlgEditEngine::CurveText(PagedEngineConfig().GetSoup(EngineTag("throttle-power"))));
    // The graph follows the curve's new series.
    ASSERT_EQ(power->GetBuffers().size(), window->GetEditor().GetCurveSeries(false).size());
    EXPECT_EQ(power->GetBuffers()[0], window->GetEditor().GetCurveSeries(false)[0].get());

    editor->SetText("", true);
    Event(*window, "PWRE", IEditBox::kTextChanged);
    EXPECT_TRUE(Shown(*window, {"MSSC"})[0]);
    Event(*window, "BSIC", DlgEditEngine::kClick);
    // Switching to the basic view hides the power editor too, although curve editing was never
    // turned off.
    EXPECT_EQ(Shown(*window, {"ADVP", "BSCP", "PWRE"}), (std::vector<bool>{false, true, false}));
    window->CloseWindow();
}

// "VEHC" lists each vehicle asset of the world once with the edited one
// chosen; another choice loads it, unless an edit is kept by declining.
TEST_F(EngineWindowTest, TheVehicleListLoadsTheChosenVehicleOrKeepsTheEditedOne)
{
    auto* window = new DlgEditEngineWindow(&system, services, KUID(3, 4, 0), [](DlgEditEngine&) {});
    auto* list = dynamic_cast<IDropList*>(window->Find("VEHC"));
    ASSERT_NE(list, nullptr);
    DLEntryList& entries = list->GetEntryList();
    // The world lists three vehicles, two of them the same asset.
    ASSERT_EQ(entries.rows.size(), 2u);
    EXPECT_STREQ(entries.rows[0]->name.TextOrEmpty(), "loco 4");
    EXPECT_STREQ(entries.rows[1]->name.TextOrEmpty(), "loco 7");
    EXPECT_EQ(entries.selectedEntry, entries.rows[0]);

    // Setting the selection does nothing by itself here; the event on the next line makes the
    // window act on it.
    entries.selectedEntry = entries.rows[1];
    Event(*window, "VEHC", DlgEditEngine::kValueChanged);
    EXPECT_EQ(window->GetEditor().GetVehicle(), KUID(3, 7, 0));
    EXPECT_EQ(window->GetEditor().GetEngine(), KUID(3, 1007, 0));
    EXPECT_EQ(entries.selectedEntry, entries.rows[1]);

    auto* editor = dynamic_cast<IEditBox*>(window->Find("PWRE"));
    ASSERT_NE(editor, nullptr);
    // A well-formed curve, so what follows tests the unsaved edit and not a validation error.
    editor->SetText("0\n{\n  0 10\n}\n", true);
    Event(*window, "PWRE", IEditBox::kTextChanged);
    services.confirmAnswer = false;
    // The list already shows loco 4 when the question is declined, so the window has to move the
    // selection back to loco 7.
    entries.selectedEntry = entries.rows[0];
    Event(*window, "VEHC", DlgEditEngine::kValueChanged);
    EXPECT_EQ(window->GetEditor().GetVehicle(), KUID(3, 7, 0));
    EXPECT_EQ(entries.selectedEntry, entries.rows[1]);
    EXPECT_TRUE(window->GetEditor().IsChanged());
    window->CloseWindow();
}
