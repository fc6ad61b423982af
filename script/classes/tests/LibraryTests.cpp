/*
 * Tests script libraries from start-up to unload: running Init, saving and loading properties, the
 * context's list of libraries, the menu bar button and its menu, and property soups passed between
 * game and script. Each LibraryTest case first makes sure it has a process of its own, then calls
 * Start, and after that drives a HolvarScriptContext or a script object directly. What the scripts
 * do comes back as text in Notes(), filled by a native function, so the order of calls can be
 * compared as a list. Posted messages show up there after the context's router has been updated.
 * RecordingMenuBar takes the place of the game's bar and keeps what it was asked to do.
 */
#include "ClassesTestSupport.h"

#include "library/GSOLibrary.h"
#include "objects/GSPropertySoup.h"
#include "objects/HolvarScriptLibrary.h"
#include "startup/GSScriptClasses.h"

#include "assetapi/KOBAssetData.h"
#include "bus/NuMessageData.h"
#include "context/HolvarScriptContext.h"
#include "context/HolvarSystemMenuBar.h"
#include "library/GSClass.h"
#include "library/GSLibrary.h"
#include "library/GSMachine.h"
#include "natives/GSNativeFunction.h"
#include "router/GSMessage.h"
#include "router/GSRouter.h"
#include "stack/GSStack.h"
#include "values/GSString.h"
#include "context/GSGameObject.h"
#include "streams/CXStreamDynamicBuffer.h"

#include <cstring>
#include <memory>

using namespace classestest;
using namespace GSRuntime;

