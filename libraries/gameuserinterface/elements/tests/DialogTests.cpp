/*
 * Reads small layout texts into dialogs and checks what the reader builds from them, then opens
 * such dialogs in windows and checks closing, keys and remembered places. A layout is written to a
 * temporary folder and read back through a folder accessor, so the real file path is exercised.
 * The window tests build on the same fixture and add a screen of 1024 by 768, a settings store in
 * memory and a slot that points to the open window. They never delete a window themselves: they
 * close it and then let the window system update.
 */
#include "ElementTestSupport.h"

#include "controls/IButton.h"
#include "controls/IClock.h"
#include "controls/IDatePicker.h"
#include "controls/IDial.h"
#include "controls/IEditBox.h"
#include "controls/IRadio.h"
#include "dialog/DialogRect.h"
#include "dialog/IDialog.h"
#include "dialog/IGroup.h"
#include "element/UIServices.h"
#include "element/UIWindowSystem.h"
#include "window/VWindow.h"

#include "LogCapture.h"
#include "TestSupport.h"
#include "storage/HolvarAssetAccessorFolder.h"

#include "fonts/FontManager.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>

namespace {

// Elements are looked up by numeric id. A throwaway element does the conversion, so the tests use
// the same rule as the "com" lines they search for.
uint32_t Id(const char* text)
{
    IElement probe;
    probe.SetIdFromText(text);
    return probe.GetId();
}

// Keeps settings in a map under "section/key" for as long as it is in scope. A test can read what
// was stored or plant a value before a window opens.
class MemorySettings : public UISettingsStore
{
public:
    MemorySettings() { UISettingsStore::Set(this); }
    ~MemorySettings() override { UISettingsStore::Set(nullptr); }
    std::string GetString(const char* section, const char* key) override
    {
        auto it = values.find(std::string(section) + "/" + key);
        // An entry that was never stored reads as an empty string.
        return it == values.end() ? std::string() : it->second;
    }
    bool SetString(const char* section, const char* key, const std::string& value) override
    {
        values[std::string(section) + "/" + key] = value;
        return true;
    }
    std::map<std::string, std::string> values;
};

class LayoutFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        accessor = CXAutoReference<HolvarAssetAccessor>::Adopt(
            new HolvarAssetAccessorFolder(CXString(folder.Path().c_str()), CXString("fixture")));
    }
    // A dialog read from the given layout text.
    std::unique_ptr<IDialog> Read(const std::string& text)
    {
        // The temporary stream is closed at the end of this statement, so the text is on disk
        // before ReadConfig opens the file. A further call overwrites the same file.
        std::ofstream(folder / "layout.txt") << text;
        auto dialog = std::make_unique<IDialog>();
        dialog->ReadConfig(nullptr, accessor.Get(), CXString("layout.txt"));
        return dialog;
    }

    // Declared before the accessor, so the folder outlives it.
    vosktest::TempFolder folder{"vosk-ui-layout"};
    CXAutoReference<HolvarAssetAccessor> accessor;
    uitest::FixedFaces faces;
};

// The irregular parts are deliberate input for the reader: a comment line, an indented keyword, a
// line ending in "\r\n", a radio without a position, an element kind that is not available, and
// lines after "end".
const char* const kSample = "; a hand-made dialog\n"
                            "dialogdims 300,200\n"
                            "button OK\n"
                            "com OKAY\n"
                            "pos 10,10,80,20\n"
                            "tooltip Accept\n"
                            "  radio first\n"
                            "com RAD1\n"
                            "pos 10,40,20,20\n"
                            "bookmark 1\n"
                            "radio second\r\n"
                            "com RAD2\n"
                            "pos 10,70,20,20\n"
                            "bookmark 2\n"
                            "radio third\n"
                            "com RAD3\n"
                            "bookmark 3\n"
                            "merge 1,2,3\n"
                            "default 1\n"
                            "editbox\n"
                            "com EDIT\n"
                            "pos 100,40,150,20\n"
                            "tgroup 0\n"
                            "pos 0,0,300,40\n"
                            "button tabbed\n"
                            "com TABB\n"
                            "pos 5,5,40,20\n"
                            "endgroup\n"
                            "clock 0,1,0,24,0,0.01,0.5\n"
                            "com CLOK\n"
                            "textbox\n"
                            "com TBOX\n"
                            "dial 0,1,0,100,5,0.05,0.25\n"
                            "com DIAL\n"
                            "pos 200,100,60,60\n"
                            "marks 10,20,2,4\n"
                            "ab\n"
                            "end\n"
                            "button after\n"
                            "com AFTR\n";

