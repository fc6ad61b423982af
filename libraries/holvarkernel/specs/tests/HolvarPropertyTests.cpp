/*
 * Tests properties that expose a program's variable as named text: setting one parses the text
 * into the variable, and reading it formats the current value. Each kind of property is taken
 * through both directions, followed by the counted handles and the functions that search a list by
 * name. The bound properties work through the address or reference they are given, so each
 * variable is declared ahead of its property and outlives it.
 */
#include "properties/HolvarProperty.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string Text(const HolvarProperty& property)
{
    return GetPropertyText(&property).TextOrEmpty();
}

Zel::PString P(const char* text)
{
    return Zel::PString(text);
}

TEST(HolvarProperty, BoolPropertyReadsOnlyTrueTAndOne)
{
    uint8_t flag = 0;
    BoolProperty* property = new BoolProperty(P("on"), &flag);
    // Adopt takes over the reference that creation gave, so the handle frees the property and the
    // raw pointer is good only while the handle lives.
    const HolvarPropertyHandle handle = HolvarPropertyHandle::Adopt(property);
    for (const char* yes : {"TRUE", "T", "1", "true", "t"}) {
        flag = 0;
        property->SetValueFromText(P(yes));
        EXPECT_EQ(flag, 1) << yes;
        EXPECT_EQ(Text(*property), "true");
    }
    // The flag starts at 1 to show that unknown text writes false and doesn't leave the old value.
    // "truth" shows that the whole word is compared, not its first letter.
    for (const char* no : {"yes", "on", "", "2", "truth"}) {
        flag = 1;
        property->SetValueFromText(P(no));
        EXPECT_EQ(flag, 0) << no;
        EXPECT_EQ(Text(*property), "false");
    }
    EXPECT_EQ(property->GetTypeId(), 5);
}

TEST(HolvarProperty, FlagPropertySetsAndClearsOnlyItsBits)
{
    // The mask has two bits and only one of them is set, which reads as false: every bit of the
    // mask must be present. Bit 0x100 lies outside the mask and survives the clearing.
    uint32_t word = 0x4;
    FlagProperty property(P("flag"), &word, 0x6);
    EXPECT_EQ(Text(property), "false");
    property.SetValueFromText(P("true"));
    EXPECT_EQ(word, 0x6u);
    EXPECT_EQ(Text(property), "true");
    word |= 0x100;
    property.SetValueFromText(P("false"));
    EXPECT_EQ(word, 0x100u);
}

TEST(HolvarProperty, NumbersAndCodes)
{
    int32_t number = 5;
    IntProperty integer(P("n"), &number);
    // Parsing stops at the first character that isn't part of the number, and null text gives 0.
    integer.SetValueFromText(P("42abc"));
    EXPECT_EQ(number, 42);
    integer.SetValueFromText(Zel::PString());
    EXPECT_EQ(number, 0);
    number = -17;
    EXPECT_EQ(Text(integer), "-17");

    float real = 0;
    FloatProperty floating(P("f"), &real);
    floating.SetValueFromText(P("0.5m"));
    EXPECT_EQ(real, 0.5f);
    EXPECT_EQ(Text(floating), "0.5");
    real = 1e20f;
    EXPECT_EQ(Text(floating), "1e+20");

    uint32_t code = 0;
    TextIDProperty id(P("id"), &code);
    id.SetValueFromText(P("ab"));
    // The first character goes into the top byte, and a short code is filled up with spaces to
    // four characters. A fifth character is dropped.
    EXPECT_EQ(code, (uint32_t('a') << 24) | (uint32_t('b') << 16) | (uint32_t(' ') << 8) | uint32_t(' '));
    EXPECT_EQ(Text(id), "ab  ");
    id.SetValueFromText(P("WXYZ!"));
    EXPECT_EQ(Text(id), "WXYZ");

    Zel::PString name("before");
    PStringProperty text(P("s"), &name);
    text.SetValueFromText(P("after"));
    EXPECT_STREQ(name.Text(), "after");
    EXPECT_EQ(Text(text), "after");
}

