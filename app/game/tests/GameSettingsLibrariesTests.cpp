// The in-game settings window's library pages over a world's scripts: the
// installation's settings libraries are listed by name in their fixed
// order, each shown page is its library's property page built by its script,
// a value prompt's answer reaches the library, OK keeps it and Cancel puts
// the library back as its page found it.

#include "GameInterfaceLayer.h"
#include "GameInstalledScripts.h"
#include "GameSettingsLibraries.h"

#include "ClassesTestSupport.h"
#include "DriveSampleContent.h"
#include "SpecAssetDatabase.h"
#include "folders/KOBDatabaseFolders.h"
#include "PostedJobSupport.h"
#include "browser/IBrowser.h"
#include "context/HolvarScriptContext.h"
#include "dialog/LayoutElements.h"
#include "dialogwindows/DlgSettingsWindow.h"
#include "exceptions/GSOWorldScriptMembers.h"
#include "document/HTMLDocument.h"
#include "objects/HolvarScriptLibrary.h"
#include "propedit/DlgPropEditWindow.h"
#include "propedit/PropEditPageDialogs.h"
#include "startup/GSScriptClasses.h"
#include "state/W2WorldState.h"
#include "library/GSClass.h"
#include "values/GSScriptInstance.h"
#include "values/GSString.h"
#include "tests/ElementTestSupport.h"
#include "tests/LayoutTestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <iterator>
#include <cstdlib>
#include <string>
#include <vector>