TEST_F(LayoutFixture, HandMadeLayoutBuildsTheDialog)
{
    LogCapture log;
    auto dialog = Read(kSample);
    // The border adds 67 to both sizes given by "dialogdims": 300 becomes 367 and 200 becomes 267.
    EXPECT_EQ(dialog->dialogWidth, 367);
    EXPECT_EQ(dialog->dialogHeight, 267);
    EXPECT_TRUE(dialog->hasBorder);

    auto* ok = dynamic_cast<IButton*>(dialog->FindElement(Id("OKAY")));
    ASSERT_NE(ok, nullptr);
    EXPECT_STREQ(ok->GetText().TextOrEmpty(), "OK");
    EXPECT_EQ(ok->GetJustify(), 'r');
    // A "pos" line holds left, top, width and height, so the right edge is 10 + 80.
    EXPECT_FLOAT_EQ(ok->right, 90.0f);
    EXPECT_STREQ(ok->GetToolTip().TextOrEmpty(), "Accept");

    auto* r1 = dynamic_cast<IRadio*>(dialog->FindElement(Id("RAD1")));
    auto* r2 = dynamic_cast<IRadio*>(dialog->FindElement(Id("RAD2")));
    auto* r3 = dynamic_cast<IRadio*>(dialog->FindElement(Id("RAD3")));
    ASSERT_TRUE(r1 && r2 && r3);
    EXPECT_TRUE(r1->IsChecked()); // "default 1" clicked it at load time
    EXPECT_FALSE(r2->IsChecked());
    // The merge puts the other two radios in each one's group, so checking any of the three can
    // uncheck the rest.
    EXPECT_EQ(r1->GetGroupCount(), 2);
    EXPECT_EQ(r3->GetGroupCount(), 2);
    r2->ActivatePrimary();
    EXPECT_TRUE(r2->IsChecked());
    EXPECT_FALSE(r1->IsChecked());

    EXPECT_NE(dynamic_cast<IEditBox*>(dialog->FindElement(Id("EDIT"))), nullptr);
    ASSERT_NE(dialog->groups[0], nullptr);
    EXPECT_EQ(dialog->groups[0]->mode, IGroup::kTab);
    // The group's own line says top 0 and height 40, but a tab group is parked above the dialog,
    // from -50 to -10. Its button, 5 below the group's corner, therefore lands at -45.
    EXPECT_FLOAT_EQ(dialog->groups[0]->top, -50.0f); // a tab group's own pos line
    IElement* tabbed = dialog->FindElement(Id("TABB"));
    ASSERT_NE(tabbed, nullptr);
    EXPECT_EQ(tabbed->GetParent(), dialog->groups[0]);
    EXPECT_FLOAT_EQ(tabbed->top, -45.0f); // offset by the group's corner

    auto* dial = dynamic_cast<IDial*>(dialog->FindElement(Id("DIAL")));
    ASSERT_NE(dial, nullptr);
    EXPECT_FLOAT_EQ(dial->GetTargetValue(), 0.25f);
    EXPECT_EQ(dial->CountMarks(), 11u);
    auto* clock = dynamic_cast<IClock*>(dialog->FindElement(Id("CLOK")));
    // The clock is still found under CLOK, so the "com" line that follows the skipped textbox did
    // not rename the element before it.
    ASSERT_NE(clock, nullptr);
    EXPECT_FLOAT_EQ(clock->GetTargetValue(), 0.5f);
    EXPECT_EQ(dialog->FindElement(Id("TBOX")), nullptr);
    EXPECT_EQ(dialog->FindElement(Id("AFTR")), nullptr); // after "end"
    size_t skipped = 0;
    for (const auto& line : log.Take())
        skipped += line.text.find("textbox elements are not available") != std::string::npos;
    // Skipping an element is logged once and does not stop the reading; the dial after it is built
    // as usual.
    EXPECT_EQ(skipped, 1u);
}