TEST(HolvarProperty, AssetIdsParseLenientlyAndFallBackToNull)
{
    AssetIDProperty property(P(""), KUID(1, 2, 0));
    EXPECT_EQ(Text(property), "<kuid:1:2>");
    // Text that doesn't parse replaces the old KUID by the null one; the earlier value is not
    // kept.
    property.SetValueFromText(P("not a kuid"));
    EXPECT_TRUE(property.GetKUID().IsNull());
    EXPECT_EQ(Text(property), "<NULL>");
    property.SetValueFromText(P("<kuid2:5:6:7>"));
    EXPECT_EQ(property.GetKUID(), KUID(5, 6, 7));
}

TEST(HolvarProperty, AccessorsCallTheirOwner)
{
    std::string stored = "start";
    // The reader fills in the pair's value, while the writer receives both name and value, so one
    // function could serve several properties.
    AccessorProperty* property = new AccessorProperty(
        P("via"), [&stored](HolvarPropertyText& pair) { pair.value = Zel::PString(stored.c_str()); },
        [&stored](HolvarPropertyText& pair) { stored = std::string(pair.name.Text()) + "=" + pair.value.Text(); });
    const HolvarPropertyHandle handle = HolvarPropertyHandle::Adopt(property);
    EXPECT_EQ(Text(*property), "start");
    property->SetValueFromText(P("x"));
    EXPECT_EQ(stored, "via=x");
    EXPECT_EQ(property->GetTypeId(), 0);
}

TEST(HolvarProperty, HandlesCountCopiesAndPlainPropertiesGiveEmptyCopies)
{
    int32_t value = 0;
    HolvarPropertyHandle first = HolvarPropertyHandle::Adopt(new IntProperty(P("n"), &value));
    auto* counted = static_cast<HolvarPropertyRefCounted*>(first.Get());
    {
        HolvarPropertyHandle copy(first);
        EXPECT_EQ(copy.Get(), first.Get());
        EXPECT_EQ(counted->GetReferenceCount(), 2);
        HolvarPropertyHandle assigned;
        assigned = copy;
        // The original, the copy and the assigned handle make three; the end of the block releases
        // two of them.
        EXPECT_EQ(counted->GetReferenceCount(), 3);
    }
    EXPECT_EQ(counted->GetReferenceCount(), 1);

    HolvarProperty plain(P("plain"), 4);
    // This property is on the stack and carries no count, so the handle must not delete it, and a
    // copy, which couldn't share it, comes out empty.
    HolvarPropertyHandle plainHandle = HolvarPropertyHandle::Adopt(&plain);
    HolvarPropertyHandle plainCopy(plainHandle);
    EXPECT_FALSE(plainCopy);
    EXPECT_EQ(Text(plain), "");
    EXPECT_TRUE(GetPropertyText(nullptr).IsNull());
}

TEST(HolvarProperty, ListsFindSetAndNotifyByExactName)
{
    int32_t a = 1;
    int32_t b = 2;
    int32_t c = 3;
    HolvarPropertyList list;
    list.push_back(HolvarPropertyHandle::Adopt(new IntProperty(P("x"), &a)));
    list.push_back(HolvarPropertyHandle::Adopt(new IntProperty(P("X"), &b)));
    list.push_back(HolvarPropertyHandle::Adopt(new IntProperty(P("x"), &c)));
    EXPECT_STREQ(GetPropertyValue(list, P("x")).Text(), "1");
    EXPECT_STREQ(GetPropertyValue(list, P("X")).Text(), "2");
    EXPECT_STREQ(GetPropertyValue(list, P("none")).TextOrEmpty(), "");
    // Reading returns the first match, but setting writes to every property of that exact name:
    // both "x" entries become 9, and "X" keeps its 2.
    SetPropertyValue(list, P("x"), P("9"));
    EXPECT_EQ(a, 9);
    EXPECT_EQ(b, 2);
    EXPECT_EQ(c, 9);
    NotifyProperties(list, P("x"), nullptr); // the hook is empty in this family
}

} // namespace
