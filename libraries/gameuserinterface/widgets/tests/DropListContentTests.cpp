#include "droplist/DLEntryList.h"
#include "droplist/IDropList.h"
#include "grids/AssetCellServices.h"
#include "layout/WidgetLayoutElements.h"

#include "TestSupport.h"
#include "assetapi/KOBAssetInfo.h"
#include "controls/IButton.h"
#include "draw/DisplayInterface.h"
#include "fonts/TTFont.h"
#include "tests/ElementTestSupport.h"
#include "dialog/IDialog.h"
#include "element/UIWindowSystem.h"
#include "index/AssetIndex.h"
#include "properties/HolvarProperty.h"
#include "storage/HolvarAssetAccessorFolder.h"
#include "strings/InterfaceTextDB.h"
#include "ui/TextureGroup.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace droplistcontenttest {

// The dialog textures have 8 images, <kuid:71:1> two; other assets none.
void ResolveTestImages(IElement& element, const KUID& kuid)
{
    const int32_t count = kuid == KUID(71, 1, 0) ? 2 : kuid == KUID(30501, 12021, 0) ? 8 : 0;
    // Entry i gets the file name "t" + i + ".tga", so a count of 2 fills entries 0 and 1. With a
    // count of 0 the loop does not run and the element's skin is left as it was, which is how an
    // asset without textures is played.
    for (int32_t i = 0; i < count; ++i)
        element.GetSkin().SetEntryFromFile(i, nullptr, CXString(("t" + std::to_string(i) + ".tga").c_str()));
}

// The installation's string table for the rows' texts, and an empty content database.
class DropListContent : public ::testing::Test
{
protected:
    // Invalidate comes after SetFolder so that texts read from an earlier folder are not used
    // again. The index is reset before it is started with empty settings, so records made by one
    // test cannot show up in the next.
    void SetUp() override
    {
        InterfaceTextDB::SetFolder(CXString(VOSK_RESOURCES_DIR));
        InterfaceTextDB::Invalidate();
        AssetIndex::Global().Reset();
        AssetIndex::Global().StartEmptySettings();
    }
    // The description sources set by the tests are lambdas that capture the test's locals by
    // reference. Those locals are gone once the body returns, so the source has to be cleared here
    // before any later test asks for a description.
    void TearDown() override
    {
        DLEntryList::SetDescriptionSource(nullptr);
        AssetIndex::Global().Reset();
        InterfaceTextDB::SetFolder(CXString());
        InterfaceTextDB::Invalidate();
    }
    // Puts one record with the given rating into the global index. The lock object lives until the
    // helper returns, so it has been destroyed by the time the caller adds rows or reads ratings
    // for the same asset.
    static void AddRecord(const KUID& kuid, uint8_t rating)
    {
        AssetRecordLock record = AssetIndex::Global().CreateRecord(kuid, "Station");
        // ASSERT_TRUE leaves this helper alone, not the calling test. It still keeps the next line
        // from writing through a lock without a record.
        ASSERT_TRUE(record);
        record->localRating = rating;
    }
};

// The suffix follows from kind: 0 adds nothing, 1 adds "(my content)" and 2 adds "(obsolete)". The
// status label follows from the four flags, where an earlier rule hides the later ones.
TEST_F(DropListContent, NamesTakeTheirSuffixAndRowsTheirStatusLabel)
{
    DLEntry entry;
    entry.name = Zel::PString("Abc");
    EXPECT_EQ(DLEntryList::DisplayName(entry), "Abc");
    entry.kind = 1;
    EXPECT_EQ(DLEntryList::DisplayName(entry), "Abc (my content)");
    entry.kind = 2;
    EXPECT_EQ(DLEntryList::DisplayName(entry), "Abc (obsolete)");

    struct Case
    {
        bool isNew, notInstalled, disabled, faulty;
        const char* label;
    };
    // The rows fix the precedence. With all four flags set the label is "New", so isNew wins.
    // notInstalled together with disabled gives "Install", so notInstalled beats disabled. No flag
    // at all gives "View", while disabled or faulty alone gives an empty label.
    const Case cases[] = {
        {true, true, true, true, "New"},  {false, true, true, false, "Install"}, {false, false, false, false, "View"},
        {false, false, true, false, ""},  {false, false, false, true, ""},
    };
    for (const Case& c : cases) {
        DLEntry row;
        row.isNew = c.isNew;
        row.notInstalled = c.notInstalled;
        row.disabled = c.disabled;
        row.faulty = c.faulty;
        EXPECT_STREQ(DLEntryList::StatusLabel(row).TextOrEmpty(), c.label);
    }
}