namespace {

const std::string kFixtures = VOSK_CLASSES_FIXTURES;
const std::string kInstalledScripts = std::string(VOSK_RESOURCES_DIR) + "/scripts";

// One list for the whole process, shared by the native function and the tests. Nothing empties it
// between steps, so a test clears it just before the part whose notes it compares.
std::vector<std::string>& Notes()
{
    static std::vector<std::string> notes;
    return notes;
}

// A library whose script class is the probe's, whatever its spec names.
class ProbeLibrary : public GSOLibrary
{
public:
    // Takes the class directly, so a test can also pass null to get a library that has no script
    // class.
    ProbeLibrary(HolvarScriptContext* context, const SpecReference& spec, GSClass* cls)
        : GSOLibrary(context, spec), m_class(cls)
    {
    }
    GSClass* GetScriptClass() override { return m_class; }

private:
    // Borrowed from the script machine's library and not released here; may be null.
    GSClass* m_class;
};

class LibraryTest : public ScriptsFixture
{
protected:
    // Prepares the scripts folder, runs the script start-up and returns the probe's class. Null
    // means that the core check, the class initialisation or the lookup of the probe library
    // failed, so callers assert on the result before going on.
    GSClass* Start()
    {
        // The machine is shared by the whole process, so the static guard registers the native
        // once however often Start is called.
        static bool once = [] {
            GSMachine::Get().AddNative(new GSCNativeFunction("LibraryProbe", "$void@LibraryProbe::Note(string)",
                                                             [](GSContext*, GSStack* stack) {
                                                                 // The native's one declared parameter is read at
                                                                 // index 1, not 0.
                                                                 const char* text = GSNativeArgText(stack, 1);
                                                                 // Building a std::string from a null pointer is
                                                                 // undefined, so a null argument is noted as a
                                                                 // visible marker instead.
                                                                 Notes().push_back(text ? text : "<null>");
                                                             }));
            return true;
        }();
        (void)once;
        // Both copies must come before the check and the initialisation below, which need the
        // sources in place. The probe's files go last, so one with the same name as an installed
        // script would replace it.
        CopySources(kInstalledScripts);
        CopySources(kFixtures + "/probe");
        // The order matters: the classes are initialised only when the core library check has
        // passed.
        if (!CoreScriptLibraryCheck() || !InitScriptClasses())
            return nullptr;
        GSLibrary* library = GSMachine::Get().GetLibraryByName("libraryprobe.gsl");
        return library ? library->FindClass("ProbeLibrary") : nullptr;
    }
};

TEST_F(LibraryTest, InitRunsOnceAndPropertiesRoundTripThroughTheSavedRecord)
{
    // Has to stay the first statement. When start-up already ran in this process, the macro runs
    // this test alone in a child process, checks that its exit code is 0 and returns from the
    // body, so nothing after it runs here.
    CLASSES_NEEDS_FRESH_PROCESS();
    GSClass* cls = Start();
    ASSERT_NE(cls, nullptr);
    Notes().clear();
    HolvarScriptContext context;
    SpecReference spec = manager->CreateSpec(KUID(500, 1, 0), nullptr, TagContainer::MakeNew());
    ASSERT_TRUE(spec);

    // Made by hand rather than through the context's GetScriptLibrary, so the test owns the three
    // libraries and deletes them itself at the end.
    auto* first = new ProbeLibrary(&context, spec, cls);
    first->CallScriptInit();
    // The repeated call must do nothing: a second run of Init would leave two notes instead of the
    // one expected below.
    first->CallScriptInit();
    EXPECT_FALSE(first->HasFailed());
    EXPECT_EQ(Notes(), std::vector<std::string>{"init 1"});

    CXStreamDynamicBuffer saved;
    first->Save(saved);
    // Stops the test before the copy below could read four bytes from a record that is too short.
    ASSERT_GT(saved.GetSize(), 8u);
    // Starts at 1 so that the check for 0 passes only if the copy really brought in the record's
    // first four bytes.
    uint32_t zero = 1;
    std::memcpy(&zero, saved.GetData(), 4);
    EXPECT_EQ(zero, 0u);

    // A new library of the same asset reads the record before and after Init.
    Notes().clear();
    saved.Seek(0, 0);
    auto* second = new ProbeLibrary(&context, spec, cls);
    // Before Init there is no script state to receive the properties, so Load parks them in
    // storedProperties. CallScriptInit then runs Init and hands them over, which is why "init 1"
    // stands before "set red locked" in the notes.
    second->Load(saved);
    EXPECT_TRUE(second->storedProperties.IsAssigned());
    second->CallScriptInit();
    EXPECT_EQ(Notes(), (std::vector<std::string>{"init 1", "set red locked"}));
    EXPECT_FALSE(second->storedProperties.IsAssigned()) << "handed over, the game keeps none";
    TagContainer properties;
    ASSERT_TRUE(second->GetProperties(properties));
    EXPECT_STREQ(properties.GetString(Zel::PString("colour")).TextOrEmpty(), "red");

    Notes().clear();
    saved.Seek(0, 0);
    second->Load(saved); // after Init: applied at once
    EXPECT_EQ(Notes(), std::vector<std::string>{"set red locked"});

    // A library without a script class fails, saves nothing and ignores records.
    auto* failed = new ProbeLibrary(&context, spec, nullptr);
    // With a null class the call marks the library as failed. From then on Save writes no bytes,
    // and Load leaves storedProperties unassigned even though the record is a good one.
    failed->CallScriptInit();
    EXPECT_TRUE(failed->HasFailed());
    CXStreamDynamicBuffer none;
    failed->Save(none);
    EXPECT_EQ(none.GetSize(), 0u);
    saved.Seek(0, 0);
    failed->Load(saved);
    EXPECT_FALSE(failed->storedProperties.IsAssigned());

    // The libraries were built on the local context, so they go before it leaves scope.
    delete failed;
    delete second;
    delete first;
}

// Library assets over the probe's class; configuration lines are added.
std::string LibraryConfig(const std::string& name, const std::string& extra = "")
{
    // The name is the part that varies; script and class stay fixed, so libraries made from
    // different assets leave the same kind of notes. Extra lines go last and bring their own line
    // ends.
    return "username \"" + name + "\"\nkind \"library\"\nscript \"/libraryprobe\"\nclass \"ProbeLibrary\"\n" + extra;
}

TEST_F(LibraryTest, TheContextKeepsOneLibraryPerAssetAndRemembersKUIDsWithoutOne)
{
    CLASSES_NEEDS_FRESH_PROCESS();
    // The pair named replaced and replacement differs in the third number alone: 500, 5, 0 against
    // 500, 5, 1.
    const KUID first(500, 2, 0), asker(500, 3, 0), scenery(500, 4, 0), replaced(500, 5, 0), replacement(500, 5, 1),
        broken(500, 6, 0), locked(500, 7, 0), global(500, 8, 0);
    AddAsset(first, LibraryConfig("First"), "First");
    AddAsset(asker, LibraryConfig("Asker", "other-library <kuid:500:2>\n"), "Asker");
    AddAsset(scenery, "username \"Shed\"\nkind \"scenery\"\n", "Shed");
    AddAsset(replaced, LibraryConfig("Old"), "Old");
    // AssetFolder uses the user and content numbers alone, so this asset shares the folder "500-5"
    // with the one it replaces. Adding it second leaves its config.txt on disk, while the index
    // gets a record for each.
    AddAsset(replacement, LibraryConfig("New"), "New");
    KOBRecordObsoletion(replaced, replacement);
    // The script file exists but the class does not, so this asset is accepted as a library and
    // fails later, when its script is set up.
    AddAsset(broken, "username \"Broken\"\nkind \"library\"\nscript \"/libraryprobe\"\nclass \"NoSuchClass\"\n",
             "Broken");
    AddAsset(locked, LibraryConfig("Locked"), "Locked");
    AddAsset(global, LibraryConfig("Global", "always-load-in-global-context 1\n"), "Global");
    ASSERT_NE(Start(), nullptr);
    Notes().clear();
    engineLog.Take();

    {
        HolvarScriptContext context;
        // A library's Init asks for another: that one is made and initialised
        // before the asking Init goes on.
        HolvarScriptLibrary* asking = context.GetScriptLibrary(asker);
        ASSERT_NE(asking, nullptr);
        // The first "init 1" is the asker's, the second belongs to the library it asks for, and
        // "found First" comes from the asker once its request has returned. If the inner Init were
        // put off, "found First" would come before the second "init 1".
        EXPECT_EQ(Notes(), (std::vector<std::string>{"init 1", "init 1", "found First"}));
        HolvarScriptLibrary* made = context.GetScriptLibrary(first);
        ASSERT_NE(made, nullptr);
        EXPECT_EQ(made->GetAssetKUID(), first);
        EXPECT_EQ(context.GetScriptLibrary(asker), asking);
        // The asker and the library its Init requested; the lookups just above found these two and
        // added none.
        EXPECT_EQ(context.GetLibraries().size(), 2u);
        EXPECT_EQ(Notes().size(), 3u) << "no Init runs twice";

        // An obsolete KUID gives the library of its installed replacement.
        HolvarScriptLibrary* newest = context.GetScriptLibrary(replaced);
        ASSERT_NE(newest, nullptr);
        EXPECT_EQ(newest->GetAssetKUID(), replacement);
        EXPECT_EQ(context.GetScriptLibrary(replacement), newest);

        // Not a library: refused, and remembered until the next unload.
        EXPECT_EQ(context.GetScriptLibrary(scenery), nullptr);
        // The refusal is kept in a list of its own, apart from GetLibraries, and the repeated
        // request still answers null.
        EXPECT_TRUE(context.GetFailedLibraries().Contains(scenery));
        EXPECT_EQ(context.GetScriptLibrary(scenery), nullptr);

        // A script that fails leaves no library behind.
        const size_t before = context.GetLibraries().size();
        // The list must have the same length as before the call, so a half-made library may not
        // stay in it after its script failed.
        EXPECT_EQ(context.GetScriptLibrary(broken), nullptr);
        EXPECT_EQ(context.GetLibraries().size(), before);
        EXPECT_EQ(engineLog.Count("HolvarScriptContext::GetScriptLibrary> script failure on Library <kuid:500:6>"), 1u);

        // While a saved session restores the list nothing new is made.
        context.libraryListLock = 1;
        // Unlike the scenery asset, a request refused because of the lock is not remembered as a
        // failure: the same KUID succeeds below as soon as the lock is back at 0.
        EXPECT_EQ(context.GetScriptLibrary(locked), nullptr);
        EXPECT_EQ(engineLog.Count("HolvarScriptContext::GetScriptLibrary> attempted while list is locked"), 1u);
        EXPECT_NE(context.GetScriptLibrary(first), nullptr) << "existing libraries are still found";
        context.libraryListLock = 0;
        EXPECT_NE(context.GetScriptLibrary(locked), nullptr);

        HolvarScriptLibrary* kept = context.GetScriptLibrary(global);
        ASSERT_NE(kept, nullptr);
        // The flag comes from the extra line in this asset's configuration. This context has no
        // separate global one to pass the library to, so it lands in the context's own list.
        EXPECT_TRUE(kept->LoadsInGlobalContext());
        EXPECT_FALSE(made->LoadsInGlobalContext());

        // Unloading forgets the failures and keeps only the global libraries.
        context.UnloadLibraries(false);
        EXPECT_TRUE(context.GetFailedLibraries().IsEmpty());
        ASSERT_EQ(context.GetLibraries().size(), 1u);
        EXPECT_EQ(context.GetLibraries()[0], kept);
        Notes().clear();
        HolvarScriptLibrary* again = context.GetScriptLibrary(first);
        ASSERT_NE(again, nullptr);
        EXPECT_EQ(Notes(), std::vector<std::string>{"init 1"}) << "a new object after the unload";
        context.UnloadLibraries(true);
        EXPECT_TRUE(context.GetLibraries().empty());
    }
}

// A world whose global libraries live in another context.
class WorldWithGlobalContext : public HolvarScriptContext
{
public:
    // The global context is borrowed and has to outlive this one; the test below declares it
    // first, so it is destroyed last.
    explicit WorldWithGlobalContext(HolvarScriptContext* global) : m_global(global) {}
    std::vector<KUID> created;

protected:
    // Notes the KUID of each library the base class reports, so a test can tell which ones were
    // made in this context.
    void OnLibraryCreated(HolvarScriptLibrary* library) override { created.push_back(library->GetAssetKUID()); }
    HolvarScriptContext* GetGlobalContext() override { return m_global; }

private:
    HolvarScriptContext* m_global;
};

TEST_F(LibraryTest, GlobalLibrariesAreMadeInTheGlobalContext)
{
    CLASSES_NEEDS_FRESH_PROCESS();
    const KUID local(500, 10, 0), global(500, 11, 0);
    AddAsset(local, LibraryConfig("Local"), "Local");
    AddAsset(global, LibraryConfig("Global", "always-load-in-global-context 1\n"), "Global");
    ASSERT_NE(Start(), nullptr);

    HolvarScriptContext globalContext;
    WorldWithGlobalContext world(&globalContext);
    HolvarScriptLibrary* kept = world.GetScriptLibrary(global);
    ASSERT_NE(kept, nullptr);
    // The request went to the world, yet the library is listed in the global context alone. Asking
    // the world again has to find that same object there instead of making a second one.
    EXPECT_TRUE(world.GetLibraries().empty());
    ASSERT_EQ(globalContext.GetLibraries().size(), 1u);
    EXPECT_EQ(globalContext.GetLibraries()[0], kept);
    EXPECT_EQ(world.GetScriptLibrary(global), kept);

    HolvarScriptLibrary* own = world.GetScriptLibrary(local);
    ASSERT_NE(own, nullptr);
    ASSERT_EQ(world.GetLibraries().size(), 1u);
    EXPECT_EQ(world.created, std::vector<KUID>{local}) << "told of the libraries made in it only";
}

TEST_F(LibraryTest, DeferredPropertiesReachTheScriptWhenTheContextFlushesThem)
{
    CLASSES_NEEDS_FRESH_PROCESS();
    const KUID kuid(500, 9, 0);
    AddAsset(kuid, LibraryConfig("Saved"), "Saved");
    ASSERT_NE(Start(), nullptr);

    HolvarScriptContext context;
    HolvarScriptLibrary* library = context.GetScriptLibrary(kuid);
    ASSERT_NE(library, nullptr);
    CXStreamDynamicBuffer saved;
    // This library serves just to produce a record; it is unloaded before the restore that is
    // being tested.
    library->Save(saved);
    ASSERT_GT(saved.GetSize(), 8u);

    // The saved-session loader: the list is restored while properties wait.
    context.UnloadLibraries(true);
    Notes().clear();
    // Set before the library is made and loaded, since it decides what Load does: with it on, the
    // properties wait although Init has already run. In the first test the same Load after Init
    // applied them at once.
    context.deferLibraryProperties = true;
    library = context.GetScriptLibrary(kuid);
    ASSERT_NE(library, nullptr);
    saved.Seek(0, 0);
    library->Load(saved);
    EXPECT_EQ(Notes(), std::vector<std::string>{"init 1"});
    // The flush also switches deferral off again, so later records are not held back.
    context.FlushDeferredLibraryProperties();
    EXPECT_FALSE(context.deferLibraryProperties);
    EXPECT_EQ(Notes(), (std::vector<std::string>{"init 1", "set red locked"}));
    context.FlushDeferredLibraryProperties();
    EXPECT_EQ(Notes().size(), 2u) << "a second flush hands nothing on";
}

// The in-game menu bar as a record: its buttons and the menus it opened.
class RecordingMenuBar final : public HolvarSystemMenuBar
{
public:
    // Being a message recipient, a button can be named as the sender of a click, and its address
    // is what identifies it to the bar.
    struct Button : NuMessageRecipient
    {
        KUID icon;
        std::string text, message, tooltip;
        NuMessageRecipient* receiver = nullptr;
        double blinkEnd = 0.0;
        // Left, top, right and bottom, in the order GetButtonRect hands them out.
        float rect[4] = {0, 0, 0, 0};
    };
    struct Menu : NuMessageRecipient
    {
        float x = 0, y = 0;
        TagContainer soup;
        // A closed menu is marked and stays in the list, so tests can still look at it afterwards.
        bool closed = false;
    };

