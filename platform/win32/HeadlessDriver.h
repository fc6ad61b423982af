#pragma once
// The display driver without a display: windows live in memory, the screen
// is a size, and tests inject input that arrives as the messages Windows sends.

#include <atomic>
#include <string>
#include <string_view>
#include <vector>

#include "DisplayDriver.h"
#include "InputSink.h"

namespace win32 {

class HeadlessDriver : public DisplayDriver
{
public:
    explicit HeadlessDriver(int width = 1920, int height = 1080);
    const char* GetName() const override { return "headless"; }
    RECT GetScreenRect() const override;
    void SetScreenSize(int width, int height);

    // The installed driver when it is the headless one, else null.
    static HeadlessDriver* Current();

    // Input at the layer's clock time; positions in screen coordinates.
    void MoveMouse(int x, int y);
    void PressButton(MouseButton button = MouseButton::Left);
    void ReleaseButton(MouseButton button = MouseButton::Left);
    // Moves the cursor to (x, y), then presses and releases the button.
    void Click(int x, int y, MouseButton button = MouseButton::Left);
    void Wheel(int delta, bool horizontal = false);
    void PressKey(BYTE vk);
    void ReleaseKey(BYTE vk);
    // Press and release.
    void TypeKey(BYTE vk);
    // Each UTF-16 unit as typed text.
    void TypeText(std::u16string_view text);
    // Files (absolute UTF-8 paths) dropped at a screen point; the effect the target chose.
    DWORD DropFiles(int x, int y, const std::vector<std::string>& paths);

private:
    std::atomic<int> width_;
    std::atomic<int> height_;
};

} // namespace win32
