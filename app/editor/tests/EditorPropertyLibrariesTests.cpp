// The installation's property page libraries (data/libraries): the track
// vertex's and the track stretch's. Each loads as the world's library under
// its fixed KUID, its script compiled from the installed asset over the
// installed script classes, and serves the properties dialog's page: handed
// the object's values as the dialog opens, it answers the page's prompts,
// keeps what they set and gives it back, so that the accepted dialog puts
// the new values into the track and a cancelled one leaves it.

#include "AppEditorPropertyScripts.h"

#include "ClassesTestSupport.h"
#include "context/HolvarScriptContext.h"
#include "coordinates/WorldCoordinate.h"
#include "factories/WorldItemKinds.h"
#include "graph/LayerTable.h"
#include "graph/TrackItemServices.h"
#include "graph/TrackSpecLookup.h"
#include "graph/TrackStretch.h"
#include "graph/TrackVertex.h"
#include "graph/WorldCel.h"
#include "library/GSClass.h"
#include "objects/HolvarScriptLibrary.h"
#include "properties/DlgProperties.h"
#include "properties/MapObjectSubject.h"
#include "properties/VertexSubject.h"
#include "startup/GSScriptClasses.h"
#include "values/GSString.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace editorpropertylibrariestests {

using namespace classestest;

struct Services : PropertiesServices
{
    void PrepareWorld() override {}
    bool IsScriptNameTaken(const std::string&) const override { return false; }
    void ShowWarning(const std::string&) override {}
    void ShowMessageBox(const std::string&, int32_t, Confirm) override {}
    void RecordUndoState() override {}
    void PushUndoStep(bool, bool) override {}
    void DropUndoStep() override {}
    std::string Localise(const std::string& key) const override { return key; }
    void CloseWindow() override {}
};

// Rail track with a condition of its own, the asset's default 0.8.
struct Specs : TrackSpecLookup
{
    static constexpr KUID kRail{400, 81, 0};
    bool FindTrackSpec(const KUID& kuid, TrackSpecMarks& marks) const override
    {
        if (kuid != kRail)
            return false;
        marks = TrackSpecMarks();
        marks.isTrack = true;
        marks.hasTrackCondition = true;
        marks.defaultTrackCondition = 0.8f;
        return true;
    }
    bool IsTrackCompatible(const KUID&, const KUID&) const override { return true; }
};

// Two vertices and the stretch between them.
struct Track
{
    TrackItemServices services;
    WorldCel cel{nullptr};
    LayerTable layers;
    Specs specs;
    TrackVertex* vertex = nullptr;
    TrackStretch* stretch = nullptr;
    Track()
    {
        WorldLinkItemFactories();
        WorldItemKindServices::Install(&services);
        cel.SetTrackSpecLookup(&specs);
        uint8_t id = 0;
        layers.AddLayer("Track", 1, id);
        const uint32_t a = cel.NewTrackVertex(WorldCoordinate(0, 0, 10, 10, 0, false));
        const uint32_t b = cel.NewTrackVertex(WorldCoordinate(0, 0, 90, 10, 0, false));
        stretch = cel.GetTrackStretch(cel.Connect(a, b, 1));
        stretch->SetTrackAsset(Specs::kRail);
        vertex = cel.GetTrackVertex(a);
    }
    ~Track()
    {
        cel.Clear();
        cel.SetTrackSpecLookup(nullptr);
        WorldItemKindServices::Install(nullptr);
    }
};

