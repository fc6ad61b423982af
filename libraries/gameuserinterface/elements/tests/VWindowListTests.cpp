#include "element/UIWindowSystem.h"
#include "window/VWindow.h"

#include <gtest/gtest.h>

#include <memory>

namespace vwindowlisttest {

// A window that counts the presses that reach it.
class CountingWindow : public VWindow
{
public:
    explicit CountingWindow(UIWindowSystem* system) : VWindow(system)
    {
        left = 100;
        top = 100;
        right = 300;
        bottom = 200;
    }
    bool OnMouseButton(uint64_t pointer, UIPoint point, uint32_t flags) override
    {
        if (flags & UIMouse::kLeftDown)
            ++presses;
        return VWindow::OnMouseButton(pointer, point, flags);
    }
    int presses = 0;
};

// A window on a module's list takes the mouse only while the list is active;
// moving it to another list or to none follows the new one.
TEST(VWindowList, AWindowOnAnInactiveListTakesNoMouse)
{
    UIWindowSystem system;
    system.SetScreenSize(800, 600);
    auto* window = new CountingWindow(&system);
    const auto press = [&] {
        system.OnMouseButton(0, 150, 150, UIMouse::kLeftDown);
        system.OnMouseButton(0, 150, 150, UIMouse::kLeftWasDown);
    };
    VWindowList driving, other;
    VWindow::SetModuleList(window, &driving);
    EXPECT_EQ(window->GetModuleList(), &driving);
    press();
    EXPECT_EQ(window->presses, 1);
    driving.SetActive(false);
    press();
    EXPECT_EQ(window->presses, 1) << "the module is not the active one";
    VWindow::SetModuleList(window, &other);
    EXPECT_FALSE(driving.Contains(window));
    EXPECT_TRUE(other.Contains(window));
    press();
    EXPECT_EQ(window->presses, 2);
    VWindow::SetModuleList(window, nullptr);
    EXPECT_EQ(other.Count(), 0u);
    EXPECT_EQ(window->GetModuleList(), nullptr);
    window->DetachFromParent();
    delete window;
}

// Either side may go first: the other forgets it.
TEST(VWindowList, AWindowAndItsListMayGoInEitherOrder)
{
    auto list = std::make_unique<VWindowList>();
    auto* first = new VWindow(nullptr);
    auto* second = new VWindow(nullptr);
    VWindow::SetModuleList(first, list.get());
    VWindow::SetModuleList(second, list.get());
    ASSERT_EQ(list->Count(), 2u);
    delete first;
    EXPECT_EQ(list->Count(), 1u);
    EXPECT_TRUE(list->Contains(second));
    list.reset();
    EXPECT_EQ(second->GetModuleList(), nullptr);
    delete second; // no list to leave
}

} // namespace vwindowlisttest
