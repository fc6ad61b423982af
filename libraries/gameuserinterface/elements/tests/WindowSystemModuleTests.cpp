/*
 * Checks that input given to an interface module reaches the elements of its UIWindowSystem. A
 * probe element writes each event to a journal of strings, and the test compares the whole
 * journal, so order and repeats count as well as content. Which window system a module has depends
 * on the services installed when it is constructed, so the installer object must exist first.
 */
#include "element/IElement.h"
#include "element/UIWindowSystem.h"
#include "modules/HolvarInterfaceModule.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace windowsystemtest {

// An element that keeps what reaches it from the module.
class ModuleProbe : public IElement
{
public:
    // The journal is borrowed and has to outlive the element, whose destructor still writes to it.
    explicit ModuleProbe(std::vector<std::string>* journal) : m_journal(journal) { SetCanTakeFocus(true); }
    ~ModuleProbe() override { m_journal->push_back("deleted"); }
    bool OnKey(const UIKeyEvent& key) override
    {
        m_journal->push_back("key " + std::to_string(key.keyCode) + (key.down ? " down" : " up") +
                             (key.ctrl ? " ctrl" : "") + (key.alt ? " alt" : "") + (key.shift ? " shift" : ""));
        return true;
    }
    bool OnChar(uint32_t codePoint) override
    {
        m_journal->push_back("char " + std::to_string(codePoint));
        return true;
    }
    bool OnMouseButton(uint64_t, UIPoint point, uint32_t flags) override
    {
        m_journal->push_back("button " + std::to_string(int(point.x)) + "," + std::to_string(int(point.y)) + " " +
                             std::to_string(flags));
        return true;
    }
    void OnPointerUp(uint64_t pointer) override
    {
        m_journal->push_back("up");
        IElement::OnPointerUp(pointer);
    }
    bool OnMouseWheel(float delta) override
    {
        // Scaled to hundredths so that a fractional delta can be compared as text.
        m_journal->push_back("wheel " + std::to_string(int(delta * 100)));
        return true;
    }

private:
    std::vector<std::string>* m_journal;
};

// Installs the services for one scope. The destructor uninstalls before the member itself goes
// away, so no pointer to it is left behind.
struct InstalledWindowSystems
{
    UIWindowSystem::Services services;
    InstalledWindowSystems() { W2WindowSystemServices::Install(&services); }
    ~InstalledWindowSystems() { W2WindowSystemServices::Install(nullptr); }
};

TEST(UIWindowSystem, InterfaceModulesGetTheElementTreeAsTheirWindowSystem)
{
    InstalledWindowSystems installed;
    std::vector<std::string> journal;
    {
        // Built in an inner scope so that its destruction can be observed while the journal still
        // exists.
        HolvarInterfaceModule module(nullptr);
        auto* system = dynamic_cast<UIWindowSystem*>(module.GetWindowSystem());
        ASSERT_NE(system, nullptr);
        EXPECT_EQ(system->GetModule(), &module);
        module.OnResize(640, 480);
        EXPECT_EQ(system->Width(), 640.0f);
        EXPECT_EQ(system->Height(), 480.0f);

        // Not deleted by the test: the module's end does it, as the last check shows.
        auto* window = new ModuleProbe(&journal);
        window->left = 100;
        window->top = 100;
        window->right = 300;
        window->bottom = 200;
        IElement::AttachChild(system, window);
        window->TakeFocus();

        // Control is the first modifier group, alt the second, shift the third.
        module.OnKey(65, true, 0x10);
        module.OnKey(66, false, 0x40 | 0x02);
        // The two bytes C3 A9 are one UTF-8 character, U+00E9, so the journal gets 233 and not two
        // entries.
        module.OnText("a\xC3\xA9");
        // A press, the next frame's hold, then the release; each at the pointer's
        // place. The wheel goes where the pointer is routed.
        module.OnPointer(150, 120, 0, 1);
        module.LatchPointerButtons();
        // The 2.5 arrives at the element as 0.25, which the probe writes as 25.
        module.OnWheel(1, 2.5);
        module.OnPointer(160, 125, 0, 4);
        // The pointer moving with no button down is no press.
        module.OnPointer(170, 130, 0, 4);
        module.LatchPointerButtons();
        // The move without a button adds nothing to the journal, yet the pointer position follows
        // it.
        EXPECT_EQ(system->GetPointerPosition().x, 170.0f);
        EXPECT_EQ(journal, (std::vector<std::string>{"key 65 down ctrl", "key 66 up alt shift", "char 97", "char 233",
                                                     "button 150,120 1", "button 150,120 3", "wheel 25", "up"}));
        // Emptied so that what remains afterwards comes from the destruction alone.
        journal.clear();
    }
    // The module's end takes its windows with it.
    EXPECT_EQ(journal, (std::vector<std::string>{"deleted"}));
}

TEST(UIWindowSystem, WithoutTheServicesModulesKeepTheBareWindowSystem)
{
    HolvarInterfaceModule module(nullptr);
    ASSERT_NE(module.GetWindowSystem(), nullptr);
    // The module still has a window system, only not one of the element tree's type.
    EXPECT_EQ(dynamic_cast<UIWindowSystem*>(module.GetWindowSystem()), nullptr);
}

} // namespace windowsystemtest