// The counter shows when the source is consulted. Two reads of the same entry raise it once, to 1,
// because the entry keeps its text. The second asset raises it to 2, and the entry without an
// asset leaves it there.
TEST_F(DropListContent, DescriptionsAreFetchedOnceAndFallBackToTheNoDescriptionText)
{
    int asked = 0;
    DLEntryList::SetDescriptionSource([&asked](const KUID& kuid) {
        ++asked;
        // The empty string returned for other assets is what makes the list fall back to "No
        // description".
        return kuid.contentId == 1 ? std::string("A small station") : std::string();
    });
    DLEntry described;
    described.asset = KUID(400, 1, 0);
    EXPECT_STREQ(DLEntryList::Description(described).TextOrEmpty(), "A small station");
    EXPECT_STREQ(DLEntryList::Description(described).TextOrEmpty(), "A small station");
    EXPECT_EQ(asked, 1);
    DLEntry bare;
    bare.asset = KUID(400, 2, 0);
    EXPECT_STREQ(DLEntryList::Description(bare).TextOrEmpty(), "No description");
    // Without an asset there is nothing to ask about: the result is empty instead of the fallback
    // text, and the source is not called.
    DLEntry noAsset;
    EXPECT_EQ(DLEntryList::Description(noAsset).Length(), 0u);
    EXPECT_EQ(asked, 2);
}

// Drawn rows cut a description too wide for them, and keep the cut text.
TEST_F(DropListContent, DrawnDescriptionsAreCutToTheRow)
{
    // Sixty letters are meant to overrun the row, so the cutting path is taken. A text that fitted
    // would fail the length comparison below.
    const std::string longText(60, 'w');
    DLEntryList::SetDescriptionSource([&longText](const KUID&) { return longText; });
    // Declared before the font, so the faces are in place when Init runs and are destroyed after
    // the font.
    uitest::FixedFaces faces;
    TTFont font;
    ASSERT_TRUE(font.Init("Fixed", 12, 0, 0, 1));
    IElement host;
    IDropList box(&host, nullptr);
    box.left = 0;
    box.top = 0;
    box.right = 300;
    box.bottom = 20;
    box.Layout(100, 16);
    box.statusLabels = true;
    box.showDescriptions = true;
    DLEntryList& entries = box.GetEntryList();
    entries.SetFont(&font, 1.0f);
    // The returned pointer is kept because drawing writes its result into the entry itself. It is
    // read again after the draw and before the entries are deleted.
    DLEntry* row = entries.AddEntry(Zel::PString("Abc"), 0, KUID(300, 30, 0), 2, false, false);
    entries.SetVisible(true);
    // The bounds of the list are separate from those of the box. Here the list starts at 21, just
    // under the box's bottom of 20, and ends at 120.
    entries.top = 21;
    entries.bottom = 120;
    uitest::RecordingDrawTarget target;
    DisplayInterface display;
    display.Begin(0, 0, 800, 600, &target);
    entries.Draw(display);
    display.End();
    // Reads the kept text from the entry and not from the draw calls: after one draw, description
    // holds the shortened form in place of the sixty letters.
    const std::string cut = row->description.TextOrEmpty();
    // More than three characters are required first because cut.size() - 3 is unsigned. For a
    // shorter text it would wrap round and substr would throw.
    ASSERT_GT(cut.size(), 3u);
    EXPECT_LT(cut.size(), longText.size());
    EXPECT_EQ(cut.substr(cut.size() - 3), "...");
    // Cutting the description does not mark the row as truncated.
    EXPECT_FALSE(row->truncated);
    entries.DeleteAllEntries();
    // The box is a local and not a heap child, so it is taken out of its host by hand before
    // either of them is destroyed.
    box.DetachFromParent();
}

