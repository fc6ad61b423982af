#pragma once

#include <cstdint>

#include "tasks/CXMessage.h"
#include "tree/CageGeometry.h"

// "action-event": the input record an owner-drawn control raises on itself
// for every key, button and wheel input.
struct UIActionEvent : public CXMessage
{
    enum Kind : int32_t
    {
        kRelativeMotion = 1,
        kWheel = 2,
        kButtonPressed = 3,
        kButtonReleased = 4,
        kKeyPressed = 5,
        kKeyReleased = 6,
    };
    // Modifier bits.
    static constexpr int32_t kShift = 2;
    static constexpr int32_t kAlt = 8;
    static constexpr int32_t kControl = 16;

    explicit UIActionEvent(CXMessageTarget* source) : CXMessage("action-event", source) {}

    int32_t kind = 0;
    CagePoint motion;
    double wheel = 0.0;
    double time = 0.0;
    // Buttons 0 left and 1 right; the wheel's axis, 1 vertical and 0 horizontal; a key's virtual-key code.
    int32_t code = 0;
    int32_t modifiers = 0;
    CagePoint position;
};