namespace gamesettingslibrariestests {

using namespace classestest;

IElement* MakeBrowser(const LayoutElementRequest&)
{
    return new IBrowser();
}

// The installation's settings libraries (data/libraries), by folder.
const char* const kInstalled[] = {"display-settings", "general-settings", "camera-settings", "sound-settings"};

class GameSettingsLibrariesTest : public ::testing::Test
{
protected:
    // The program's script start-up over the sample database, once, in this
    // process: the installation's settings libraries installed as the
    // program installs them, the installed sources in the database's scripts
    // folder, the core libraries compiled, then the classes and their natives.
    static bool StartScripts()
    {
        if (!vosktest::SampleDriveContentInstalled() ||
            !vosktest::SpecAssetDatabase::Ensure(VOSK_RESOURCES_DIR "/libraries",
                                                 std::vector<std::string>(std::begin(kInstalled), std::end(kInstalled)),
                                                 nullptr)
                 .Ready())
            return false;
        return gametest::StartInstalledScriptClasses();
    }
    static std::string PageSource(DlgSettingsWindow& window)
    {
        IBrowser* page = window.GetBrowser("SETS");
        const HTMLDocument* document = page ? page->GetBox().GetDocument() : nullptr;
        return document && document->Source() ? std::string(document->Source(), document->SourceLength()) : "<none>";
    }
    static void Follow(IBrowser* browser, const char* link)
    {
        ASSERT_NE(browser, nullptr);
        CXURL url;
        url.Parse(link);
        browser->Navigate(url);
    }
    static void Click(IElement* element)
    {
        ASSERT_NE(element, nullptr);
        element->OnChildEvent(element, 1);
    }
};

TEST_F(GameSettingsLibrariesTest, ALibraryPageSetsItsLibrarysValueWhichOkKeepsAndCancelPutsBack)
{
    if (::testing::UnitTest::GetInstance()->test_to_run_count() > 1) {
        EXPECT_EQ(RunInAProcessOfItsOwn(), 0) << "run alone, in a process of its own";
        return;
    }
    CLASSES_NEEDS_FRESH_PROCESS();
    ASSERT_TRUE(StartScripts());
    RegisterLayoutElement("htmlbox", &MakeBrowser);
    uitest::FixedFaces faces;
    uitest::InstalledLayouts layouts{VOSK_RESOURCES_DIR};
    {
        W2WorldState world(nullptr, nullptr, nullptr, CXString("SettingsWorld"));
        game::GameInterfaceLayer::Services services;
        services.settingsReady = [] { return true; };
        services.moduleWorld = [&] {
            game::GameModuleWorld module;
            module.serial = 7;
            module.run = [&world](const std::function<void(W2WorldState&)>& body) {
                return vosktest::RunPostedJob(world, [&] { body(world); });
            };
            return module;
        };
        game::GameInterfaceLayer layer(std::move(services));
        EXPECT_EQ(game::GameSettingsLibraries::FindSettingsLibraries().size(), 4u) << "the four installed pages";

        // Each row: the button that ends the window, the steps up of the
        // display size, the value the page shows first and the one it keeps.
        struct Case
        {
            const char* button;
            int steps;
            const char* before;
            const char* after;
        };
        const Case cases[] = {{"OKAY", 3, "1.0", "1.3"}, {"CNCL", 2, "1.3", "1.3"}, {"VW_L", -5, "1.3", "0.8"},
                              {"VW_R", 4, "0.8", "0.8"}};
        // The references on a library's script instance (-1: no instance).
        const KUID displayKUID(30501, 1021, 0), soundKUID(30501, 100004, 0);
        auto references = [&world](const KUID& kuid) {
            int64_t count = -1;
            EXPECT_TRUE(vosktest::RunPostedJob(world, [&] {
                HolvarScriptContext* context = GSOWorldScriptMembers::GetScriptContext(world);
                HolvarScriptLibrary* library = context ? context->GetScriptLibrary(kuid) : nullptr;
                if (library && library->Header())
                    count = library->Header()->referenceCount;
            }));
            return count;
        };
        const int64_t displayAlone = references(displayKUID), soundAlone = references(soundKUID);
        ASSERT_GT(displayAlone, 0);
        ASSERT_GT(soundAlone, 0);
        for (const Case& c : cases) {
            SCOPED_TRACE(c.button);
            layer.OpenSettings();
            // The window holds the shown page's library instance, and only that.
            EXPECT_EQ(references(displayKUID), displayAlone + 1);
            EXPECT_EQ(references(soundKUID), soundAlone);
            auto* window = dynamic_cast<DlgSettingsWindow*>(layer.GetSettingsWindow());
            ASSERT_NE(window, nullptr);
            // The fixed pages by their installed names, the general one second.
            const std::string list = window->GetShownPageList();
            const size_t display = list.find(">Display Settings<"), general = list.find(">General<"),
                         camera = list.find(">Camera Settings<"), sound = list.find(">Sound Settings<");
            ASSERT_NE(sound, std::string::npos) << list;
            EXPECT_LT(display, general);
            EXPECT_LT(general, camera);
            EXPECT_LT(camera, sound);
            EXPECT_NE(list.find("How the interface is drawn over the world"), std::string::npos) << list;
            EXPECT_NE(list.find("The settings of this program: downloads"), std::string::npos) << list;

            // The first page is the display library's, built by its script.
            EXPECT_EQ(window->GetSettings().GetCurrentPage(), KUID(30501, 1021, 0));
            ASSERT_NE(window->GetSettings().GetCurrentLibrary(), nullptr);
            EXPECT_TRUE(window->Find("SETS")->IsVisible());
            EXPECT_FALSE(window->Find("GSET")->IsVisible());
            EXPECT_NE(PageSource(*window).find(std::string("<a href='live://property/hud-scale'>") + c.before + "</a>"),
                      std::string::npos)
                << PageSource(*window);
            EXPECT_NE(PageSource(*window).find("<a href='live://property/label-distance'>1000</a>"), std::string::npos);

            // Its link opens the number prompt; the answer goes to the library, whose page shows it.
            Follow(window->GetBrowser("SETS"), "live://property/hud-scale");
            auto* dialogs = dynamic_cast<PropEditPageDialogs*>(window->GetPageDialogs());
            ASSERT_NE(dialogs, nullptr);
            DlgPropEditWindow* prompt = dialogs->GetOpenPrompt();
            ASSERT_NE(prompt, nullptr);
            EXPECT_EQ(prompt->GetPrompt().GetCaption(), "Display size:");
            for (int i = 0; i < std::abs(c.steps); ++i)
                Click(prompt->Find(c.steps > 0 ? "INCV" : "DECV"));
            Click(prompt->Find("VW_L"));
            EXPECT_EQ(dialogs->GetOpenPrompt(), nullptr);
            const float changed = std::stof(c.before) + 0.1f * float(c.steps);
            char shown[16];
            std::snprintf(shown, sizeof shown, "%.1f", double(changed));
            EXPECT_NE(PageSource(*window).find(std::string("live://property/hud-scale'>") + shown + "</a>"),
                      std::string::npos)
                << PageSource(*window);

            // Another page and back: the sound library's own page, then the
            // display one's again (Cancel still puts back what it first held).
            Follow(window->GetBrowser("TABS"), "live://behavior/3");
            EXPECT_NE(PageSource(*window).find("<a href='live://property/master-volume'>1.00</a>"), std::string::npos)
                << PageSource(*window);
            EXPECT_EQ(references(displayKUID), displayAlone);
            EXPECT_EQ(references(soundKUID), soundAlone + 1);
            Follow(window->GetBrowser("TABS"), "live://behavior/1");
            EXPECT_TRUE(window->Find("GSET")->IsVisible()) << "the general page is drawn natively";
            // Its captions are its library's string table's.
            EXPECT_NE(window->GetShownGeneralPage().find("<tr><td>Settings for developers of content</td></tr>"),
                      std::string::npos)
                << window->GetShownGeneralPage();
            EXPECT_NE(window->GetShownGeneralPage().find("Show KUIDs</td>"), std::string::npos);
            EXPECT_FALSE(window->Find("SETS")->IsVisible());
            Follow(window->GetBrowser("TABS"), "live://behavior/0");
            EXPECT_NE(PageSource(*window).find(std::string("live://property/hud-scale'>") + shown + "</a>"),
                      std::string::npos);

            Click(window->Find(c.button));
            layer.Update();
            EXPECT_EQ(layer.GetSettingsWindow(), nullptr);
            EXPECT_EQ(references(displayKUID), displayAlone) << "let go with the window";
            EXPECT_EQ(references(soundKUID), soundAlone);
            // What the library now holds, as its script reports it.
            std::string kept;
            ASSERT_TRUE(vosktest::RunPostedJob(world, [&] {
                HolvarScriptContext* context = GSOWorldScriptMembers::GetScriptContext(world);
                HolvarScriptLibrary* library = context ? context->GetScriptLibrary(KUID(30501, 1021, 0)) : nullptr;
                uint64_t page = 0;
                if (library && GSRuntime::GSCallScriptFunction(library->ScriptClass(), library->Header(), context,
                                                               "$string@DisplaySettings::GetPageHTML()", &page)) {
                    if (const GSRuntime::GSString* text = GSRuntime::GSString::FromReference(page))
                        kept.assign(text->text.Text(), text->text.Length());
                    GSRuntime::GSReleaseReference(page);
                }
            }));
            EXPECT_NE(kept.find(std::string("live://property/hud-scale'>") + c.after + "</a>"), std::string::npos)
                << kept;
        }
    }
    RegisterLayoutElement("htmlbox", nullptr);
}

} // namespace gamesettingslibrariestests
