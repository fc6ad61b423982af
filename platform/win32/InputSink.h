#pragma once
// Where a display driver delivers hardware input. It keeps the asynchronous
// key state and cursor, picks the receiving thread and window as Windows does
// (capture, window under the cursor, focus of the foreground thread) and
// queues the input; the receiving thread turns it into window messages.

#include <cstdint>

#include "Win32.h"

namespace win32 {

enum class MouseButton
{
    Left,
    Right,
    Middle,
    X1,
    X2
};

class InputSink
{
public:
    // Screen coordinates; the cursor stays inside the screen and the clip rectangle.
    static void MoveMouse(int x, int y, uint32_t timeMs);
    static void SetMouseButton(MouseButton button, bool down, uint32_t timeMs);
    // delta in WHEEL_DELTA units (120 a notch); horizontal for the tilt wheel.
    static void TurnWheel(int delta, bool horizontal, uint32_t timeMs);
    // vk may name a side (VK_LSHIFT) or not (VK_SHIFT, taken as the left key).
    // textApart: the driver types the key's printable text itself (TypeChar),
    // so TranslateMessage makes no printable character of it.
    static void SetKey(BYTE vk, bool down, WORD scanCode, bool extended, uint32_t timeMs, bool textApart = false);
    // One UTF-16 unit of typed text, delivered as a VK_PACKET key press.
    static void TypeChar(char16_t unit, uint32_t timeMs);
};

} // namespace win32
