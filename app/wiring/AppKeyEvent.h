#pragma once

#include "element/IElement.h"
#include "keymap/KeyboardMap.h"

#include <cstdint>

// A key the game window reports (a virtual key code, pressed or released,
// with KeyboardMap's modifier bits) as the element tree takes it.
inline UIKeyEvent AppKeyEvent(int32_t key, bool down, uint32_t modifiers)
{
    UIKeyEvent event;
    event.keyCode = key;
    event.down = down;
    event.ctrl = (modifiers & KeyboardMap::kControl) != 0;
    event.alt = (modifiers & KeyboardMap::kAlt) != 0;
    event.shift = (modifiers & KeyboardMap::kShift) != 0;
    return event;
}