    // The bar is in use for exactly as long as this object lives. The vectors already exist when
    // the body runs, and they are still there while the destructor takes the bar out.
    RecordingMenuBar() { Install(this); }
    ~RecordingMenuBar() override { Uninstall(this); }

    NuMessageRecipient* AddButton(const KUID& icon, const std::string& text, const std::string& message,
                                  const std::string& tooltip, NuMessageRecipient* receiver) override
    {
        auto button = std::make_unique<Button>();
        button->icon = icon;
        button->text = text;
        button->message = message;
        button->tooltip = tooltip;
        button->receiver = receiver;
        // Buttons are laid out from right to left, 34 apart and 26 wide. The first spans 700 to
        // 726 and the second 666 to 692, which leaves a gap of 8. The count is read before the new
        // button is added.
        const float left = 700.0f - 34.0f * float(buttons.size());
        const float rect[4] = {left, 5.0f, left + 26.0f, 31.0f};
        std::copy(rect, rect + 4, button->rect);
        buttons.push_back(std::move(button));
        return buttons.back().get();
    }
    // Compares addresses without following the pointer it is given, so asking about a button that
    // was already removed is fine and answers null.
    Button* Find(NuMessageRecipient* button) const
    {
        for (const auto& b : buttons)
            if (b.get() == button)
                return b.get();
        return nullptr;
    }
    bool HasButton(NuMessageRecipient* button) const override { return Find(button) != nullptr; }
    // The button must be one the bar holds, since the result of Find is used unchecked here and in
    // the update and blink calls. HasButton answers that question first.
    KUID GetButtonIcon(NuMessageRecipient* button) const override { return Find(button)->icon; }
    void UpdateButton(NuMessageRecipient* button, const KUID& icon, const std::string& text,
                      const std::string& tooltip) override
    {
        Button* b = Find(button);
        b->icon = icon;
        b->text = text;
        b->tooltip = tooltip;
    }
    void RemoveButton(NuMessageRecipient* button) override
    {
        for (auto it = buttons.begin(); it != buttons.end(); ++it)
            if (it->get() == button) {
                // Destroys the button, so references to it end here. The loop must stop at once
                // because erasing also invalidates the iterator.
                buttons.erase(it);
                return;
            }
        ADD_FAILURE() << "removed a button the bar does not have";
    }
    void SetButtonBlinkEnd(NuMessageRecipient* button, double end) override { Find(button)->blinkEnd = end; }
    double GetButtonBlinkEnd(NuMessageRecipient* button) const override { return Find(button)->blinkEnd; }
    bool GetButtonRect(NuMessageRecipient* button, float& l, float& t, float& r, float& b) const override
    {
        const Button* found = Find(button);
        // For an unknown button the four outputs stay untouched and false tells the caller not to
        // use them.
        if (!found)
            return false;
        l = found->rect[0], t = found->rect[1], r = found->rect[2], b = found->rect[3];
        return true;
    }
    void HoldOpen(double seconds) override { holds.push_back(seconds); }
    float GetReservedHeight() const override { return 36.0f; }
    double Now() const override { return now; }
    NuMessageRecipient* OpenMenu(float x, float y, const TagContainer& soup) override
    {
        auto menu = std::make_unique<Menu>();
        menu->x = x;
        menu->y = y;
        menu->soup = soup;
        menus.push_back(std::move(menu));
        return menus.back().get();
    }
    void CloseMenu(NuMessageRecipient* menu) override
    {
        for (auto& m : menus)
            if (m.get() == menu)
                m->closed = true;
    }

