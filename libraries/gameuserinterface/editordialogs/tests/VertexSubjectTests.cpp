// A track vertex's properties dialog shows the vertex properties library's
// page: the library is handed the vertex's superelevation when the dialog
// opens, accept puts the values the library holds then into the vertex,
// cancel gives the library its opening values back and leaves the vertex;
// without the library the page is disabled and the vertex keeps its values.

#include "properties/DlgProperties.h"
#include "properties/VertexSubject.h"

#include "browser/IBrowser.h"
#include "coordinates/WorldCoordinate.h"
#include "factories/WorldItemKinds.h"
#include "graph/LayerTable.h"
#include "graph/TrackItemServices.h"
#include "graph/TrackVertex.h"
#include "graph/WorldCel.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace vertexsubjecttests
{

// The two soup keys that carry a vertex's superelevation between the subject and the library.
const Zel::PString kDegree("superelevation-degree"), kLimit("superelevation-limit");

// The library: it keeps the soup it is given and lets the page set a value in it.
struct Library : PropertyScriptCalls
{
    bool IsPropertyObject() const override { return true; }
    // Hands out a copy, so values taken when the dialog opens do not follow the page's later
    // edits.
    bool GetProperties(TagContainer& out) override
    {
        out = TagContainer::MakeNew();
        out.CopyFrom(held);
        return true;
    }
    // Notes the pair received on every call; a value missing from the soup shows up as -1.
    bool SetProperties(const TagContainer& in) override
    {
        held = TagContainer::MakeNew();
        held.CopyFrom(in);
        given.push_back({in.GetFloat(kDegree, -1.0f), in.GetFloat(kLimit, -1.0f)});
        return true;
    }
    // Gives the same float type for any key, which matches the one SetPropertyValue overload below
    // that stores something.
    bool GetPropertyType(const std::string&, std::string& out) override
    {
        out = "float, -15, 15, 0.5";
        return true;
    }
    bool GetPropertyName(const std::string& key, std::string& out) override
    {
        out = key;
        return true;
    }
    bool GetPropertyDescription(const std::string&, std::string&) override { return false; }
    bool GetPropertyValue(const std::string&, std::string&) override { return false; }
    bool GetPropertyElementList(const std::string&, std::vector<std::string>&) override { return false; }
    // Changes the held soup without adding to given, so given lists only whole soups handed over
    // from outside.
    bool SetPropertyValue(const std::string& key, float value) override
    {
        held.SetFloat(Zel::PString(key.c_str()), value);
        return true;
    }
    bool SetPropertyValue(const std::string&, int32_t) override { return false; }
    bool SetPropertyValue(const std::string&, const std::string&, int32_t) override { return false; }
    bool SetPropertyValue(const std::string&, const std::string&) override { return false; }
    bool LinkPropertyValue(const std::string&) override { return false; }
    bool PropertyBrowserRefresh(IBrowser&) override { return true; }
    void ReleasePropertyBrowser() override {}

    TagContainer held = TagContainer::MakeNew();
    std::vector<std::pair<float, float>> given;
};

// Does nothing for the world and the undo history; the test looks only at the vertex, the library
// and the dialog.
struct Services : PropertiesServices
{
    void PrepareWorld() override {}
    // Every name counts as taken, yet the dialog is expected to close on accept with "Junction"
    // entered: the name check must not hold up a vertex.
    bool IsScriptNameTaken(const std::string&) const override { return true; }
    void ShowWarning(const std::string&) override {}
    void ShowMessageBox(const std::string&, int32_t, Confirm) override {}
    void RecordUndoState() override {}
    void PushUndoStep(bool, bool) override {}
    void DropUndoStep() override {}
    std::string Localise(const std::string& key) const override { return key; }
    void CloseWindow() override {}
};

// The smallest world the dialog needs: one layer and two connected vertices, the first of which is
// edited.
struct Track
{
    TrackItemServices services;
    WorldCel cel{nullptr};
    LayerTable layers;
    TrackVertex* vertex = nullptr;
    Track()
    {
        // The factories and item services are in place before the cel makes its first vertex.
        WorldLinkItemFactories();
        WorldItemKindServices::Install(&services);
        uint8_t id = 0;
        layers.AddLayer("Track", 1, id);
        const uint32_t a = cel.NewTrackVertex(WorldCoordinate(0, 0, 10, 10, 0, false));
        const uint32_t b = cel.NewTrackVertex(WorldCoordinate(0, 0, 90, 10, 0, false));
        cel.Connect(a, b, 1);
        vertex = cel.GetTrackVertex(a);
        // The starting values; the rows that cancel or have no library expect to find them
        // unchanged.
        vertex->SetSuperelevation(2.5f, 6.0f);
    }
    // The cel is emptied while the services are still installed. They are then uninstalled because
    // they are a member of this object and the global pointer would outlive them.
    ~Track()
    {
        cel.Clear();
        WorldItemKindServices::Install(nullptr);
    }
};

TEST(VertexSubject, TheLibrarysPageSetsTheVertexsSuperelevationOnAcceptOnly)
{
    // Each row: whether the vertex has the library, the button that ends the
    // dialog, the vertex's degree and limit after, the library's last soup.
    struct Case
    {
        bool library;
        const char* button;
        float degree, limit;
        std::pair<float, float> lastGiven;
    };
    // With the library, VW_L accepts and VW_R cancels. The page sets the degree to 4, so accept
    // leaves 4 and 6 in the vertex while cancel keeps 2.5 and 6. The last pair is not looked at in
    // the row without a library.
    const Case cases[] = {
        {true, "VW_L", 4.0f, 6.0f, {4.0f, 6.0f}},
        {true, "VW_R", 2.5f, 6.0f, {2.5f, 6.0f}},
        {false, "VW_L", 2.5f, 6.0f, {0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.library ? "library, " : "no library, ") + c.button);
        Track t;
        Services services;
        auto made = c.library ? std::make_unique<Library>() : nullptr;
        // Ownership moves into the subject on the next line; this plain pointer stays usable for
        // the checks as long as the subject lives.
        Library* library = made.get();
        VertexSubject subject(*t.vertex, &t.cel, std::move(made));
        if (library) {
            ASSERT_EQ(library->given.size(), 1u);
            EXPECT_EQ(library->given[0], std::make_pair(2.5f, 6.0f)) << "the vertex's values go to the library at once";
        }
        DlgProperties dialog(nullptr, &t.layers, subject, services, subject.GetName(), nullptr, false);
        EXPECT_EQ(dialog.GetNameText(), "") << "a vertex has no name";
        EXPECT_EQ(dialog.IsPageDisabled(), !c.library);
        EXPECT_EQ(dialog.HasSnapshot(), c.library);
        IBrowser element;
        std::unique_ptr<PropertyObjectScript> page = subject.MakePageScript(element);
        EXPECT_EQ(page != nullptr, c.library);
        if (page) {
            // Reaches the library only; the vertex keeps its 2.5 until the dialog is accepted.
            EXPECT_TRUE(page->SetPropertyValue("superelevation-degree", 4.0f));
        }
        // Entered although a vertex has no name, to show that it does not get in the way of
        // closing.
        dialog.SetNameText("Junction");
        dialog.OnChildEvent(c.button, 1);
        EXPECT_TRUE(dialog.IsClosed());
        EXPECT_FLOAT_EQ(t.vertex->GetSuperelevationDegree(), c.degree);
        EXPECT_FLOAT_EQ(t.vertex->GetSuperelevationLimit(), c.limit);
        if (library) {
            // The page's edit is not logged in given, so on accept the pair 4 and 6 can only come
            // from the library being handed its final values as a whole soup.
            EXPECT_EQ(library->given.back(), c.lastGiven);
        }
        // The page goes first, while the browser element and the subject it was made from still
        // exist.
        page.reset();
    }
}

} // namespace vertexsubjecttests
