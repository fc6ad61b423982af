#pragma once

#include "element/IElement.h"

#include <cstdint>

// The game window's pointer buttons as the element tree takes them. The game
// window reports the buttons held now (kLeft, kRight); the tree's mouse bits
// say of each button whether it is down now and whether it was down at the
// last report, so every report is read against the one before it. Each
// window system the game window's pointer reaches keeps one of these, as
// each sees its own run of reports.
//
// Its owner's thread only; no lock.
class AppPointerButtons
{
public:
    static constexpr uint32_t kLeft = 1, kRight = 2;

    // The element tree's bits for this report; the buttons become the last report's.
    uint32_t Report(uint32_t buttons)
    {
        uint32_t flags = 0;
        if (buttons & kLeft)
            flags |= UIMouse::kLeftDown;
        if (m_held & kLeft)
            flags |= UIMouse::kLeftWasDown;
        if (buttons & kRight)
            flags |= UIMouse::kRightDown;
        if (m_held & kRight)
            flags |= UIMouse::kRightWasDown;
        m_held = buttons;
        return flags;
    }
    // The buttons of the last report (none before the first).
    uint32_t Held() const { return m_held; }

private:
    uint32_t m_held = 0;
};