    // Held through pointers so that the addresses given out stay valid while the vector grows.
    std::vector<std::unique_ptr<Button>> buttons;
    std::vector<std::unique_ptr<Menu>> menus;
    std::vector<double> holds;
    // A clock that stands still until a test moves it, which makes blink times exact: 100.25 plus
    // 3 seconds is 103.25, a value that single precision holds without rounding.
    double now = 100.25;
};

// Sends the library's script ("Probe", minor) and lets the router deliver it.
void Probe(HolvarScriptContext& context, HolvarScriptLibrary* library, const char* minor)
{
    GSMessage* message = library->RequestMessageByName("Probe", minor, library->nodeId, 0);
    // A failed assertion in a helper leaves the helper only; the calling test goes on and fails at
    // its next check.
    ASSERT_NE(message, nullptr);
    library->PostMessage(message);
    // Gives up this function's own reference, which it must hold until the message has been
    // posted.
    message->Release();
    for (int i = 0; i < 3; ++i)
        context.router->Update(0.0f);
}

TEST_F(LibraryTest, ALibrarysMenuBarButtonHearsClicksChangesBlinksAndGoesWithIt)
{
    CLASSES_NEEDS_FRESH_PROCESS();
    const KUID kuid(500, 20, 0), quiet(500, 21, 0);
    AddAsset(kuid, "username \"Timetable\"\nkind \"library\"\nscript \"/libraryprobe\"\nclass \"MenuProbeLibrary\"\n",
             "Timetable");
    AddAsset(quiet, "username \"Quiet\"\nkind \"library\"\nscript \"/libraryprobe\"\nclass \"MenuProbeLibrary\"\n",
             "Quiet");
    ASSERT_NE(Start(), nullptr);

    // Without a bar on this thread a library's Init adds no button.
    {
        HolvarScriptContext context;
        // The second asset exists for this step: its Init runs while no bar is installed, so the
        // other asset's library is still unmade when the bar appears.
        HolvarScriptLibrary* library = context.GetScriptLibrary(quiet);
        ASSERT_NE(library, nullptr);
        EXPECT_EQ(library->menuButton, nullptr);
    }

    // Declared before the context and so destroyed after it: a library that goes takes its button
    // off the bar, which must still exist then.
    RecordingMenuBar bar;
    HolvarScriptContext context;
    HolvarScriptLibrary* library = context.GetScriptLibrary(kuid);
    ASSERT_NE(library, nullptr);
    ASSERT_EQ(bar.buttons.size(), 1u);
    // This reference stays good through every in-place update and ends when the "remove" probe
    // takes the button away.
    RecordingMenuBar::Button& button = *bar.buttons[0];
    EXPECT_EQ(library->menuButton, &button);
    EXPECT_EQ(button.icon, kuid);
    EXPECT_EQ(button.text, "Timetable");
    EXPECT_EQ(button.tooltip, "Opens the timetable");
    EXPECT_EQ(button.message, "click");
    EXPECT_EQ(button.receiver, library->GetMenuRecipient());
    EXPECT_TRUE(bar.holds.empty()) << "a new button slides nothing open";

    // The button's click reaches the script; another sender's "click" does not.
    Notes().clear();
    NuMessageData click(Zel::PString("click"), &button);
    // The answer 0 means the message was taken and 1 that it was not. The receiver goes by the
    // sender: the second click has the same name, but comes from a button that is not this
    // library's.
    EXPECT_EQ(button.receiver->HandleMessage(click), 0);
    RecordingMenuBar::Button stranger;
    NuMessageData strangeClick(Zel::PString("click"), &stranger);
    EXPECT_EQ(button.receiver->HandleMessage(strangeClick), 1);
    for (int i = 0; i < 3; ++i)
        context.router->Update(0.0f);
    EXPECT_EQ(Notes(), std::vector<std::string>{"click"});

    // Blinking: seconds from the bar's clock (single precision), or until changed.
    Probe(context, library, "blink");
    EXPECT_EQ(button.blinkEnd, double(float(100.25 + 3.0)));
    Probe(context, library, "forever");
    // A negative end stands for blinking without a time limit.
    EXPECT_EQ(button.blinkEnd, -1.0);

    // Same icon, new texts: updated in place, the bar not slid open.
    Probe(context, library, "retext");
    ASSERT_EQ(bar.buttons.size(), 1u);
    EXPECT_EQ(button.text, "Timetable 2");
    EXPECT_EQ(button.tooltip, "Again");
    EXPECT_TRUE(bar.holds.empty());
    // A changed icon with blink slides the bar open for two seconds.
    context.SetSystemMenuIcon(library, quiet, "Quiet", "", true);
    EXPECT_EQ(button.icon, quiet);
    EXPECT_EQ(bar.holds, std::vector<double>{2.0});
    context.SetSystemMenuIcon(library, kuid, "Timetable", "", false);
    EXPECT_EQ(bar.holds.size(), 1u) << "no slide without blink";

    Probe(context, library, "remove");
    EXPECT_TRUE(bar.buttons.empty());
    EXPECT_EQ(library->menuButton, nullptr);

    // A library's button goes with the library.
    context.SetSystemMenuIcon(library, kuid, "Timetable", "", false);
    ASSERT_EQ(bar.buttons.size(), 1u);
    context.UnloadLibraries(true);
    EXPECT_TRUE(bar.buttons.empty());
}

TEST_F(LibraryTest, ALibrarysSystemMenuOpensBelowItsButtonAndItsPicksPostTheirMessages)
{
    CLASSES_NEEDS_FRESH_PROCESS();
    const KUID kuid(500, 22, 0);
    AddAsset(kuid, "username \"Timetable\"\nkind \"library\"\nscript \"/libraryprobe\"\nclass \"MenuProbeLibrary\"\n",
             "Timetable");
    ASSERT_NE(Start(), nullptr);
    RecordingMenuBar bar;
    HolvarScriptContext context;
    HolvarScriptLibrary* library = context.GetScriptLibrary(kuid);
    ASSERT_NE(library, nullptr);
    ASSERT_EQ(bar.buttons.size(), 1u);

    TagContainer soup = TagContainer::MakeNew();
    TagContainer item = soup.GetOrAddSoup(Zel::PString("0"));
    item.SetString(Zel::PString(".name"), Zel::PString("Show"));
    // This value marks an item whose pick is posted as a message. Major and minor give the
    // message, and the game-object tag gives the node id of the receiver.
    item.SetString(Zel::PString(".id"), Zel::PString("native-command"));
    item.SetString(Zel::PString("major"), Zel::PString("Probe"));
    item.SetString(Zel::PString("minor"), Zel::PString("show"));
    item.SetInt(Zel::PString("game-object"), int32_t(library->nodeId));
    context.ShowSystemMenu(library, soup);
    ASSERT_EQ(bar.menus.size(), 1u);
    RecordingMenuBar::Menu& menu = *bar.menus[0];
    // The bar's first button starts at 700, and the reserved height of 36 gives the vertical
    // position.
    EXPECT_EQ(menu.x, bar.buttons[0]->rect[0]) << "the button's left edge";
    EXPECT_EQ(menu.y, 36.0f) << "just below the bar";
    EXPECT_TRUE(menu.HasPipes()) << "the helper listens to the menu";

    // A native-command pick posts its message from the helper to the game object.
    Notes().clear();
    MenuSelectMessageData picked(NuMessageNames::MenuItemSelected(), &menu, item);
    menu.Broadcast(picked);
    TagContainer other = soup.GetOrAddSoup(Zel::PString("1"));
    // Everything needed for a message is present in this item; the different .id alone has to keep
    // it from being posted. If it were, a second note would follow "picked show".
    other.SetString(Zel::PString(".id"), Zel::PString("something-else"));
    other.SetString(Zel::PString("major"), Zel::PString("Probe"));
    other.SetString(Zel::PString("minor"), Zel::PString("other"));
    other.SetInt(Zel::PString("game-object"), int32_t(library->nodeId));
    MenuSelectMessageData ignored(NuMessageNames::MenuItemSelected(), &menu, other);
    menu.Broadcast(ignored);
    for (int i = 0; i < 3; ++i)
        context.router->Update(0.0f);
    EXPECT_EQ(Notes(), std::vector<std::string>{"picked show"});

    // A second menu replaces the first; hiding closes the open one.
    context.ShowSystemMenu(library, soup);
    // Both menus are counted because the bar keeps closed ones; the closed flags tell which is
    // open.
    ASSERT_EQ(bar.menus.size(), 2u);
    EXPECT_TRUE(bar.menus[0]->closed);
    EXPECT_FALSE(bar.menus[1]->closed);
    Probe(context, library, "hide");
    EXPECT_TRUE(bar.menus[1]->closed);
    EXPECT_EQ(library->menuHelper, nullptr);

    // Once the bar's interface goes, its buttons are forgotten and nothing opens.
    context.ForgetSystemMenuButtons();
    EXPECT_EQ(library->menuButton, nullptr);
    // Without a button there is no place to open the menu at, so the call must leave the count at
    // 2.
    context.ShowSystemMenu(library, soup);
    EXPECT_EQ(bar.menus.size(), 2u);
}

TEST(SystemMenuPosition, VariantsOneAndTwoCentreTheMenuBelowTheButtonOthersUseTheBarsHeight)
{
    const float button[4] = {600.0f, 5.0f, 626.0f, 31.0f};
    struct Row
    {
        // Variants 1 and 2 take the middle of the button, (600 + 626) / 2 = 613, and a top of 35,
        // which is 4 below its lower edge at 31. Variants 0 and 3 take the left edge, 600, and the
        // bar height, 36.
        int32_t variant;
        float x, y;
    } const rows[] = {{0, 600.0f, 36.0f}, {1, 613.0f, 35.0f}, {2, 613.0f, 35.0f}, {3, 600.0f, 36.0f}};
    for (const Row& row : rows) {
        // Values that no row expects, so an output the function failed to set would show up.
        float x = -1.0f, y = -1.0f;
        HolvarScriptContext::SystemMenuPosition(row.variant, button, 36.0f, x, y);
        EXPECT_EQ(x, row.x) << row.variant;
        EXPECT_EQ(y, row.y) << row.variant;
    }
}

} // namespace

