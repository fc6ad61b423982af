/*
 * Writes and reads UI elements through their property lists, as text addressed by name, and checks
 * the result against the element's own members. Each test asks a live element to fill a list, then
 * works through the two helpers that look a property up by name. The entries stay tied to the
 * element: a write changes it at once, and a later read shows its current state. Two tests also
 * install process-wide settings, an image resolver and a date format, and put them back to null at
 * their end.
 */
#include "controls/IDatePicker.h"
#include "controls/IDial.h"
#include "controls/IEditBox.h"
#include "controls/IProgress.h"
#include "controls/IRadio.h"
#include "element/IElement.h"
#include "properties/HolvarProperty.h"
#include "ui/TextureGroup.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace elementpropertiestests {

// Keeps the list's order and any duplicates, so comparing the result checks order and count as
// well as spelling.
std::vector<std::string> Names(const HolvarPropertyList& list)
{
    std::vector<std::string> names;
    for (const HolvarPropertyHandle& p : list)
        names.emplace_back(p->GetName().TextOrEmpty());
    return names;
}

// Null text and empty text both come back as "", so an expectation of "" does not tell them apart.
std::string Get(const HolvarPropertyList& list, const char* name)
{
    return GetPropertyValue(list, Zel::PString(name)).TextOrEmpty();
}

void Set(const HolvarPropertyList& list, const char* name, const char* text)
{
    SetPropertyValue(list, Zel::PString(name), Zel::PString(text));
}

// Order matters: whole lists are compared with this one, and the first test picks entries 4, 5 and
// 6 by index. The spellings are the lookup keys and have to match exactly.
const std::vector<std::string> kBase = {
    "left",   "top", "right", "bottom", "text-id", "tooltip", "enabled", "can-click-through", "can-recieve-focus",
    "visible"};

// Works on a copy, so the shared base list stays unchanged. The extra names go at the end, which
// makes the tests demand that a control adds its own properties after the base ones.
std::vector<std::string> BasePlus(std::initializer_list<const char*> more)
{
    std::vector<std::string> names = kBase;
    names.insert(names.end(), more.begin(), more.end());
    return names;
}

TEST(ElementProperties, TheBaseListReadsAndWritesTheElement)
{
    IElement element;
    element.left = 10;
    element.top = 20;
    // A half is exact in binary floating point, so the text read back can be compared as "110.5"
    // with no rounding.
    element.right = 110.5f;
    element.bottom = 40;
    element.SetIdFromText("OKAY");
    element.SetToolTip(Zel::PString("Press me"));
    HolvarPropertyList list;
    element.ListProperties(list);
    EXPECT_EQ(Names(list), kBase);
    EXPECT_EQ(list[4]->GetTypeId(), HolvarProperty::kTypeTextID);
    EXPECT_EQ(list[5]->GetTypeId(), HolvarProperty::kTypePString);
    EXPECT_EQ(list[6]->GetTypeId(), HolvarProperty::kTypeBool);
    EXPECT_EQ(Get(list, "right"), "110.5");
    EXPECT_EQ(Get(list, "text-id"), "OKAY");
    EXPECT_EQ(Get(list, "tooltip"), "Press me");
    EXPECT_EQ(Get(list, "enabled"), "true");
    EXPECT_EQ(Get(list, "can-recieve-focus"), "false");
    EXPECT_EQ(Get(list, "visible"), "true");

    Set(list, "left", "12");
    Set(list, "text-id", "NEXT");
    Set(list, "tooltip", "Go on");
    // The three flag writes use different spellings: "0" gives false, while "T" and "1" give true.
    Set(list, "enabled", "0");
    Set(list, "can-click-through", "T");
    Set(list, "can-recieve-focus", "1");
    EXPECT_EQ(element.left, 12.0f);
    // A second element given the same text supplies the expected id, so the test does not depend
    // on how text becomes an id.
    IElement probe;
    probe.SetIdFromText("NEXT");
    EXPECT_EQ(element.GetId(), probe.GetId());
    EXPECT_STREQ(element.GetToolTip().TextOrEmpty(), "Go on");
    EXPECT_FALSE(element.IsEnabled());
    EXPECT_TRUE(element.IsClickThrough());
    EXPECT_EQ(Get(list, "can-recieve-focus"), "true");
    // "visible" takes only the exact text "true".
    Set(list, "visible", "1");
    // The same "1" that switched can-recieve-focus on above hides the element here.
    EXPECT_FALSE(element.IsVisible());
    Set(list, "visible", "true");
    EXPECT_TRUE(element.IsVisible());
}

