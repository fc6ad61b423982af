/*
 * Runs DisplayList against invented monitors, so the results do not depend on the machine. The
 * fake source answers the same two questions as the Windows enumeration calls, by index until it
 * returns false, and the fixture installs it before each test and removes it afterwards. The tests
 * then compare the sorted displays and the filtered modes with the raw data, and change that data
 * to see what a refresh picks up.
 */
#include "settings/DisplayList.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

// The current mode is held apart from the mode list because it is asked for with a special index
// and need not appear in the list.
struct DisplayListFakeDisplay
{
    std::u16string name;
    std::u16string adapter;
    DWORD flags;
    // width, height, bits, rate
    std::vector<std::vector<int>> modes;
    std::vector<int> current;
};

class DisplayListFakeSource final : public DisplayList::Source
{
public:
    bool EnumDevice(uint32_t index, DISPLAY_DEVICEW& device) override
    {
        if (index >= displays.size())
            return false;
        const DisplayListFakeDisplay& d = displays[index];
        // Only the characters are copied, without a terminator, so the caller has to pass a
        // zero-filled structure.
        std::copy(d.name.begin(), d.name.end(), device.DeviceName);
        std::copy(d.adapter.begin(), d.adapter.end(), device.DeviceString);
        device.StateFlags = d.flags;
        return true;
    }
    bool EnumMode(const char16_t* deviceName, uint32_t index, DEVMODEW& mode) override
    {
        for (const DisplayListFakeDisplay& d : displays) {
            if (d.name != deviceName)
                continue;
            const std::vector<int>* m = nullptr;
            // ENUM_CURRENT_SETTINGS is the largest DWORD, not a position, so it is tested before
            // the range check.
            if (index == ENUM_CURRENT_SETTINGS)
                m = &d.current;
            else if (index < d.modes.size())
                m = &d.modes[index];
            if (!m)
                return false;
            mode.dmPelsWidth = static_cast<DWORD>((*m)[0]);
            mode.dmPelsHeight = static_cast<DWORD>((*m)[1]);
            mode.dmBitsPerPel = static_cast<DWORD>((*m)[2]);
            mode.dmDisplayFrequency = static_cast<DWORD>((*m)[3]);
            return true;
        }
        return false;
    }
    std::vector<DisplayListFakeDisplay> displays;
};

class DisplayListTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The primary display stands last and a detached one in the middle, so source order and
        // list order differ. Of the primary's modes, 800 x 600, 1000 x 800 and 1280 x 700 fall
        // short of 1024 x 768 in width or height, and others repeat a size and rate at another
        // colour depth.
        source.displays = {
            {u"\\\\.\\DISPLAY2", u"Side Adapter", DISPLAY_DEVICE_ATTACHED_TO_DESKTOP, {{1280, 1024, 32, 60}}, {1280, 1024, 32, 60}},
            {u"\\\\.\\DISPLAY3", u"Detached", 0, {}, {800, 600, 32, 60}},
            {u"\\\\.\\DISPLAY1",
             u"Main Adapter",
             DISPLAY_DEVICE_ATTACHED_TO_DESKTOP | DISPLAY_DEVICE_PRIMARY_DEVICE,
             {{800, 600, 32, 60},
              {1024, 768, 8, 60},
              {1024, 768, 16, 60},
              {1920, 1080, 32, 60},
              {1920, 1080, 16, 60},
              {1920, 1080, 32, 75},
              {1000, 800, 32, 60},
              {1280, 700, 32, 60}},
             {1920, 1080, 32, 60}},
        };
        DisplayList::InstallSource(&source);
    }
    // DisplayList holds a pointer to a member of the fixture, so it must let go before the fixture
    // is destroyed.
    void TearDown() override { DisplayList::InstallSource(nullptr); }

    static std::vector<std::vector<int32_t>> Modes()
    {
        std::vector<std::vector<int32_t>> out;
        for (int32_t i = 0; i < DisplayList::GetModeCount(); ++i) {
            DisplayList::Mode m;
            EXPECT_TRUE(DisplayList::GetMode(i, m));
            out.push_back({m.width, m.height, m.refreshRate, m.stretched});
        }
        return out;
    }
    DisplayListFakeSource source;
};

TEST_F(DisplayListTest, ThePrimaryDisplayComesFirstAndDetachedOnesAreLeftOut)
{
    ASSERT_EQ(DisplayList::GetDisplayCount(), 2);
    DisplayList::Display d;
    ASSERT_TRUE(DisplayList::GetDisplay(0, d));
    EXPECT_STREQ(d.description.Text(), "Main Adapter \\\\.\\DISPLAY1");
    EXPECT_EQ(std::u16string(d.deviceName), u"\\\\.\\DISPLAY1");
    ASSERT_TRUE(DisplayList::GetDisplay(1, d));
    EXPECT_STREQ(d.description.Text(), "Side Adapter \\\\.\\DISPLAY2");
    EXPECT_FALSE(DisplayList::GetDisplay(2, d));
    EXPECT_FALSE(DisplayList::GetDisplay(-1, d));
}

TEST_F(DisplayListTest, TheModeListStartsWithTheCurrentModeAndKeepsLargeEnoughNewModes)
{
    EXPECT_EQ(DisplayList::GetSelectedDisplay(), 0);
    // The current mode leads although it is fourth in the source, and is not repeated. 1920 x 1080
    // stays a second time because its rate of 75 differs.
    const std::vector<std::vector<int32_t>> expected = {
        {1920, 1080, 60, 0}, {1024, 768, 60, 0}, {1920, 1080, 75, 0}};
    EXPECT_EQ(Modes(), expected);
    DisplayList::Mode m;
    EXPECT_FALSE(DisplayList::GetMode(3, m));

    ASSERT_TRUE(DisplayList::SelectDisplay(1));
    EXPECT_EQ(Modes(), (std::vector<std::vector<int32_t>>{{1280, 1024, 60, 0}}));
    // A failed selection leaves the earlier one in force.
    EXPECT_FALSE(DisplayList::SelectDisplay(2));
    EXPECT_EQ(DisplayList::GetSelectedDisplay(), 1);

    // A refresh keeps a selection that still names a display.
    source.displays[0].current = {1280, 1024, 32, 75};
    DisplayList::Refresh();
    EXPECT_EQ(DisplayList::GetSelectedDisplay(), 1);
    EXPECT_EQ(Modes(), (std::vector<std::vector<int32_t>>{{1280, 1024, 75, 0}, {1280, 1024, 60, 0}}));
}

} // namespace
