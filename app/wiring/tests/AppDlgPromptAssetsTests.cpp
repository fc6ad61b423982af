#include "AppDlgPromptAssets.h"

#include "text/CXString.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace appdlgpromptassetstests {

struct Host : DialogHost
{
    int32_t closes = 0;
    std::string Localise(const std::string& key) const override
    {
        if (key == "$cm_unknown")
            return "Unknown";
        if (key == "$generic_results_warning")
            return "Warning";
        return key;
    }
    float MeasureWidestLine(const std::string& text) const override { return float(text.size()); }
    float GetLineHeight() const override { return 15.0f; }
    std::vector<std::string> GetBoundCommands(const std::string&, uint32_t) const override { return {}; }
    void CloseWindow() override { ++closes; }
};

const KUID kNamed(200, 1, 0);
const KUID kNameless(200, 2, 3);
const KUID kSaved(200, 9, 0);

std::string Name(const KUID& kuid)
{
    return kuid == kNamed ? "Goods Shed" : "";
}

std::string Text(const KUID& kuid)
{
    const CXString text = kuid.ToStringWithPrefix("");
    return text.Text() ? text.Text() : "";
}

TEST(DlgPromptAssets, RowsNameEachAssetAndANamelessOneAsUnknown)
{
    Host host;
    DlgPromptAssets prompt(host, "Some assets are missing.", KUIDSet{kNameless, kNamed}, kSaved, nullptr, Name);
    EXPECT_EQ(prompt.GetCaption(), "Some assets are missing.");
    EXPECT_EQ(prompt.GetTitle(), "Warning");
    EXPECT_EQ(prompt.GetSavedGame(), kSaved);
    // The set's order, KUID text first.
    const std::vector<std::string> rows = {Text(kNamed) + ", Goods Shed", Text(kNameless) + ", Unknown"};
    EXPECT_EQ(prompt.GetRows(), rows);
    EXPECT_EQ(host.closes, 0);
}

TEST(DlgPromptAssets, ContinueRunsOnceBeforeTheCloseAndCancelRunsNothing)
{
    struct Case
    {
        std::vector<std::pair<std::string, int32_t>> events;
        int runs;
        int closes;
    };
    const Case cases[] = {
        {{{"L_WV", 1}}, 1, 1},
        {{{"L_WV", 1}, {"L_WV", 1}}, 1, 1},
        {{{"R_WV", 1}}, 0, 1},
        {{{"R_WV", 1}, {"L_WV", 1}}, 0, 1},
        // Not a press, or another element: nothing.
        {{{"L_WV", 2}, {"LIST", 1}, {"CAPT", 1}}, 0, 0},
    };
    for (const Case& c : cases) {
        Host host;
        int runs = 0;
        bool closedWhenRun = true;
        DlgPromptAssets* seen = nullptr;
        DlgPromptAssets prompt(
            host, "m", KUIDSet{kNamed}, kSaved,
            [&](DlgPromptAssets& p) {
                ++runs;
                seen = &p;
                closedWhenRun = host.closes > 0 || p.IsClosed();
            },
            Name);
        for (const auto& [id, code] : c.events)
            prompt.OnChildEvent(id, code);
        EXPECT_EQ(runs, c.runs);
        EXPECT_EQ(host.closes, c.closes);
        EXPECT_EQ(prompt.IsClosed(), c.closes == 1);
        if (runs) {
            EXPECT_EQ(seen, &prompt);
            EXPECT_FALSE(closedWhenRun);
        }
    }
}

} // namespace appdlgpromptassetstests