TEST(ElementProperties, FlagPropertiesEditBitsOfTheFlagsWord)
{
    IElement element;
    HolvarPropertyList list;
    // The last argument is a mask, not a bit position: writing "true" makes the flags word 4,
    // where position 4 would have made it 16.
    element.AddFlagProperty(list, "value", 4);
    EXPECT_EQ(Get(list, "value"), "false");
    Set(list, "value", "true");
    EXPECT_EQ(element.GetFlags(), 4u);
    Set(list, "value", "no");
    EXPECT_EQ(element.GetFlags(), 0u);
}

TEST(ElementProperties, ControlsAddTheirValues)
{
    IRadio radio;
    HolvarPropertyList radioList;
    radio.ListProperties(radioList);
    EXPECT_EQ(Names(radioList), BasePlus({"value"}));
    Set(radioList, "value", "true");
    EXPECT_TRUE(radio.IsChecked());

    IProgress progress;
    progress.progress = 0.25f;
    HolvarPropertyList progressList;
    progress.ListProperties(progressList);
    EXPECT_EQ(Names(progressList), BasePlus({"progress"}));
    EXPECT_EQ(Get(progressList, "progress"), "0.25");

    // A dial lists "value" only with a bound variable, of that variable's kind.
    IDial dial;
    HolvarPropertyList unbound;
    dial.ListProperties(unbound);
    EXPECT_EQ(Names(unbound), kBase);
    int32_t notches = 3;
    // The dial keeps the address, and the write of "7" below lands in this variable. The list is
    // filled again after binding because the set of properties depends on it.
    dial.BindIntVariable(&notches);
    HolvarPropertyList bound;
    dial.ListProperties(bound);
    EXPECT_EQ(Names(bound), BasePlus({"value"}));
    EXPECT_EQ(bound.back()->GetTypeId(), HolvarProperty::kTypeInt);
    Set(bound, "value", "7");
    EXPECT_EQ(notches, 7);
}

TEST(ElementProperties, EditBoxTextStaysWithinItsLimitAndPasswordsNeverLeave)
{
    IEditBox box;
    box.maxChars = 4;
    HolvarPropertyList list;
    box.ListProperties(list);
    EXPECT_EQ(Names(list), BasePlus({"read-only", "multi-line", "draw-background", "max-chars", "text", "texture"}));
    Set(list, "read-only", "true");
    EXPECT_TRUE(box.readOnly);
    Set(list, "draw-background", "false");
    // The property is a bool in text but a float in the box: false is stored as 0 and true as 1.
    EXPECT_EQ(box.background, 0.0f);
    EXPECT_EQ(Get(list, "draw-background"), "false");
    Set(list, "draw-background", "t");
    EXPECT_EQ(box.background, 1.0f);
    EXPECT_EQ(Get(list, "max-chars"), "4");
    // Cut at maxChars bytes, never inside a character: "abc" and a two-byte e-acute.
    Set(list, "text", "abc\xC3\xA9z");
    // The limit of 4 would end after the first byte of the two-byte character, so the cut moves
    // back to 3 bytes. The "z" behind it is not pulled in to use the spare byte.
    EXPECT_EQ(box.GetText(), "abc");
    // A limit of -1 means no limit, so all six bytes of the same text are kept this time.
    Set(list, "max-chars", "-1");
    Set(list, "text", "abc\xC3\xA9z");
    EXPECT_EQ(Get(list, "text"), "abc\xC3\xA9z");

    // Set after the list was filled, yet the existing text entry obeys it: reads give an empty
    // text and the write below is ignored, leaving the earlier text in the box.
    box.password = true;
    EXPECT_EQ(Get(list, "text"), "");
    Set(list, "text", "leaked");
    EXPECT_EQ(box.GetText(), "abc\xC3\xA9z");
}