TEST_F(LayoutFixture, DatePickersAndTheirKeptOpenCalendar)
{
    UIWindowSystem system;
    std::ofstream(folder / "dates.txt") << "dialogdims 300,300\n"
                                           "datepicker\n"
                                           "com DATE\n"
                                           "pos 10,10,120,20\n"
                                           "datepicker\n"
                                           "com KEPT\n"
                                           "pos 10,60,200,20\n"
                                           "keepopen\n";
    auto dialog = std::make_unique<IDialog>();
    dialog->ReadConfig(&system, accessor.Get(), CXString("dates.txt"));
    auto* dropping = dynamic_cast<IDatePicker*>(dialog->FindElement(Id("DATE")));
    auto* kept = dynamic_cast<IDatePicker*>(dialog->FindElement(Id("KEPT")));
    ASSERT_TRUE(dropping && kept);
    EXPECT_FALSE(dropping->IsPanelKeptOpen());
    ASSERT_NE(dropping->GetDropWindow(), nullptr);
    // The drop window hangs under the window system, while a calendar that is kept open becomes a
    // child of the dialog itself.
    EXPECT_EQ(dropping->GetDropWindow()->GetParent(), &system);
    EXPECT_TRUE(kept->IsPanelKeptOpen());
    EXPECT_EQ(kept->GetDropPanel()->GetParent(), dialog.get());
    // The dialog goes while the system that holds the drop window still lives, and the system then
    // gets one update.
    dialog.reset();
    system.Update();
}

// The sizes include the border of 67 unless "borderless" takes it off, and that line works before
// or after "dialogdims". The last case starts from the default 200 by 400 and ends at 133 by 333.
// A minimum is raised by the border in the same way (100 to 167), but a maximum of 0 stays 0.
TEST_F(LayoutFixture, BordersAndGrowLimits)
{
    struct Case
    {
        const char* text;
        int32_t width, height, minWidth, maxWidth;
        bool border;
    };
    const Case cases[] = {
        {"end\n", 200, 400, 67, 0, true},
        {"dialogdims 300,200\n", 367, 267, 67, 0, true},
        {"dialogdims 300,200\nborderless\n", 300, 200, 0, 0, false},
        {"borderless\ndialogdims 300,200\n", 300, 200, 0, 0, false},
        {"dialog-grow 100,100,0,0\n", 200, 400, 167, 0, true},
        {"dialog-grow 100,100,500,0\nborderless\n", 200 - 67, 400 - 67, 100, 500, false},
    };
    for (const Case& c : cases) {
        auto dialog = Read(c.text);
        EXPECT_EQ(dialog->dialogWidth, c.width) << c.text;
        EXPECT_EQ(dialog->dialogHeight, c.height) << c.text;
        EXPECT_EQ(dialog->minWidth, c.minWidth) << c.text;
        EXPECT_EQ(dialog->maxWidth, c.maxWidth) << c.text;
        EXPECT_EQ(dialog->hasBorder, c.border) << c.text;
        if (std::string(c.text) == "end\n") {
            EXPECT_EQ(dialog->GetChildCount(), 0u);
        }
    }
}

// One bad number voids the whole line: 1 and 2 are valid bookmarks, yet they are not linked
// either.
TEST_F(LayoutFixture, MergeLinesWithABadNumberDoNothing)
{
    auto dialog = Read("radio a\ncom RADA\nbookmark 1\nradio b\ncom RADB\nbookmark 2\nmerge 1,2,-5\n");
    EXPECT_EQ(dynamic_cast<IRadio*>(dialog->FindElement(Id("RADA")))->GetGroupCount(), 0);
    EXPECT_EQ(dynamic_cast<IRadio*>(dialog->FindElement(Id("RADB")))->GetGroupCount(), 0);
}