// A new screen size makes every row fetch and cut its description again.
TEST_F(DropListContent, ANewScreenSizeFetchesTheDescriptionsAgain)
{
    // Counts the fetches: two draws at 800 by 600 need one, and the draw after the change to 1024
    // by 768 needs a second.
    int asked = 0;
    DLEntryList::SetDescriptionSource([&asked](const KUID&) {
        ++asked;
        return std::string("Short");
    });
    uitest::FixedFaces faces;
    TTFont font;
    ASSERT_TRUE(font.Init("Fixed", 12, 0, 0, 1));
    UIWindowSystem system;
    system.SetScreenSize(800, 600);
    IElement host;
    // Hangs the host under the window system, so the box and its list belong to the tree whose
    // screen size the test changes.
    IElement::AttachChild(&system, &host);
    {
        // The inner block makes the box, the target and the display go away before the host is
        // detached from the window system.
        IDropList box(&host, nullptr);
        box.Layout(100, 16);
        box.showDescriptions = true;
        DLEntryList& entries = box.GetEntryList();
        entries.SetFont(&font, 1.0f);
        entries.left = 0;
        entries.right = 300;
        entries.top = 20;
        entries.bottom = 120;
        entries.SetVisible(true);
        entries.AddEntry(Zel::PString("Abc"), 0, KUID(300, 31, 0), 0, false, false);
        uitest::RecordingDrawTarget target;
        DisplayInterface display;
        display.Begin(0, 0, 800, 600, &target);
        entries.Draw(display);
        // The repeated draw at an unchanged size has to use the kept text. If drawing dropped it,
        // the count would already be 2 at the next check.
        entries.Draw(display);
        EXPECT_EQ(asked, 1);
        system.SetScreenSize(1024, 768);
        entries.Draw(display);
        EXPECT_EQ(asked, 2);
        display.End();
        entries.DeleteAllEntries();
    }
    host.DetachFromParent();
}

// Follows the flags of an asset record into a row: AddAsset takes the record, the row's value and
// option bits, and derives kind, disabled, isNew, notInstalled and faulty from them.
TEST_F(DropListContent, AssetRecordsGiveTheRowsTheirStatus)
{
    DLEntryList list;
    KOBAssetInfo invalid;
    // A record whose valid field was not set is turned down with a null pointer.
    EXPECT_EQ(list.AddAsset(invalid, 1, 3), nullptr);

    KOBAssetInfo own;
    own.valid = 1;
    // The user part -2 makes this own content, so kind becomes 1. Together with kLocal and
    // kNewlyInstalled the row is new, installed and not faulty.
    own.kuid = KUID(-2, 7, 0);
    own.name = CXString("My station");
    own.status[0] = KOBAssetInfo::kLocal;
    own.flagsD = KOBAssetInfo::kNewlyInstalled;
    // Options 3 has bits 0 and 1 set. Bit 1 would disable foreign content, but this row is own
    // content and stays selectable.
    DLEntry* mine = list.AddAsset(own, 5, 3);
    ASSERT_NE(mine, nullptr);
    EXPECT_STREQ(mine->name.TextOrEmpty(), "My station");
    EXPECT_EQ(mine->value, 5);
    EXPECT_EQ(mine->kind, 1);
    EXPECT_FALSE(mine->disabled);
    EXPECT_TRUE(mine->isNew);
    EXPECT_FALSE(mine->notInstalled);
    EXPECT_FALSE(mine->faulty);

    // The contrasting record: a foreign user id, no kLocal bit and a missing dependency. The row
    // therefore gets kind 0 and is disabled, not installed and faulty at once.
    KOBAssetInfo other;
    other.valid = 1;
    other.kuid = KUID(300, 9, 0);
    other.status[1] = KOBAssetInfo::kMissingDependencies;
    DLEntry* theirs = list.AddAsset(other, 6, 3);
    ASSERT_NE(theirs, nullptr);
    EXPECT_EQ(theirs->kind, 0);
    EXPECT_TRUE(theirs->disabled); // option bit 1: only own content is selectable
    EXPECT_TRUE(theirs->notInstalled);
    EXPECT_TRUE(theirs->faulty);
    // Built-in content of the user's id is not own content.
    own.status[0] |= KOBAssetInfo::kBuiltIn;
    // Changing own after the first AddAsset affects this new row. It has the same KUID as the
    // first, yet kBuiltIn turns kind from 1 into 0.
    EXPECT_EQ(list.AddAsset(own, 7, 1)->kind, 0);

    // Entries with a KUID read its record; one the database does not know is faulty.
    AddRecord(KUID(300, 10, 0), 0);
    // The three rows separate the cases: asset 10 has the record added above, asset 11 has none
    // and is faulty, and the null KUID refers to no asset, so a missing record does not count
    // against it.
    EXPECT_FALSE(list.AddEntry(Zel::PString("Known"), 0, KUID(300, 10, 0), 0, false, false)->faulty);
    EXPECT_TRUE(list.AddEntry(Zel::PString("Unknown"), 0, KUID(300, 11, 0), 0, false, false)->faulty);
    EXPECT_FALSE(list.AddEntry(Zel::PString("Plain"), 0, KUID(), 0, false, false)->faulty);
    list.DeleteAllEntries();
}

