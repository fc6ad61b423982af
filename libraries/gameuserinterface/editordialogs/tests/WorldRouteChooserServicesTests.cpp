// The route chooser's services over a real world holding the sample route:
// the installed routes from the index (no session or texture among them),
// the loaded route's name from the world's route record, route specs only,
// and the chooser over them (sorted, the loaded route selected, accept
// hands its KUID over).

#include "merge/WorldRouteChooserServices.h"

#include "SampleRouteDatabase.h"
#include "index/AssetIndex.h"
#include "persistence/W2AssetServices.h"
#include "persistence/W2WorldStateLoadSave.h"
#include "state/W2WorldState.h"

#include "PostedJobSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace worldroutechoosertests
{

TEST(WorldRouteChooserServices, TheIndexsRoutesAndTheLoadedRoutesNameMakeTheChooser)
{
    ASSERT_TRUE(editortest::SampleInstalled());
    auto world = std::make_unique<W2WorldState>(nullptr, nullptr, nullptr, CXString("chooser"));
    std::vector<std::string> closed;
    const bool ran = vosktest::RunPostedJob(*world, [&] {
        W2WorldStateLoadSave& files = *world->GetLoadSave();
        files.ApplyRouteSpec(W2AssetServices::Get().GetSpec(editortest::kSampleRoute, &SpecTypeTestFor<MapSpec>));
        WorldRouteChooserServices services(
            *world, AssetIndex::Global(),
            WorldRouteChooserServices::Host{[](const std::string& key) { return "[" + key + "]"; },
                                            [&] { closed.push_back("close"); }});
        // Other tests of the program may have saved routes of their own.
        const std::vector<RouteChooserServices::Route> routes = services.FindRoutes();
        int32_t sample = -1;
        for (size_t i = 0; i < routes.size(); ++i) {
            EXPECT_NE(routes[i].kuid.contentId, editortest::kSampleSession.contentId) << "a session is no route";
            EXPECT_NE(routes[i].kuid.contentId, editortest::kSampleGrass.contentId);
            if (routes[i].kuid.contentId == editortest::kSampleRoute.contentId)
                sample = int32_t(i);
        }
        ASSERT_GE(sample, 0);
        EXPECT_EQ(routes[size_t(sample)].name, "Sample Route");
        EXPECT_EQ(services.GetLoadedRouteName(), "Sample Route");
        EXPECT_TRUE(services.HasRouteSpec(routes[size_t(sample)].kuid));
        EXPECT_FALSE(services.HasRouteSpec(editortest::kSampleSession)) << "a session is no route";
        EXPECT_FALSE(services.HasRouteSpec(editortest::kSampleGrass));

        bool called = false;
        DlgMap chooser(services, [&] { called = true; });
        EXPECT_EQ(chooser.GetTitle(), "[$plnr_merge_title]");
        ASSERT_GE(chooser.GetSelected(), 0);
        EXPECT_EQ(chooser.GetRoutes()[size_t(chooser.GetSelected())].name, "Sample Route") << "the loaded route";
        EXPECT_EQ(chooser.GetLeftOverlay(), 5);
        chooser.OnChildEvent("VW_L", 1);
        EXPECT_TRUE(called);
        EXPECT_EQ(chooser.GetChosenRoute().contentId, editortest::kSampleRoute.contentId);
        EXPECT_EQ(closed, std::vector<std::string>{"close"});
        files.ClearRoute(true);
    });
    EXPECT_TRUE(ran);
}

} // namespace worldroutechoosertests