// "defaultfont" acts only on the elements that come after it in the layout; those already read
// keep swiss12.
TEST_F(LayoutFixture, ElementsTakeSwiss12UntilALayoutNamesAnotherFont)
{
    auto dialog = Read("button first\ncom BUT1\neditbox\ncom EDIT\nstatic label\ncom STAT\n"
                       "defaultfont fontCourier12\nbutton later\ncom BUT2\n");
    TTFont* swiss = FontManager::Get().GetFont(Zel::PString("swiss12"));
    TTFont* courier = FontManager::Get().GetFont(Zel::PString("courier12"));
    ASSERT_NE(swiss, nullptr);
    // If both names gave the same font, the checks below could not tell the two apart.
    ASSERT_NE(courier, swiss);
    for (const char* id : {"BUT1", "EDIT"}) {
        IElement* element = dialog->FindElement(Id(id));
        ASSERT_NE(element, nullptr) << id;
        EXPECT_EQ(element->GetFont(), swiss) << id;
    }
    EXPECT_EQ(dialog->FindElement(Id("BUT2"))->GetFont(), courier);
}

TEST_F(LayoutFixture, TextureNumbersBecomeKUIDs)
{
    struct Case
    {
        const char* line;
        KUID kuid;
    };
    const Case cases[] = {
        {"texture 5", KUID(-1, 5, 127)},
        {"texture 12:34", KUID(12, 34, 0)},
        {"texture -7:34", KUID(-7, 34, 127)},
        {"texture 99999999:1", KUID::Null()},
    };
    for (const Case& c : cases) {
        // A valid "texture 1" comes first, so the last case shows that an out-of-range number
        // resets the image to null instead of leaving the earlier one.
        auto dialog = Read(std::string("button b\ncom BUTN\ntexture 1\n") + c.line + "\n");
        IElement* button = dialog->FindElement(Id("BUTN"));
        ASSERT_NE(button, nullptr);
        EXPECT_TRUE(button->GetAssetImageKUID() == c.kuid) << c.line;
    }
}

TEST_F(LayoutFixture, KeyBindingsAndPositionRules)
{
    auto dialog = Read("dialogdims 400,300\nbutton a\ncom BUTA\nkey save\nxpos 0.5,-10\nxpos 0.25,4\nrkey load\n");
    ASSERT_EQ(dialog->GetKeyBindings().size(), 2u);
    EXPECT_TRUE(dialog->hasKeyBindings);
    // "key" binds the primary action of the element above it and "rkey" the secondary one.
    EXPECT_TRUE(dialog->GetKeyBindings()[0].primary);
    EXPECT_FALSE(dialog->GetKeyBindings()[1].primary);
    // Both xpos lines are kept by the reader; SetPositionRule replaces.
    EXPECT_EQ(dialog->GetPositionRules().size(), 2u);
    IElement* button = dialog->FindElement(Id("BUTA"));
    // Two more calls for the same button leave the count at 2, so each replaces a rule in its
    // place. The rule from the second "xpos" line still comes after it and decides the position;
    // 0.5 and 3 would have given 203.
    dialog->SetPositionRule(button, 0.5f, 2.0f, false);
    dialog->SetPositionRule(button, 0.5f, 3.0f, false);
    EXPECT_EQ(dialog->GetPositionRules().size(), 2u);
    dialog->left = 0;
    dialog->right = 400;
    dialog->top = 0;
    dialog->bottom = 300;
    dialog->UpdateDialog(nullptr);
    EXPECT_FLOAT_EQ(button->left, 104.0f); // the last rule: 400 x 0.25 + 4

    uitest::RecordingDrawTarget unused;
    // The result tells whether any of the given names is bound, so a caller can pass an unbound
    // key on.
    EXPECT_TRUE(dialog->FireKeyBindings({Zel::PString("load")}));
    EXPECT_FALSE(dialog->FireKeyBindings({Zel::PString("quit")}));
}