// The property soup's two calls on a script object of one of the probe's classes.
std::string PropertyValue(GSObject& object, HolvarScriptContext& context, const char* name)
{
    uint64_t answer = 0;
    GSString* id = new GSString(&context, name);
    // The signature names PropertyObject, which declares the method, while the call goes through
    // the object's own class. A call that fails and a null answer both give the marker text, which
    // keeps them apart from an empty value.
    if (!GSCallScriptFunction(object.ScriptClass(), object.Header(), &context,
                              "$string@PropertyObject::GetPropertyValue(string)", &answer, id->GetInstance()) ||
        !answer)
        return "<no answer>";
    GSString* text = GSString::FromReference(answer);
    const std::string value = text && text->text.Text() ? text->text.Text() : "";
    // The caller owns the returned reference. The text is copied into value first, because the
    // string object may go with this release.
    GSReleaseReference(answer);
    return value;
}

void SetPropertyValue(GSObject& object, HolvarScriptContext& context, const char* name, const char* value)
{
    GSString* id = new GSString(&context, name);
    GSString* text = new GSString(&context, value);
    // Checks that the call itself went through; whether the value arrived is left to a later read.
    EXPECT_TRUE(GSCallScriptFunction(object.ScriptClass(), object.Header(), &context,
                                     "$void@PropertyObject::SetPropertyValue(string,string)", id->GetInstance(),
                                     text->GetInstance()));
}

