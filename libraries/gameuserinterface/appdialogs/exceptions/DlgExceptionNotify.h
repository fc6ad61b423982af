#pragma once

#include "dialog/DialogRect.h"

#include "kuid/KUID.h"

#include <cstdint>
#include <functional>
#include <string>

class IRadio;

// The script-exception notice: a small frameless window holding one button,
// "EXCP" (0, 0)-(32, 32), that shows the notice icon and tells its tooltip,
// taps rather than stays checked, and flashes once a second while a flash
// time is set. It never takes the keyboard focus and Escape leaves it be:
// it lives as long as the interface that made it, which shows, hides and
// places it. Every event of its button goes unchanged to that owner (by the
// source's four-character id); the owner opens the exception dialog on a
// click. Closing it clears the owner's pointer to it (DialogRect).
//
// Threads: the world-state thread, like every in-game dialog.
class DlgExceptionNotify : public DialogRect
{
public:
    using Owner = std::function<void(const std::string& id, int32_t code)>;
    static constexpr const char* kLayerName = "DlgExceptionNotify";
    static constexpr const char* kButtonId = "EXCP";
    static constexpr KUID kIcon = KUID(-1, 6410, 127);
    static constexpr const char* kToolTip = "$drvr_exception_notify_tt";
    static constexpr float kSide = 32.0f;
    static constexpr float kFlashPeriod = 1.0f;

    DlgExceptionNotify(UIWindowSystem* system, Owner owner, DialogRect** ownerSlot);

    // At (x, y), sized by the request (right, bottom) clamped to the
    // window's own limits: 32 by 32 wherever the owner asks.
    void Place(float x, float y, float requestWidth, float requestHeight);
    // The button flashes until the interface clock reaches the time.
    void FlashUntil(double until);
    IRadio* GetButton() const { return m_button; }

    void OnChildEvent(IElement* source, int32_t code) override;
    bool OnKey(const UIKeyEvent& key) override;
    // Closed, it tells its owner nothing more (the owner may go first).
    void Close() override;

private:
    Owner m_owner;
    IRadio* m_button = nullptr; // the layer's child
};