TEST_F(LayoutFixture, MissingFileIsLogged)
{
    LogCapture log;
    IDialog dialog;
    dialog.ReadConfig(nullptr, accessor.Get(), CXString("nothing/here.txt"));
    bool found = false;
    for (const auto& line : log.Take())
        found |= line.text == "IDialog::ReadConfig> unable to open 'nothing/here.txt'";
    EXPECT_TRUE(found);
    // After a failed read the dialog keeps its default size.
    EXPECT_EQ(dialog.dialogWidth, 200);
}

class DialogWindowFixture : public LayoutFixture
{
protected:
    // Opens a window the way an owner would: the window knows the owner's slot, clears it on
    // closing and calls back, which is counted in closes.
    DialogRect* Open(const std::string& layout, const char* id)
    {
        auto* window = new DialogRect(&system, &slot, [this](DialogRect*) { ++closes; });
        // The id must be set before the dialog is attached, because the remembered place is looked
        // up under it.
        window->SetIdFromText(id);
        slot = window;
        window->AttachDialog(Read(layout).release());
        return window;
    }

    // Declared before the window system, so the store is still registered while the system is
    // being destroyed.
    MemorySettings settings;
    UIWindowSystem system;
    DialogRect* slot = nullptr;
    int32_t closes = 0;

    void SetUp() override
    {
        // The base set-up creates the accessor that Read needs.
        LayoutFixture::SetUp();
        system.SetScreenSize(1024, 768);
    }
};

TEST_F(DialogWindowFixture, EscClosesAndThePlaceIsRemembered)
{
    DialogRect* window = Open("dialogdims 300,200\nbutton OK\n", "TEST");
    // With nothing remembered the window is centred and rounded down: (1024 - 367) / 2 is 328.5
    // and (768 - 267) / 2 is 250.5.
    EXPECT_FLOAT_EQ(window->left, 328.0f);
    EXPECT_FLOAT_EQ(window->top, 250.0f);
    EXPECT_FLOAT_EQ(window->Width(), 367.0f);
    EXPECT_EQ(window->GetZLevel(), 1000);
    EXPECT_EQ(system.GetFocusChild(), window);
    window->MoveBy(-300, -200);

    EXPECT_TRUE(system.OnKey(UIKeyEvent{27}));
    EXPECT_EQ(slot, nullptr);
    EXPECT_EQ(closes, 1);
    // The id is written as a signed decimal number. The value holds left, top, right and bottom
    // with two decimals, here the centred place moved by -300 and -200.
    const std::string key = "dialog-locations/" + std::to_string(int32_t(Id("TEST")));
    EXPECT_EQ(settings.values[key], "28.00,50.00,395.00,317.00");
    system.Update();
    // The update after the close must not report it a second time.
    EXPECT_EQ(closes, 1);

    // Reopened: the remembered place, its top clamped to 10.
    settings.values[key] = "10.00,5.00,410.00,305.00";
    DialogRect* again = Open("dialogdims 300,200\n", "TEST");
    EXPECT_FLOAT_EQ(again->top, 10.0f);
    // Clamping moves the window without resizing it: 5 becomes 10, so the bottom goes from 305 to
    // 310. The stored height of 300 is used, not the dialog's own 267.
    EXPECT_FLOAT_EQ(again->bottom, 310.0f);
    EXPECT_FLOAT_EQ(again->left, 10.0f);
    again->Close();
    system.Update();

    settings.values[key] = "0,760,400,1060";
    DialogRect* low = Open("dialogdims 300,200\n", "TEST");
    // The top is kept at least 20 above the screen's lower edge, 768 - 20, so part of the window
    // can still be reached. The bottom may run off the screen.
    EXPECT_FLOAT_EQ(low->top, 748.0f);
    EXPECT_FLOAT_EQ(low->bottom, 1048.0f);
    low->Close();
    system.Update();

    // A value that cannot be read as a place counts as none, and the window is centred again.
    settings.values[key] = "garbage";
    DialogRect* centred = Open("dialogdims 300,200\n", "TEST");
    EXPECT_FLOAT_EQ(centred->top, 250.0f);
    centred->Close();
    system.Update();
}

