/*
 * Turns a test's calls into input as a display would deliver it, stamping mouse and key events
 * with the layer's clock and passing them to InputSink; file drops go to FileDrop. The screen is a
 * pair of atomic sizes with its origin at (0, 0).
 */
#include "HeadlessDriver.h"

#include "Win32Clock.h"
#include "clipboard/FileDrop.h"

namespace win32 {

namespace {

uint32_t Time()
{
    // Cut to 32 bits, so the milliseconds wrap after about 49.7 days.
    return static_cast<uint32_t>(Clock::Now());
}

} // namespace

HeadlessDriver::HeadlessDriver(int width, int height) : width_(width), height_(height) {}

RECT HeadlessDriver::GetScreenRect() const
{
    return RECT{0, 0, width_.load(), height_.load()};
}

void HeadlessDriver::SetScreenSize(int width, int height)
{
    // Sizes of 0 or less become 1, so the rectangle is not empty.
    width_ = width > 0 ? width : 1;
    height_ = height > 0 ? height : 1;
}

HeadlessDriver* HeadlessDriver::Current()
{
    // With no driver installed, the call itself makes a headless one, so the result is not null
    // then.
    return dynamic_cast<HeadlessDriver*>(&DisplayDriver::Current());
}

void HeadlessDriver::MoveMouse(int x, int y)
{
    InputSink::MoveMouse(x, y, Time());
}

void HeadlessDriver::PressButton(MouseButton button)
{
    InputSink::SetMouseButton(button, true, Time());
}

void HeadlessDriver::ReleaseButton(MouseButton button)
{
    InputSink::SetMouseButton(button, false, Time());
}

void HeadlessDriver::Click(int x, int y, MouseButton button)
{
    // First, because the press goes to the window under the cursor.
    MoveMouse(x, y);
    PressButton(button);
    ReleaseButton(button);
}

void HeadlessDriver::Wheel(int delta, bool horizontal)
{
    InputSink::TurnWheel(delta, horizontal, Time());
}

void HeadlessDriver::PressKey(BYTE vk)
{
    InputSink::SetKey(vk, true, 0, false, Time());
}

void HeadlessDriver::ReleaseKey(BYTE vk)
{
    InputSink::SetKey(vk, false, 0, false, Time());
}

void HeadlessDriver::TypeKey(BYTE vk)
{
    PressKey(vk);
    ReleaseKey(vk);
}

void HeadlessDriver::TypeText(std::u16string_view text)
{
    // A character outside the basic plane arrives as two units, one per surrogate.
    for (char16_t unit : text)
        InputSink::TypeChar(unit, Time());
}

} // namespace win32

namespace win32 {

DWORD HeadlessDriver::DropFiles(int x, int y, const std::vector<std::string>& paths)
{
    return FileDrop::Deliver(POINT{x, y}, paths);
}

} // namespace win32
