/*
 * Tests the settings dialog's logic against in-memory services: the page list and its links, the
 * general page's check boxes, the script libraries behind other pages, and the account fields.
 * Toggles and account entries wait in the dialog until OK passes them to the services. A library
 * is different: it is edited in place, so the dialog takes a snapshot when its page is first shown
 * and Cancel writes that back. The fakes record each effect, which lets a test check that
 * something was not written as well as that it was.
 */
#include "settings/DlgSettings.h"
#include "settings/HTMLText.h"

#include "streams/CXStream.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <memory>
#include <string>

namespace settingstests {

struct Library : SettingsLibrary
{
    int32_t value = 1;
    int32_t reads = 0;
    int32_t held = 0; // holds of its script instance not yet let go
    bool hasInstance = true;
    std::shared_ptr<void> HoldScriptInstance() override
    {
        if (!hasInstance)
            return nullptr;
        ++held;
        // The pointer refers to the counter itself, and its deleter counts down instead of freeing
        // anything. One hold makes held 1, and letting go of the last copy brings it back to 0.
        // The library must outlive the pointer.
        return std::shared_ptr<void>(&held, [](int32_t* count) { --*count; });
    }
    void WriteState(CXStream& s) override { s.Write(&value, 4); }
    void ReadState(CXStream& s) override
    {
        int32_t v = 0;
        // A short read leaves the value alone, yet still counts as a read below.
        if (s.ReadBytes(&v, 4) == 4)
            value = v;
        ++reads;
    }
};

struct Services : SettingsServices
{
    std::vector<KUID> found;
    std::map<int32_t, std::string> names, descriptions;
    // Keyed by the KUID's second number, as are the names and descriptions. A map keeps its
    // elements in place, so the pointers given out by GetScriptLibrary stay good when other
    // libraries are added.
    std::map<int32_t, Library> libraries;
    std::map<std::string, bool> stored;
    std::vector<std::string> writes;
    bool debug = false;
    int32_t debugWrites = 0, closes = 0;
    std::vector<std::pair<std::string, std::string>> accounts;
    std::vector<std::string> hits;