// <kuid:71:1> has two images; other assets none.
void ResolveTwoImages(IElement& element, const KUID& kuid)
{
    if (kuid == KUID(71, 1, 0))
        for (int32_t i = 0; i < 2; ++i)
            element.GetSkin().SetEntryFromFile(i, nullptr, CXString(i ? "b.tga" : "a.tga"));
}

TEST(ElementProperties, EditBoxTextureTakesTheAssetsImagesOrBecomesNull)
{
    // The resolver is shared by all elements, so it is taken out again at the end. The inner block
    // destroys the box before that happens.
    IElement::SetAssetImageResolver(&ResolveTwoImages);
    {
        IEditBox box;
        HolvarPropertyList list;
        box.ListProperties(list);
        Set(list, "texture", "<kuid:71:1>");
        EXPECT_EQ(box.GetCustomTextureKUID(), KUID(71, 1, 0));
        EXPECT_EQ(box.GetCustomTexture().GetEntryCount(), 2u);
        EXPECT_EQ(Get(list, "texture"), std::string(KUID(71, 1, 0).ToString().TextOrEmpty()));
        // A well-formed id for which the resolver adds no images. The box drops the two images it
        // had and its id becomes null, rather than keeping the earlier texture.
        Set(list, "texture", "<kuid:72:1>");
        EXPECT_TRUE(box.GetCustomTextureKUID().IsNull());
        EXPECT_EQ(box.GetCustomTexture().GetEntryCount(), 0u);
        Set(list, "texture", "not a kuid");
        EXPECT_TRUE(box.GetCustomTextureKUID().IsNull());
    }
    IElement::SetAssetImageResolver(nullptr);
}

TEST(ElementProperties, SetTextCutsAtAWholeCharacter)
{
    IEditBox box;
    box.maxChars = 2;
    box.SetText("a\xE2\x82\xAC", false); // "a" and the three-byte euro sign
    // The euro sign would need 4 bytes in all and the limit is 2, so the text falls back to 1
    // byte. A direct SetText call thus obeys the same rule as the "text" property.
    EXPECT_EQ(box.GetText(), "a");
}

TEST(ElementProperties, DatePickerFieldsRollTheDateOverAndRewriteTheText)
{
    // The expected texts below depend on this process-wide format, which is reset after the picker
    // is gone. The steps also build on each other, each starting from the date the last one left.
    TTimeDate::SetDateFormat("d/M/yyyy", "/");
    {
        IDatePicker picker(nullptr, nullptr);
        picker.SetDate(2024, 4, 30);
        HolvarPropertyList list;
        picker.ListProperties(list);
        // The element's base list, not the edit box's own properties.
        EXPECT_EQ(Names(list), BasePlus({"day", "month", "year"}));
        EXPECT_EQ(Get(list, "day"), "30");
        EXPECT_EQ(picker.GetText(), "30/4/2024"); // reading wrote the date into the text
        // April has 30 days, so day 31 becomes 1 May and the month changes along with the day.
        Set(list, "day", "31");
        EXPECT_EQ(picker.Day(), 1u);
        EXPECT_EQ(picker.Month(), 5u);
        EXPECT_EQ(picker.Weekday(), 3u); // 1 May 2024 is a Wednesday
        EXPECT_EQ(picker.GetText(), "1/5/2024");
        // The leading number only, cut to the field's width.
        Set(list, "month", "2nd");
        EXPECT_EQ(picker.GetText(), "1/2/2024");
        // Text without a leading number counts as 0.
        Set(list, "month", "x");
        EXPECT_EQ(picker.Month(), 12u); // month 0 rolls back into December of the year before
        EXPECT_EQ(picker.Year(), 2023u);
        Set(list, "year", "2025");
        EXPECT_EQ(Get(list, "year"), "2025");
        EXPECT_EQ(picker.GetText(), "1/12/2025");
        // A year the date arithmetic cannot carry is kept, not turned into 1970.
        Set(list, "year", "1500");
        EXPECT_EQ(picker.Year(), 1500u);
    }
    TTimeDate::SetDateFormat(nullptr, nullptr);
}

} // namespace elementpropertiestests