// A rating of 5 is a favourite and 0 is not. The test covers both directions: records deciding
// which rows are drawn, and a click on the star writing the new rating back to the record.
TEST_F(DropListContent, FavouritesComeFromAndGoToTheContentDatabase)
{
    const KUID favourite(300, 20, 0), plain(300, 21, 0);
    // The records go in before the rows. Both rows are added with the same arguments after their
    // KUIDs, so the ratings 5 and 0 found later can only come from the index.
    AddRecord(favourite, 5);
    AddRecord(plain, 0);
    DLEntryList list;
    DLEntry* a = list.AddEntry(Zel::PString("A"), 0, favourite, 0, false, false);
    DLEntry* b = list.AddEntry(Zel::PString("B"), 1, plain, 0, false, false);
    list.showOnlyFavourites = true;
    EXPECT_TRUE(list.IsRowDrawn(0, false));
    EXPECT_FALSE(list.IsRowDrawn(1, false));
    EXPECT_EQ(a->rating, 5);
    EXPECT_EQ(b->rating, 0);
    // A release on the star flips the favourite and stores it.
    list.favouriteButtons = true;
    // Sets by hand the state that moving the pointer over a star would leave behind. OnPointerUp
    // works on hoveredEntry, so changing that field is enough to aim the second release at the
    // other row.
    list.pointerInList = true;
    list.pointerOverStar = true;
    list.hoveredEntry = b;
    list.OnPointerUp(0);
    // Row 1 goes from 0 to 5 in the database and becomes visible under the favourites filter at
    // once. The second release takes row 0 from 5 to 0 and hides it. Row indices count hidden rows
    // too, so they do not shift.
    EXPECT_EQ(KOBGetAssetRating(plain), 5);
    EXPECT_TRUE(list.IsRowDrawn(1, false));
    EXPECT_EQ(list.selectedEntry, nullptr); // the star only toggles
    list.hoveredEntry = a;
    list.OnPointerUp(0);
    EXPECT_EQ(KOBGetAssetRating(favourite), 0);
    EXPECT_FALSE(list.IsRowDrawn(0, false));
    list.DeleteAllEntries();
}