TEST_F(LibraryTest, ASoupHandedToAScriptOrReadFromItIsACopyTheOtherSideNeverChanges)
{
    CLASSES_NEEDS_FRESH_PROCESS();
    ASSERT_NE(Start(), nullptr);
    // Start returned a class from this very library, so the lookup cannot come back null here.
    GSClass* cls = GSMachine::Get().GetLibraryByName("libraryprobe.gsl")->FindClass("SoupKeeperProbe");
    ASSERT_NE(cls, nullptr);
    Notes().clear();
    HolvarScriptContext context;
    auto* object = new GSGameObject();
    ASSERT_TRUE(object->SetScriptClass(cls, &context));

    TagContainer given = TagContainer::MakeNew();
    given.SetString(Zel::PString("colour"), Zel::PString("blue"));
    ASSERT_TRUE(GSPropertySoup::HandToScript(*object, &context, given));
    EXPECT_EQ(Notes(), std::vector<std::string>{"given blue"}) << "the script reads what it was given";

    TagContainer read;
    ASSERT_TRUE(GSPropertySoup::ReadFromScript(*object, &context, read));
    // The script answers with a soup of its own, not the "blue" one it was just given.
    EXPECT_STREQ(read.GetString(Zel::PString("colour")).TextOrEmpty(), "red");

    // The script writes into both soups it keeps; the game's stay as they were.
    SetPropertyValue(*object, context, "colour", "green");
    // The answer joins the values of the script's two soups with a slash, so one comparison shows
    // that the write reached both.
    EXPECT_EQ(PropertyValue(*object, context, "colour"), "green/green");
    EXPECT_STREQ(given.GetString(Zel::PString("colour")).TextOrEmpty(), "blue");
    EXPECT_STREQ(read.GetString(Zel::PString("colour")).TextOrEmpty(), "red");

    // The game edits its copies; the script's soups stay as they were.
    given.SetString(Zel::PString("colour"), Zel::PString("grey"));
    read.SetString(Zel::PString("colour"), Zel::PString("white"));
    EXPECT_EQ(PropertyValue(*object, context, "colour"), "green/green");

    TagContainer again;
    // A fresh read brings the script's current value, which shows that "red" above was a copy from
    // an earlier moment and not a failed write.
    ASSERT_TRUE(GSPropertySoup::ReadFromScript(*object, &context, again));
    EXPECT_STREQ(again.GetString(Zel::PString("colour")).TextOrEmpty(), "green");
    delete object;
}

