#include "keyinput/IKeyInput.h"
#include "keymap/KeyboardMap.h"

#include "element/UIWindowSystem.h"
#include "properties/HolvarProperty.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace keyinputtests {

using Keys = KeyboardMap::KeyCombination;

Keys Combination(int32_t key, bool ctrl = false, bool alt = false, bool shift = false)
{
    Keys keys;
    keys.key = key;
    keys.ctrl = ctrl;
    keys.alt = alt;
    keys.shift = shift;
    return keys;
}

TEST(KeyboardMapText, ContextListsAndKeyTexts)
{
    EXPECT_EQ(KeyboardMap::ParseContextList("driver;driver-cab;nonsense"), 0x600u);
    EXPECT_EQ(KeyboardMap::ParseContextList("menu;railyard"), 0x2001u);
    EXPECT_EQ(KeyboardMap::ContextListText(0x600), "driver;driver-cab;");
    EXPECT_EQ(KeyboardMap::ContextListText(0), "");

    struct Case
    {
        const char* text;
        Keys keys;
    };
    const Case cases[] = {
        {"ctrl a", Combination('A', true)},
        {"Control Shift F12", Combination(123, true, false, true)},
        {"alt page up", Combination(33, false, true)},
        {"page down", Combination(34)},
        {"/", Combination(191)},
        {"num 7", Combination(103)},
        {"none", Keys{}},
        {"null", Keys{}},
        {"ctrl wibble", Keys{}},
        {"page", Keys{}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(KeyboardMap::ParseKeyText(c.text), c.keys) << c.text;

    EXPECT_EQ(KeyboardMap::KeyText(Combination('A', true, true, true)), "alt ctrl shift A");
    // A modifier key alone carries no prefix of its own.
    EXPECT_EQ(KeyboardMap::KeyText(Combination(17, true)).rfind("ctrl ", 0), std::string::npos);
    EXPECT_EQ(KeyboardMap::KeyName(115), "F4");
    EXPECT_EQ(KeyboardMap::KeyName('7'), "7");
    EXPECT_EQ(KeyboardMap::KeyName(188), ",");
}

UIKeyEvent Press(int32_t code, bool ctrl = false)
{
    UIKeyEvent key;
    key.keyCode = code;
    key.ctrl = ctrl;
    return key;
}

// A parent that keeps its fields' events.
class Page : public IElement
{
public:
    void OnChildEvent(IElement*, int32_t code) override { codes.push_back(code); }
    std::vector<int32_t> codes;
};

TEST(IKeyInput, SharedCombinationsInOverlappingContextsAreMarked)
{
    IKeyInput horn("horn", "driver");
    IKeyInput bell("bell", "driver;driver-cab");
    IKeyInput menu("open-menu", "menu");
    horn.SetKeysFromText("ctrl h");
    bell.SetKeysFromText("ctrl h");
    menu.SetKeysFromText("ctrl h");
    EXPECT_TRUE(horn.HasConflict());
    EXPECT_TRUE(bell.HasConflict());
    EXPECT_FALSE(menu.HasConflict()); // no context in common
    bell.SetKeysFromText("b");
    EXPECT_FALSE(horn.HasConflict());
    EXPECT_FALSE(bell.HasConflict());

    // Three on one combination: rebinding one leaves the other two marked.
    IKeyInput whistle("whistle", "driver");
    bell.SetKeysFromText("ctrl h");
    whistle.SetKeysFromText("ctrl h");
    EXPECT_TRUE(horn.HasConflict() && bell.HasConflict() && whistle.HasConflict());
    whistle.SetKeysFromText("w");
    EXPECT_FALSE(whistle.HasConflict());
    EXPECT_TRUE(horn.HasConflict());
    EXPECT_TRUE(bell.HasConflict());

    // A second field of a registered command edits but is never marked.
    IKeyInput again("horn", "driver");
    EXPECT_FALSE(again.IsRegistered());
    again.SetKeysFromText("ctrl h");
    EXPECT_FALSE(again.HasConflict());
    // Fields without a key never conflict.
    horn.SetKeysFromText("none");
    bell.SetKeysFromText("none");
    EXPECT_FALSE(horn.HasConflict());
    EXPECT_FALSE(bell.HasConflict());
}

// "keybind" and "context" read and write the field; a new context moves the marks.
TEST(IKeyInput, KeybindAndContextAreProperties)
{
    IKeyInput horn("horn", "driver");
    IKeyInput menu("open-menu", "menu");
    menu.SetKeysFromText("ctrl h");
    HolvarPropertyList list;
    horn.ListProperties(list);
    ASSERT_EQ(list.size(), 12u);
    EXPECT_STREQ(list[0]->GetName().TextOrEmpty(), "left");
    EXPECT_STREQ(list[10]->GetName().TextOrEmpty(), "keybind");
    EXPECT_STREQ(list[11]->GetName().TextOrEmpty(), "context");
    SetPropertyValue(list, Zel::PString("keybind"), Zel::PString("ctrl h"));
    EXPECT_EQ(horn.GetKeys(), Combination('H', true));
    EXPECT_STREQ(GetPropertyValue(list, Zel::PString("keybind")).TextOrEmpty(), "ctrl H");
    EXPECT_STREQ(GetPropertyValue(list, Zel::PString("context")).TextOrEmpty(), "driver;");
    EXPECT_FALSE(horn.HasConflict());
    SetPropertyValue(list, Zel::PString("context"), Zel::PString("driver;menu"));
    EXPECT_EQ(horn.GetContexts(), KeyboardMap::ParseContextList("driver;menu"));
    EXPECT_TRUE(horn.HasConflict());
    EXPECT_TRUE(menu.HasConflict());
    SetPropertyValue(list, Zel::PString("context"), Zel::PString("driver"));
    EXPECT_FALSE(horn.HasConflict());
    EXPECT_FALSE(menu.HasConflict());
}

TEST(IKeyInput, CapturesTheNextKeyWhileFocused)
{
    UIWindowSystem system;
    Page page;
    IElement::AttachChild(&system, &page);
    auto field = std::make_unique<IKeyInput>("horn", "driver");
    IElement::AttachChild(&page, field.get());
    field->TakeFocus();
    EXPECT_TRUE(field->IsCapturing());

    EXPECT_TRUE(field->OnKey(Press('A', true)));
    EXPECT_EQ(field->GetKeys(), Combination('A', true));
    EXPECT_EQ(page.codes, (std::vector<int32_t>{IKeyInput::kValueChanged}));
    // The control key alone is stored as itself.
    field->OnKey(Press(17, true));
    EXPECT_EQ(field->GetKeys().key, 17);
    // Releases change nothing.
    UIKeyEvent release = Press('B');
    release.down = false;
    field->OnKey(release);
    EXPECT_EQ(field->GetKeys().key, 17);
    // Enter ends the capture as it is; Esc clears the keys and tells the page.
    page.codes.clear();
    field->OnKey(Press(13));
    EXPECT_FALSE(field->IsCapturing());
    EXPECT_TRUE(page.codes.empty());
    field->TakeFocus();
    field->OnKey(Press(27));
    EXPECT_FALSE(field->IsCapturing());
    EXPECT_EQ(field->GetKeys(), Keys{});
    EXPECT_EQ(page.codes, (std::vector<int32_t>{IKeyInput::kValueChanged}));
    EXPECT_EQ(field->GetDisplayText(), KeyboardMap::KeyName(-1));

    // A disabled field does not capture.
    field->SetDisabled(true);
    field->TakeFocus();
    EXPECT_FALSE(field->IsCapturing());
    field.reset();
    page.DetachFromParent();
}

} // namespace keyinputtests