// Two parts share this test: the properties a box lists and how their text values reach it, then a
// layout file whose double-click targets refer to bookmarks.
TEST_F(DropListContent, PropertiesAndTheDoubleClickTargetOfLayouts)
{
    IElement host;
    IDropList box(&host, nullptr);
    HolvarPropertyList list;
    box.ListProperties(list);
    std::vector<std::string> names;
    for (const HolvarPropertyHandle& p : list)
        names.emplace_back(p->GetName().TextOrEmpty());
    // The count is asserted first because begin() + 10 below needs at least ten names. The box's
    // own five properties follow the first ten.
    ASSERT_EQ(names.size(), 15u);
    EXPECT_EQ(names[0], "left");
    EXPECT_EQ(std::vector<std::string>(names.begin() + 10, names.end()),
              (std::vector<std::string>{"text", "max-chars", "texture", "show-only-favs", "show-fav-buttons"}));
    // Values arrive as text and are converted by the property: "40" becomes the integer 40 and
    // "true" a bool. show-only-favs ends up in the entry list and not in the box.
    SetPropertyValue(list, Zel::PString("text"), Zel::PString("Coal"));
    SetPropertyValue(list, Zel::PString("max-chars"), Zel::PString("40"));
    SetPropertyValue(list, Zel::PString("show-only-favs"), Zel::PString("true"));
    EXPECT_EQ(box.GetDisplayText(), "Coal");
    EXPECT_EQ(box.maxCharacters, 40);
    EXPECT_TRUE(box.GetEntryList().showOnlyFavourites);
    box.DetachFromParent();

    // "dblclick" names a bookmark that may be set further down the file.
    RegisterWidgetLayoutElements();
    vosktest::TempFolder folder("vosk-droplist-dblclick");
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before ReadConfig opens it. "dblclick 4" stands ahead of "bookmark 4", which follows the OK
    // button, so the target cannot be known while the first drop list is being read.
    std::ofstream(std::filesystem::path(folder.Path()) / "pick.txt") << "dialogdims 300,200\n"
                                                                        "droplist\n"
                                                                        "com LIST\n"
                                                                        "dblclick 4\n"
                                                                        "droplist\n"
                                                                        "com SECO\n"
                                                                        "dblclick 140\n"
                                                                        "button OK\n"
                                                                        "com OKAY\n"
                                                                        "bookmark 4\n";
    auto accessor = CXAutoReference<HolvarAssetAccessor>::Adopt(
        new HolvarAssetAccessorFolder(CXString(folder.Path().c_str()), CXString("fixture")));
    IDialog dialog;
    dialog.ReadConfig(nullptr, accessor.Get(), CXString("pick.txt"));
    // The probe turns a name into an id in the way an element does, since FindElement looks up ids
    // and not texts. It is not part of the dialog.
    IElement probe;
    probe.SetIdFromText("LIST");
    // dynamic_cast gives null both for an element that was not found and for one of another type,
    // so the null checks below cover either case.
    auto* first = dynamic_cast<IDropList*>(dialog.FindElement(probe.GetId()));
    probe.SetIdFromText("SECO");
    auto* second = dynamic_cast<IDropList*>(dialog.FindElement(probe.GetId()));
    probe.SetIdFromText("OKAY");
    auto* ok = dynamic_cast<IButton*>(dialog.FindElement(probe.GetId()));
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    ASSERT_NE(ok, nullptr);
    EXPECT_EQ(first->doubleClickTarget, ok);
    EXPECT_EQ(second->doubleClickTarget, nullptr); // no such bookmark
}

// "setfocus" focuses the current element when it is the latest text, HTML or
// edit box, and otherwise the latest drop list.
TEST_F(DropListContent, SetFocusPrefersTheCurrentTextFieldThenTheLatestDropList)
{
    RegisterWidgetLayoutElements();
    struct Case
    {
        const char* layout;
        const char* focused;
    };
    // In the first case the edit box is current and takes the focus. In the second a button
    // follows it, so the edit box no longer counts and the drop list is chosen. The last layout
    // has neither kind of element and ends without a focus.
    const Case cases[] = {
        {"droplist\ncom LIST\neditbox\ncom EDIT\nsetfocus\n", "EDIT"},
        {"droplist\ncom LIST\neditbox\ncom EDIT\nbutton OK\ncom OKAY\nsetfocus\n", "LIST"},
        {"droplist\ncom LIST\ntextbox\ncom TEXT\nsetfocus\n", "TEXT"},
        {"button OK\ncom OKAY\nsetfocus\n", ""},
    };
    vosktest::TempFolder folder("vosk-droplist-setfocus");
    auto accessor = CXAutoReference<HolvarAssetAccessor>::Adopt(
        new HolvarAssetAccessorFolder(CXString(folder.Path().c_str()), CXString("fixture")));
    for (const Case& c : cases) {
        // Opening the file again truncates it, so nothing of a longer earlier layout remains. The
        // temporary stream closes it before it is read.
        std::ofstream(std::filesystem::path(folder.Path()) / "focus.txt") << "dialogdims 300,200\n" << c.layout;
        // A new dialog per case keeps the focus of one layout from carrying over into the next.
        IDialog dialog;
        dialog.ReadConfig(nullptr, accessor.Get(), CXString("focus.txt"));
        IElement* focus = dialog.GetFocusChild();
        IElement probe;
        probe.SetIdFromText(c.focused);
        // Tests the first character, which is the terminator for the empty string.
        if (*c.focused) {
            ASSERT_NE(focus, nullptr) << c.layout;
            EXPECT_EQ(focus->GetId(), probe.GetId()) << c.layout;
        } else {
            EXPECT_EQ(focus, nullptr) << c.layout;
        }
    }
}