// The suite's start-up replaces the process's asset index and script
// classes: with other tests to run it runs each of its tests alone in a
// process of its own, which leaves this one's as it was.
class EditorPropertyLibrariesTest : public ScriptsFixture
{
protected:
    void SetUp() override
    {
        m_alone = ::testing::UnitTest::GetInstance()->test_to_run_count() == 1;
        if (m_alone)
            ScriptsFixture::SetUp();
    }
    void TearDown() override
    {
        if (m_alone)
            ScriptsFixture::TearDown();
    }
    // Runs the test in a process of its own unless it is alone here.
    bool RunElsewhere()
    {
        if (m_alone)
            return false;
        EXPECT_EQ(RunInAProcessOfItsOwn(), 0) << "run alone, in a process of its own";
        return true;
    }
    // The installed asset of the folder, under the KUID its configuration names.
    void InstallLibrary(const char* folder, const KUID& kuid, const char* script)
    {
        const std::string installed = std::string(VOSK_RESOURCES_DIR) + "/libraries/" + folder;
        std::string config = ReadFile(installed + "/config.txt");
        ASSERT_EQ(config.rfind("kuid " + std::string(kuid.ToString().Text()) + "\n", 0), 0u) << config;
        config = config.substr(config.find('\n') + 1);
        WriteFile(AssetFolder(kuid) + "/" + script, ReadFile(installed + "/" + script));
        AddAsset(kuid, config, folder);
    }
    bool Start()
    {
        InstallLibrary("vertex-properties", VertexSubject::kVertexLibrary, "vertexproperties.gs");
        InstallLibrary("track-properties", StretchSubject::kTrackLibrary, "trackproperties.gs");
        CopySources(std::string(VOSK_RESOURCES_DIR) + "/scripts");
        return CoreScriptLibraryCheck() && InitScriptClasses();
    }
    // The library's page as its script writes it.
    static std::string PageOf(HolvarScriptLibrary& library, HolvarScriptContext& context, const char* cls)
    {
        uint64_t page = 0;
        const std::string signature = std::string("$string@") + cls + "::GetPageHTML()";
        if (!GSRuntime::GSCallScriptFunction(library.ScriptClass(), library.Header(), &context, signature.c_str(), &page))
            return "<no page>";
        GSRuntime::GSString* text = GSRuntime::GSString::FromReference(page);
        const std::string out = text ? std::string(text->text.Text(), text->text.Length()) : "<null>";
        GSRuntime::GSReleaseReference(page);
        return out;
    }
    static std::string Value(PropertyObjectScript& page, const char* key)
    {
        std::string out;
        return page.GetPropertyValue(key, out) ? out : "<no value>";
    }
    bool m_alone = false;
};

TEST_F(EditorPropertyLibrariesTest, TheInstalledVertexLibrarysPageSetsTheVertexsSuperelevationOnAcceptOnly)
{
    if (RunElsewhere())
        return;
    ASSERT_TRUE(Start());
    HolvarScriptContext context;
    HolvarScriptLibrary* library = context.GetScriptLibrary(VertexSubject::kVertexLibrary);
    ASSERT_NE(library, nullptr);
    ASSERT_FALSE(library->HasFailed());

    // Each row: the button that ends the dialog, the vertex's degree and limit after.
    struct Case
    {
        const char* button;
        float degree, limit;
    };
    const Case cases[] = {{"VW_L", 45.0f, 0.125f}, {"VW_R", 20.0f, 0.1f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.button);
        Track t;
        t.vertex->SetSuperelevation(20.0f, 0.1f);
        VertexSubject subject(*t.vertex, &t.cel, MakeEditorPropertyScript(*library));
        ASSERT_TRUE(subject.IsPropertyObject());
        Services services;
        DlgProperties dialog(nullptr, &t.layers, subject, services, std::string(), nullptr, false);
        EXPECT_FALSE(dialog.IsPageDisabled());
        EXPECT_TRUE(dialog.HasSnapshot());
        IBrowser element;
        std::unique_ptr<PropertyObjectScript> page = subject.MakePageScript(element);
        ASSERT_NE(page, nullptr);
        std::string type;
        ASSERT_TRUE(page->GetPropertyType("superelevation-degree", type));
        EXPECT_EQ(type, "float, 0, 1000, 1");
        ASSERT_TRUE(page->GetPropertyType("superelevation-limit", type));
        EXPECT_EQ(type, "float, 0, 0.5, 0.005");
        EXPECT_EQ(Value(*page, "superelevation-degree"), "20") << "the vertex's values as the dialog opened";
        EXPECT_EQ(Value(*page, "superelevation-limit"), "0.100");
        EXPECT_TRUE(page->SetPropertyValue("superelevation-degree", 45.0f));
        EXPECT_TRUE(page->SetPropertyValue("superelevation-limit", 0.125f));
        EXPECT_EQ(Value(*page, "superelevation-degree"), "45");
        EXPECT_EQ(Value(*page, "superelevation-limit"), "0.125");
        const std::string html = PageOf(*library, context, "VertexProperties");
        EXPECT_NE(html.find("<a href='live://property/superelevation-degree'>45</a>"), std::string::npos) << html;
        EXPECT_NE(html.find("<a href='live://property/superelevation-limit'>0.125</a>"), std::string::npos) << html;
        page.reset();
        dialog.OnChildEvent("HTML", DlgProperties::kPageEvent);
        dialog.OnChildEvent(c.button, 1);
        EXPECT_TRUE(dialog.IsClosed());
        EXPECT_FLOAT_EQ(t.vertex->GetSuperelevationDegree(), c.degree);
        EXPECT_FLOAT_EQ(t.vertex->GetSuperelevationLimit(), c.limit);
    }
}