TEST_F(LibraryTest, AnObjectThatCannotTakeOrGiveASoupAnswersFalseAndLeavesTheSoupAsItWas)
{
    CLASSES_NEEDS_FRESH_PROCESS();
    ASSERT_NE(Start(), nullptr);
    struct Case
    {
        // The first class has neither call, so both directions fail. The second accepts a soup and
        // then answers null, so handing over succeeds while reading back must still fail.
        const char* name;
        const char* libraryFile;
        const char* className;
        bool takes; // SetProperties declared
    };
    // PropertyObject's own GetProperties answers no soup.
    const Case cases[] = {
        {"no property object", "libraryprobe.gsl", "PlainObjectProbe", false},
        {"a property object answering null", "propertyobject.gsl", "PropertyObject", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GSClass* cls = nullptr;
        ASSERT_TRUE(GSFindScriptClass(c.libraryFile, c.className, cls));
        HolvarScriptContext context;
        auto* object = new GSGameObject();
        ASSERT_TRUE(object->SetScriptClass(cls, &context));
        TagContainer soup = TagContainer::MakeNew();
        soup.SetString(Zel::PString("colour"), Zel::PString("blue"));
        EXPECT_EQ(GSPropertySoup::HandToScript(*object, &context, soup), c.takes);
        // The soup passed in is already filled, so a read that emptied or replaced it before
        // failing would be caught by the two checks that follow.
        EXPECT_FALSE(GSPropertySoup::ReadFromScript(*object, &context, soup));
        EXPECT_STREQ(soup.GetString(Zel::PString("colour")).TextOrEmpty(), "blue");
        EXPECT_EQ(soup.GetTagCount(), 1u);
        delete object;
    }
}