// Checks frame positions through the recorded vertices, then swaps the textures through the
// "texture" property.
TEST_F(DropListContent, TheBoxAndTheListDrawTheDialogTexturesAndTheTexturePropertyReplacesThem)
{
    // Installed before the box exists, so that its dialog textures can be resolved, and cleared
    // after the inner block has destroyed it.
    IElement::SetAssetImageResolver(&ResolveTestImages);
    {
        IElement host;
        IDropList box(&host, nullptr);
        box.noFillRequests = true;
        box.left = 10;
        box.top = 10;
        box.right = 110;
        box.bottom = 30;
        box.Layout(100, 16);
        uitest::RecordingDrawTarget target;
        target.skinWidth = target.skinHeight = 16;
        DisplayInterface display;
        display.Begin(0, 0, 800, 600, &target);
        box.Draw(display);
        // Nine pieces around the box, 4 units outside it.
        ASSERT_GE(target.calls.size(), 9u);
        // The start values lie far outside the screen, so the first vertex replaces all four of
        // them.
        float minX = 1e9f, minY = 1e9f, maxX = -1e9f, maxY = -1e9f;
        // Limited to the first nine calls, the pieces of the frame. Whatever is drawn after them
        // must not affect the extremes.
        for (size_t i = 0; i < 9; ++i)
            for (const UIVertex& v : target.calls[i].vertices) {
                minX = std::min(minX, v.x);
                minY = std::min(minY, v.y);
                maxX = std::max(maxX, v.x);
                maxY = std::max(maxY, v.y);
            }
        // The box covers 10 to 110 by 10 to 30. Four units on each side give 6 to 114 across and 6
        // to 34 down.
        EXPECT_EQ(minX, 6.0f);
        EXPECT_EQ(minY, 6.0f);
        EXPECT_EQ(maxX, 114.0f);
        EXPECT_EQ(maxY, 34.0f);

        // The open list frames itself in the same textures, 5 below its bottom.
        DLEntryList& entries = box.GetEntryList();
        entries.left = 10;
        entries.right = 110;
        entries.top = 30;
        entries.bottom = 90;
        // Drops the box's calls so that the first nine recorded next belong to the list.
        target.calls.clear();
        entries.Draw(display);
        ASSERT_GE(target.calls.size(), 9u);
        maxY = -1e9f;
        for (size_t i = 0; i < 9; ++i)
            for (const UIVertex& v : target.calls[i].vertices)
                maxY = std::max(maxY, v.y);
        // The list's bottom is 90, and 5 more units give 95.
        EXPECT_EQ(maxY, 95.0f);

        HolvarPropertyList list;
        box.ListProperties(list);
        // The text without a version is read as version 0, which is the KUID the resolver gives
        // two images to.
        SetPropertyValue(list, Zel::PString("texture"), Zel::PString("<kuid:71:1>"));
        EXPECT_EQ(box.GetCustomTextureKUID(), KUID(71, 1, 0));
        EXPECT_EQ(box.GetCustomTexture().GetEntryCount(), 2u);
        // Reading gives the KUID's own text form, so the comparison uses ToString and not the
        // string that was set.
        EXPECT_STREQ(GetPropertyValue(list, Zel::PString("texture")).TextOrEmpty(), KUID(71, 1, 0).ToString().TextOrEmpty());
        // An asset without textures brings the standard ones back.
        SetPropertyValue(list, Zel::PString("texture"), Zel::PString("<kuid:72:1>"));
        // Asset 72 gets no images from the resolver, so the KUID is dropped as well and does not
        // stay behind with an empty texture set.
        EXPECT_TRUE(box.GetCustomTextureKUID().IsNull());
        EXPECT_EQ(box.GetCustomTexture().GetEntryCount(), 0u);
        display.End();
        box.DetachFromParent();
    }
    IElement::SetAssetImageResolver(nullptr);
}

// Keeps the images the rows ask for.
class ImageRecorder : public AssetCellServices
{
public:
    // One request or draw. x0, y0 and x1, y1 are opposite corners of the quad, and tint is the
    // first colour component. HasImage has no quad or colour, so its records hold zeros there.
    struct Call
    {
        KUID kuid;
        int32_t pixels;
        bool background;
        float x0, y0, x1, y1;
        float tint;
    };
    // Answers that the image is there, so a caller asking first can go on to draw it.
    bool HasImage(Image, const KUID& kuid, int32_t pixels, bool background) override
    {
        requests.push_back(Call{kuid, pixels, background, 0, 0, 0, 0, 0});
        return true;
    }
    bool DrawImage(DisplayInterface&, Image image, const KUID& kuid, int32_t pixels, bool background,
                   const Quad& q, const float* colour) override
    {
        // A mismatch here is counted against the running test but does not stop the draw.
        EXPECT_EQ(image, Image::Thumbnail);
        draws.push_back(Call{kuid, pixels, background, q.x[0], q.y[0], q.x[2], q.y[2], colour[0]});
        return true;
    }
    std::vector<Call> requests;
    std::vector<Call> draws;
};