TEST_F(EditorPropertyLibrariesTest, TheInstalledTrackLibrarysPageSetsTheStretchsConditionOnAcceptOnly)
{
    if (RunElsewhere())
        return;
    ASSERT_TRUE(Start());
    HolvarScriptContext context;
    HolvarScriptLibrary* library = context.GetScriptLibrary(StretchSubject::kTrackLibrary);
    ASSERT_NE(library, nullptr);
    ASSERT_FALSE(library->HasFailed());

    // Each row: the stretch's own condition, the button, the value set on the
    // page, the value the page shows first, the page's text for it, and the
    // condition after.
    struct Case
    {
        const char* name;
        float own;
        const char* button;
        float set;
        const char* shown;
        const char* pageText;
        float after;
    };
    const Case cases[] = {
        {"new track, accepted", -1.0f, "VW_L", 0.35f, "1.00", "the track's own", 0.35f},
        {"kept track, accepted", 0.6f, "VW_L", 0.9f, "0.60", "0.60", 0.9f},
        {"kept track, cancelled", 0.6f, "VW_R", 0.9f, "0.60", "0.60", 0.6f},
        {"beyond the range, accepted", 0.6f, "VW_L", 1.5f, "0.60", "0.60", 1.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Track t;
        t.stretch->SetTrackCondition(c.own);
        StretchSubject subject(*t.stretch, MakeEditorPropertyScript(*library));
        ASSERT_TRUE(subject.IsPropertyObject());
        Services services;
        DlgProperties dialog(nullptr, &t.layers, subject, services, subject.GetName(), nullptr, false);
        EXPECT_FALSE(dialog.IsPageDisabled());
        IBrowser element;
        std::unique_ptr<PropertyObjectScript> page = subject.MakePageScript(element);
        ASSERT_NE(page, nullptr);
        std::string type;
        ASSERT_TRUE(page->GetPropertyType("track-condition", type));
        EXPECT_EQ(type, "float, 0, 1, 0.05");
        EXPECT_EQ(Value(*page, "track-condition"), c.shown);
        const std::string html = PageOf(*library, context, "TrackProperties");
        EXPECT_NE(html.find(std::string("<a href='live://property/track-condition'>") + c.pageText + "</a>"),
                  std::string::npos)
            << html;
        EXPECT_NE(html.find("0.80"), std::string::npos) << "the asset's own condition: " << html;
        EXPECT_TRUE(page->SetPropertyValue("track-condition", c.set));
        page.reset();
        dialog.OnChildEvent("HTML", DlgProperties::kPageEvent);
        dialog.OnChildEvent(c.button, 1);
        EXPECT_TRUE(dialog.IsClosed());
        EXPECT_FLOAT_EQ(t.stretch->GetTrackCondition(), c.after);
    }
}

} // namespace editorpropertylibrariestests