    std::vector<KUID> FindSettingsLibraries() const override { return found; }
    std::string GetAssetName(const KUID& k) const override
    {
        auto f = names.find(k.contentId);
        return f == names.end() ? "" : f->second;
    }
    std::string GetAssetDescription(const KUID& k) const override
    {
        auto f = descriptions.find(k.contentId);
        return f == descriptions.end() ? "" : f->second;
    }
    SettingsLibrary* GetScriptLibrary(const KUID& k) override
    {
        auto f = libraries.find(k.contentId);
        // Null means that the page has no script library, which the dialog has to accept.
        return f == libraries.end() ? nullptr : &f->second;
    }
    std::string Localise(const std::string& key) const override { return key; }
    std::string GetCaption(const std::string& key) const override
    {
        // The one caption with markup and an ampersand in it, for the test that captions are
        // escaped.
        return key == "show-kuids/caption" ? "Show <b>KUIDs</b> & more" : "";
    }
    bool GetBool(const std::string& g, const std::string& k, bool fallback) const override
    {
        auto f = stored.find(g + "/" + k);
        return f == stored.end() ? fallback : f->second;
    }
    void SetBool(const std::string& g, const std::string& k, bool v) override
    {
        const std::string key = g + "/" + k;
        auto f = stored.find(key);
        // Setting a stored key to the value it already has is not recorded. A key that is not
        // stored yet is recorded whatever its value, so tests that count writes must store the
        // starting values first.
        if (f != stored.end() && f->second == v)
            return;
        stored[key] = v;
        writes.push_back(key);
    }
    bool GetDebugMode() const override { return debug; }
    void SetDebugMode(bool on) override
    {
        // Counts changes, not calls: setting the mode it already has adds nothing.
        if (on != debug)
            ++debugWrites;
        debug = on;
    }
    std::string GetUserName() const override { return "driver1"; }
    void StoreAccount(const std::string& u, const std::string& p) override { accounts.emplace_back(u, p); }
    void UsageHit(const std::string& n) override { hits.push_back(n); }
    void CloseWindow() override { ++closes; }
};

TEST(DlgSettings, TheFourFixedPagesComeFirst)
{
    Services s;
    // The middle entry is also one of the fixed pages. It must appear once, in its fixed second
    // place, while the other two follow the fixed pages in the order found.
    s.found = {KUID(1, 5, 0), KUID(401543, 1111, 0), KUID(2, 6, 0)};
    DlgSettings d(s);
    const std::vector<KUID> expected = {KUID(30501, 1021, 0),   KUID(401543, 1111, 0), KUID(30501, 1022, 0),
                                        KUID(30501, 100004, 0), KUID(1, 5, 0),         KUID(2, 6, 0)};
    EXPECT_EQ(d.GetPages(), expected);
    EXPECT_EQ(d.GetCurrentPage(), KUID(30501, 1021, 0));

    Services none;
    DlgSettings e(none);
    EXPECT_EQ(e.GetPages().size(), 4u);
}

TEST(DlgSettings, PageListHTML)
{
    Services s;
    s.names = {{1021, "Interface"}, {1111, "General <Settings>"}};
    s.descriptions = {{1021, "Look & feel"}};
    DlgSettings d(s);
    // The page list, byte for byte: names and descriptions escaped, the
    // current page bold, the fixed pages after the found ones.
    std::ifstream file(std::string(VOSK_SOURCE_DIR) +
                           "/libraries/gameuserinterface/appdialogs/tests/golden/settings-page-list.html",
                       std::ios::binary);
    // Without this check a missing file would read as an empty string and show up only as a
    // mismatch.
    ASSERT_TRUE(file.good());
    const std::string golden((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    EXPECT_EQ(d.GetPageList(), golden);

    // The number in the link is a position in the page list counted from zero, so 1 is the second
    // page.
    d.OnLink("live://behavior/1");
    EXPECT_EQ(d.GetCurrentPage(), KUID(401543, 1111, 0));
    EXPECT_NE(d.GetPageList().find("<b><font color=#FFFFFF>General &lt;Settings&gt;</font></b>"), std::string::npos);
    const std::string before = d.GetPageList();
    // In turn: not a number, past the end of the four pages, another scheme, and no scheme. Each
    // must leave the current page as it is.
    for (const char* bad : {"live://behavior/x", "live://behavior/9", "http://behavior/0", "behavior/0"}) {
        d.OnLink(bad);
        EXPECT_EQ(d.GetCurrentPage(), KUID(401543, 1111, 0)) << bad;
    }
    EXPECT_EQ(d.GetPageList(), before);
}

TEST(DlgSettings, OkWritesOnlyChangedKeysAndCancelNone)
{
    Services s;
    // Every row starts out stored at its fallback, so the fake's SetBool records a write only for
    // a value that really changed.
    for (const auto& row : GeneralSettingsLiveHTML::kRows)
        s.stored[std::string(row.group) + "/" + row.key] = row.fallback;
    {
        DlgSettings d(s);
        d.SelectPage(DlgSettings::kGeneralPage);
        ASSERT_NE(d.GetGeneralPage(), nullptr);
        d.GetGeneralPage()->OnLink("live://property/show-kuids");
        d.GetGeneralPage()->OnLink("live://property/debug-mode");
        // Both toggles above were held by the page alone, so cancelling leaves the store and the
        // debug mode untouched.
        d.OnChildEvent("CNCL", 1);
    }
    EXPECT_TRUE(s.writes.empty());
    EXPECT_EQ(s.debugWrites, 0);
    {
        DlgSettings d(s);
        d.SelectPage(DlgSettings::kGeneralPage);
        GeneralSettingsLiveHTML& page = *d.GetGeneralPage();
        page.OnLink("live://property/show-kuids");
        // A property name that matches no row is ignored; it must not appear among the writes
        // either.
        page.OnLink("live://property/nothing-like-it");
        EXPECT_TRUE(page.GetValue("show-kuids"));
        d.OnChildEvent("OKAY", 1);
        EXPECT_TRUE(d.IsClosed());
    }
    // Back from the settings: only the toggled key was written.
    EXPECT_EQ(s.writes, std::vector<std::string>{"general/show-kuids"});
    EXPECT_TRUE(s.stored["general/show-kuids"]);
    EXPECT_EQ(s.debugWrites, 0);
}

TEST(DlgSettings, CaptionsAreTextNotMarkup)
{
    Services s;
    DlgSettings d(s);
    d.SelectPage(DlgSettings::kGeneralPage);
    const std::string& page = d.GetGeneralPage()->GetPage();
    // The tags in the caption must reach the page as visible text. The next check makes sure that
    // no raw copy is there as well.
    EXPECT_NE(page.find("Show &lt;b&gt;KUIDs&lt;/b&gt; &amp; more"), std::string::npos);
    EXPECT_EQ(page.find("<b>KUIDs"), std::string::npos);
    EXPECT_NE(page.find("<a href=live://property/show-kuids><img kuid='<kuid:-3:10203>' width=36 height=36>"),
              std::string::npos);
    // Both kinds of quote are escaped too; the page itself puts attribute values in single quotes.
    EXPECT_EQ(HTMLEscape("a\"b'c"), "a&quot;b&#39;c");
}

TEST(DlgSettings, LibrariesGoBackOnCancelAndKeepTheirChangesOnOk)
{
    Services s;
    s.found = {KUID(7, 70, 0)};
    s.libraries[70].value = 10;
    {
        DlgSettings d(s);
        d.SelectPage(KUID(7, 70, 0));
        // The change comes after the page was shown, so the snapshot already holds 10 and Cancel
        // has something to put back.
        s.libraries[70].value = 99; // edited on its property page
        d.OnChildEvent("VW_R", 1);
    }
    EXPECT_EQ(s.libraries[70].value, 10);
    {
        DlgSettings d(s);
        d.SelectPage(KUID(7, 70, 0));
        s.libraries[70].value = 42;
        d.OnChildEvent("VW_L", 1);
    }
    EXPECT_EQ(s.libraries[70].value, 42);
    // One read for each window: Cancel's brought back the 10, and OK's reloaded the library from
    // its state at that moment, which keeps the 42.
    EXPECT_EQ(s.libraries[70].reads, 2) << "reloaded from a snapshot of its current state";
}

// A page shown again after its library changed: Cancel still puts back what
// the library held when the window first showed it, and OK keeps the change.
TEST(DlgSettings, ALibraryShownAgainGoesBackOnCancelToWhatItFirstHeld)
{
    struct Case
    {
        const char* button;
        int32_t after;
    };
    for (const Case& c : {Case{"CNCL", 10}, Case{"OKAY", 99}}) {
        SCOPED_TRACE(c.button);
        Services s;
        s.found = {KUID(7, 70, 0)};
        s.libraries[70].value = 10;
        DlgSettings d(s);
        d.SelectPage(KUID(7, 70, 0));
        s.libraries[70].value = 99;
        d.SelectPage(DlgSettings::kGeneralPage);
        // Showing the page again must keep the first snapshot. A new one taken here would hold 99,
        // and Cancel would then restore the edited value instead of 10.
        d.SelectPage(KUID(7, 70, 0));
        // Repeats the edit, so the value before the button is 99 whatever the page change did to
        // it.
        s.libraries[70].value = 99;
        d.OnChildEvent(c.button, 1);
        EXPECT_EQ(s.libraries[70].value, c.after);
        EXPECT_EQ(s.libraries[70].reads, 1);
    }
}

// The shown page's library instance is held, one reference, until another
// page is shown, OK or Cancel ends the window, or the window goes.
TEST(DlgSettings, TheShownLibrarysScriptInstanceIsHeldUntilItsPageIsLeft)
{
    for (const char* end : {"OKAY", "CNCL", "destroyed"}) {
        SCOPED_TRACE(end);
        Services s;
        s.found = {KUID(7, 70, 0), KUID(7, 71, 0), KUID(7, 72, 0)};
        // Indexing the map creates the entry. 1021 belongs to the first fixed page, which the
        // dialog shows on construction; 71 gets no entry on purpose.
        s.libraries[1021];
        s.libraries[70];
        // This library exists but answers a null hold, a case apart from page 71, which has no
        // library at all.
        s.libraries[72].hasInstance = false;
        {
            DlgSettings d(s);
            EXPECT_EQ(s.libraries[1021].held, 1) << "the first page's";
            d.SelectPage(KUID(7, 70, 0));
            EXPECT_EQ(s.libraries[1021].held, 0);
            EXPECT_EQ(s.libraries[70].held, 1);
            d.SelectPage(KUID(7, 70, 0));
            EXPECT_EQ(s.libraries[70].held, 1) << "shown again: no second hold";
            d.SelectPage(KUID(7, 71, 0)); // no library
            EXPECT_EQ(s.libraries[70].held, 0);
            d.SelectPage(KUID(7, 72, 0)); // a library without an instance
            d.SelectPage(KUID(7, 70, 0));
            // Coming back by way of two pages with nothing to hold must take a fresh hold, and
            // only one.
            EXPECT_EQ(s.libraries[70].held, 1);
            if (std::string(end) != "destroyed") {
                d.OnChildEvent(end, 1);
                // The dialog still exists here, so it was the button that let go, not the
                // destructor.
                EXPECT_EQ(s.libraries[70].held, 0);
            }
        }
        // Checked after the dialog is gone. Zero rules out a hold left behind as well as one
        // released twice, which would make the count negative.
        for (const auto& [id, library] : s.libraries)
            EXPECT_EQ(library.held, 0) << id;
    }
}

TEST(DlgSettings, AccountFieldsAreStoredWithOkOnly)
{
    Services s;
    {
        DlgSettings d(s);
        d.SelectPage(DlgSettings::kGeneralPage);
        d.OnEditBoxDone("driver2", "new_pass");
        // The usage hit is recorded as soon as the fields are edited, while the account itself
        // waits for OK.
        EXPECT_EQ(s.hits, std::vector<std::string>{"settings-username-changed"});
        EXPECT_TRUE(s.accounts.empty());
        d.OnChildEvent("CNCL", 1);
    }
    EXPECT_TRUE(s.accounts.empty()) << "cancel stores nothing";
    {
        DlgSettings d(s);
        d.SelectPage(DlgSettings::kGeneralPage);
        d.OnEditBoxDone("driver2", "new_pass");
        d.OnChildEvent("OKAY", 1);
    }
    ASSERT_EQ(s.accounts.size(), 1u);
    EXPECT_EQ(s.accounts[0], std::make_pair(std::string("driver2"), std::string("new_pass")));
    // The account goes through StoreAccount alone; no stored key may have "password" in its name.
    for (const auto& entry : s.stored)
        EXPECT_EQ(entry.first.find("password"), std::string::npos) << "no password in the settings";
}

} // namespace settingstests