// The stars' images come from <kuid:-1:6373> (off) and <kuid:-1:6374> (on).
void ResolveStars(IElement& element, const KUID& kuid)
{
    // The KUIDs are compared with version 127. Entry 0 is the plain star and entry 1 the one for
    // the pointer being over it.
    if (kuid == KUID(-1, 6373, 127) || kuid == KUID(-1, 6374, 127))
        for (int32_t i = 0; i < 2; ++i)
            element.GetSkin().SetEntryFromFile(i, nullptr, CXString(i ? "over.tga" : "star.tga"));
}

// Draws one row three times, as a plain row, with a star and as a tile, and compares where its
// images land.
TEST_F(DropListContent, RowsDrawStarsIconsBadgesAndTiles)
{
    uitest::FixedFaces faces;
    TTFont font;
    ASSERT_TRUE(font.Init("Fixed", 12, 0, 0, 1));
    ImageRecorder images;
    // The services have to be in place before the box is built, because its constructor already
    // asks for the new badge.
    AssetCellServices::Install(&images);
    IElement::SetAssetImageResolver(&ResolveStars);
    {
        IElement host;
        IDropList box(&host, nullptr);
        // The new badge is asked for once at construction, not deferred.
        ASSERT_EQ(images.requests.size(), 1u);
        EXPECT_EQ(images.requests[0].kuid, DLEntryList::kNewBadge);
        EXPECT_FALSE(images.requests[0].background);
        box.Layout(100, 16);
        box.iconWidth = 16;
        box.iconHeight = 12;
        box.statusLabels = true;
        DLEntryList& entries = box.GetEntryList();
        entries.SetFont(&font, 1.0f);
        entries.left = 10;
        entries.right = 210;
        entries.top = 30;
        entries.bottom = 130;
        entries.SetVisible(true);
        DLEntry* fresh = entries.AddEntry(Zel::PString("A"), 0, KUID(300, 40, 0), 0, false, false);
        // The KUID has no record, so the flag is set by hand. isNew outranks the other states,
        // which makes the row show the badge.
        fresh->isNew = true;
        fresh->rating = 0;
        uitest::RecordingDrawTarget target;
        target.skinWidth = target.skinHeight = 16;
        DisplayInterface display;
        display.Begin(0, 0, 800, 600, &target);
        entries.Draw(display);
        // The icon, deferred, at the row's start; the badge at the list's right.
        ASSERT_EQ(images.draws.size(), 2u);
        // Taken as a copy because draws is cleared before the next pass, while the icon's old
        // position is still needed for the comparison.
        const ImageRecorder::Call icon = images.draws[0];
        EXPECT_EQ(icon.kuid, KUID(300, 40, 0));
        // The image is asked for at 32 pixels although it is drawn 16 by 12.
        EXPECT_EQ(icon.pixels, 32);
        EXPECT_TRUE(icon.background);
        EXPECT_EQ(icon.x1 - icon.x0, 16.0f);
        EXPECT_EQ(icon.y1 - icon.y0, 12.0f);
        EXPECT_EQ(images.draws[1].kuid, DLEntryList::kNewBadge);
        // With the right edge at 210 the badge runs from 146 to 182, which makes it 36 wide.
        EXPECT_EQ(images.draws[1].x0, 210.0f - 64.0f);
        EXPECT_EQ(images.draws[1].x1, 210.0f - 28.0f);

        // With stars the icon moves one row height right, behind the bound star.
        const int32_t binds = target.skinBinds;
        entries.favouriteButtons = true;
        images.draws.clear();
        entries.Draw(display);
        EXPECT_GT(target.skinBinds, binds);
        ASSERT_EQ(images.draws.size(), 2u);
        EXPECT_EQ(images.draws[0].x0, icon.x0 + entries.rowHeight);

        // Tiles: the thumbnail inside the tile, grey for a disabled row.
        entries.favouriteButtons = false;
        // Without status labels the badge is gone although isNew is still set, which leaves the
        // thumbnail as the single image.
        box.statusLabels = false;
        entries.SetTileMode(true);
        fresh->disabled = true;
        images.draws.clear();
        entries.Draw(display);
        ASSERT_EQ(images.draws.size(), 1u);
        EXPECT_EQ(images.draws[0].x1 - images.draws[0].x0, DLEntryList::kTileSize - 12.0f);
        EXPECT_FLOAT_EQ(images.draws[0].tint, 0.4f);
        display.End();
        entries.DeleteAllEntries();
        box.DetachFromParent();
    }
    IElement::SetAssetImageResolver(nullptr);
    // The recorder is a local of this test, so the global pointer to it is cleared before the body
    // returns.
    AssetCellServices::Install(nullptr);
}

