// The game window's tooltip over a window system of its own: which of the
// elements' requests it shows while another's tooltip fades.

#include "GameToolTip.h"

#include "clock/AppClock.h"
#include "element/IElement.h"
#include "element/UIWindowSystem.h"

#include <gtest/gtest.h>

#include <string>

namespace gametooltiptest {

using game::GameToolTipWindow;

class GameToolTipTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        system.left = 0.0f;
        system.top = 0.0f;
        system.right = 1024.0f;
        system.bottom = 768.0f;
        tip = new GameToolTipWindow(system, &tip);
    }
    // The system leaves its windows to their owners.
    void TearDown() override { delete tip; }
    // One pointer report at the point: the element (or, without one, a
    // text for no owner) shows its text; an empty text shows none.
    void Report(const char* text, const IElement* owner, UIPoint at = UIPoint{300.0f, 300.0f})
    {
        tip->BeginPointerReport();
        if (*text)
            system.ShowToolTip(Zel::PString(text), at, const_cast<IElement*>(owner));
        tip->EndPointerReport(at.x, at.y);
    }

    // Ahead of the system, which clears it as the window goes.
    GameToolTipWindow* tip = nullptr;
    UIWindowSystem system;
    IElement first, second;
};

// A tooltip fading keeps its place against another element's until it has
// faded out; its own element, and a text for no owner, show at once.
TEST_F(GameToolTipTest, WhileAnElementsTooltipFadesAnotherElementsIsIgnoredUntilItHasFaded)
{
    struct Step
    {
        const char* what;
        double later;         // seconds on before the report
        const char* text;     // what the report shows (empty: none)
        const IElement* from; // for whom
        const char* drawn;    // what the tooltip shows after it
        const IElement* owner;
        float alpha;
    };
    const IElement* a = &first;
    const IElement* b = &second;
    const Step steps[] = {
        {"the first element's", 0.0, "First", a, "First", a, 1.0f},
        {"straight on to the second's", 0.0, "Second", b, "Second", b, 1.0f},
        {"off both: it fades", 0.0, "", nullptr, "Second", b, 1.0f},
        {"the first's while the second's fades", 0.1, "First", a, "Second", b, 0.8f},
        {"nothing again", 0.0, "", nullptr, "Second", b, 0.8f},
        {"its own element's brings it back", 0.1, "Second", b, "Second", b, 1.0f},
        {"off again", 0.0, "", nullptr, "Second", b, 1.0f},
        {"a text for no owner shows at once", 0.2, "Here", nullptr, "Here", nullptr, 1.0f},
        {"and fades", 0.0, "", nullptr, "Here", nullptr, 1.0f},
        {"an element's over a fading ownerless one", 0.2, "First", a, "First", a, 1.0f},
        {"off the first", 0.0, "", nullptr, "First", a, 1.0f},
        {"the second's is held back", 0.3, "Second", b, "First", a, 0.4f},
        {"faded out: the second's shows", 0.25, "Second", b, "Second", b, 1.0f},
    };
    for (const Step& step : steps) {
        if (step.later > 0.0)
            AppClock::Advance(step.later);
        Report(step.text, step.from);
        EXPECT_EQ(tip->GetText(), step.drawn) << step.what;
        EXPECT_EQ(tip->GetOwner(), step.owner) << step.what;
        EXPECT_NEAR(tip->GetAlpha(), step.alpha, 0.01f) << step.what;
    }
}

} // namespace gametooltiptest