TEST_F(DialogWindowFixture, AWindowsKeyShortcutsFireOnTheirKeyTriggerAndModifiers)
{
    // The "key" line matters: a dialog with key bindings does not close on Escape, so the window
    // survives the cases below.
    DialogRect* window = Open("dialogdims 300,200\nbutton OK\nkey ok\n", "KEYS");
    std::vector<std::string> fired;
    DialogRect::KeyShortcut escape;
    escape.keyCode = 27;
    window->AddKeyShortcut(escape, [&] { fired.push_back("escape"); });
    DialogRect::KeyShortcut ctrlUp;
    ctrlUp.keyCode = 'S';
    ctrlUp.onDown = false;
    ctrlUp.ctrl = true;
    window->AddKeyShortcut(ctrlUp, [&] { fired.push_back("ctrl s up"); });
    window->AddKeyShortcut(DialogRect::KeyShortcut{}, [&] { fired.push_back("none"); });
    // A shortcut without an action must neither crash nor fire; the first case expects exactly one
    // "escape".
    window->AddKeyShortcut(escape, nullptr);
    struct Case
    {
        UIKeyEvent key;
        bool taken;
        const char* fires;
    };
    const Case cases[] = {
        {UIKeyEvent{27, true}, true, "escape"},
        {UIKeyEvent{27, false}, false, nullptr},              // the release of a press shortcut
        {UIKeyEvent{27, true, false, false, true}, false, nullptr}, // shift held
        {UIKeyEvent{'S', true, true}, false, nullptr},        // the press of a release shortcut
        {UIKeyEvent{'S', false, true}, true, "ctrl s up"},
        {UIKeyEvent{'S', false, false}, false, nullptr},      // without its modifier
        {UIKeyEvent{-1, true}, false, nullptr},               // the shortcut without a key is never added
    };
    for (const Case& c : cases) {
        fired.clear();
        // The result must agree with what fired: a key counts as taken only if a shortcut ran.
        EXPECT_EQ(system.OnKey(c.key), c.taken) << c.key.keyCode << " " << c.key.down;
        EXPECT_EQ(fired, c.fires ? std::vector<std::string>{c.fires} : std::vector<std::string>{}) << c.key.keyCode;
    }
    // A shortcut may close its window.
    window->AddKeyShortcut(DialogRect::KeyShortcut{'Q'}, [window] { window->Close(); });
    EXPECT_TRUE(system.OnKey(UIKeyEvent{'Q', true}));
    EXPECT_EQ(slot, nullptr);
    EXPECT_EQ(closes, 1);
    system.Update();
}

TEST_F(DialogWindowFixture, KeyBindingsTakeEscapeAwayAndModalsSitHigher)
{
    DialogRect* bound = Open("dialogdims 300,200\nbutton OK\nkey ok\n", "BIND");
    EXPECT_FALSE(system.OnKey(UIKeyEvent{27}));
    EXPECT_EQ(slot, bound);
    bound->Close();
    system.Update();

    DialogRect* modal = Open("dialogdims 300,200\nismodal\n", "MODL");
    // A modal window sits at 1200, above the 1000 of an ordinary one.
    EXPECT_EQ(modal->GetZLevel(), 1200);
    EXPECT_TRUE(modal->IsModal());
    // Detaching first cuts the link to the owner: the slot is not cleared and the callback does
    // not run, so closes stays at the 1 from the window before.
    modal->DetachAndClose();
    EXPECT_EQ(slot, modal); // detached: the slot is the owner's to clear
    slot = nullptr;
    system.Update();
    EXPECT_EQ(closes, 1);

    // Id 0 neither restores nor remembers.
    const size_t stored = settings.values.size();
    // An empty text gives id 0. Such windows would all share one entry, so nothing is stored for
    // them.
    DialogRect* anonymous = Open("dialogdims 100,100\n", "");
    anonymous->Close();
    system.Update();
    EXPECT_EQ(settings.values.size(), stored);
}

} // namespace