// Thumbnail view: 72-pixel rows, each with its asset's 4:3 thumbnail in the
// middle of the row, asked at its width; tile mode and thumbnail view end
// each other, and off the rows are as high as the font again.
TEST_F(DropListContent, ThumbnailViewGivesEachRowItsAssetsThumbnailAndTileModeEndsIt)
{
    uitest::FixedFaces faces;
    TTFont font;
    ASSERT_TRUE(font.Init("Fixed", 12, 0, 0, 1));
    ImageRecorder images;
    AssetCellServices::Install(&images);
    {
        IElement host;
        IDropList box(&host, nullptr, 15.0f);
        box.Layout(300, 16);
        DLEntryList& entries = box.GetEntryList();
        entries.SetFont(&font, 1.0f);
        entries.left = 10;
        entries.right = 210;
        entries.top = 30;
        // The list is 300 units high, so two rows of 72, or 144 together, are both in view and
        // both ask for their image.
        entries.bottom = 330;
        entries.SetVisible(true);
        entries.AddEntry(Zel::PString("A"), 0, KUID(300, 41, 0), 0, false, false);
        entries.AddEntry(Zel::PString("B"), 1, KUID(300, 42, 0), 0, false, false);
        uitest::RecordingDrawTarget target;
        DisplayInterface display;
        display.Begin(0, 0, 800, 600, &target);
        struct Step
        {
            const char* what;
            bool thumbnails, tiles;
            float rowHeight;
            size_t images;
            float width;
        };
        // The order matters. "tiles" starts with thumbnail view on and "thumbnails again" with
        // tile mode on, and neither step switches the old mode off itself. The last step turns
        // thumbnail view off and expects plain rows without images.
        for (const Step& step : {Step{"thumbnails", true, false, 72.0f, 2, DLEntryList::kThumbnailWidth},
                                 Step{"tiles", false, true, DLEntryList::kTileSize, 2, DLEntryList::kTileSize - 12.0f},
                                 Step{"thumbnails again", true, false, 72.0f, 2, DLEntryList::kThumbnailWidth},
                                 Step{"list", false, false, 15.0f, 0, 0.0f}}) {
            SCOPED_TRACE(step.what);
            if (step.tiles)
                entries.SetTileMode(true);
            else
                entries.SetThumbnailView(step.thumbnails);
            EXPECT_EQ(entries.IsThumbnailView(), step.thumbnails);
            EXPECT_EQ(entries.IsTileMode(), step.tiles);
            EXPECT_FLOAT_EQ(entries.rowHeight, step.rowHeight);
            images.draws.clear();
            entries.Draw(display);
            // Asserted before indexing, since the thumbnail checks read draws[0] and draws[1].
            ASSERT_EQ(images.draws.size(), step.images);
            for (const ImageRecorder::Call& d : images.draws)
                EXPECT_FLOAT_EQ(d.x1 - d.x0, step.width);
            if (step.thumbnails) {
                EXPECT_FLOAT_EQ(images.draws[0].y1 - images.draws[0].y0, DLEntryList::kThumbnailHeight);
                EXPECT_EQ(images.draws[0].pixels, int32_t(DLEntryList::kThumbnailWidth));
                // The two thumbnails sit at the same place within their rows, so they are exactly
                // one row height apart.
                EXPECT_FLOAT_EQ(images.draws[1].y0 - images.draws[0].y0, 72.0f);
            }
        }
        display.End();
        entries.DeleteAllEntries();
        box.DetachFromParent();
    }
    AssetCellServices::Install(nullptr);
}

} // namespace droplistcontenttest
