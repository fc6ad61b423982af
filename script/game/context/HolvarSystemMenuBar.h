#pragma once

#include "kuid/KUID.h"

#include <string>

class NuMessageRecipient;
class TagContainer;

// The in-game menu bar as script libraries use it: one system-menu button
// per library (its icon, text and tooltip; a click arrives at the library as
// a bus message of the button's message name), the bar slid open for a
// while, and contextual menus opened below a button. The game window
// installs it on its world's thread while its menu bar lives; scripts on
// other threads (preview and thumbnail worlds) see none, so they never reach
// the bar's elements from a thread not theirs. Without one, libraries have
// no buttons. Buttons are the bar's elements: a library keeps only their
// address and forgets it when the bar goes.
class HolvarSystemMenuBar
{
public:
    virtual ~HolvarSystemMenuBar() = default;

    // A new button whose clicks reach receiver as the message named message.
    virtual NuMessageRecipient* AddButton(const KUID& icon, const std::string& text, const std::string& message,
                                          const std::string& tooltip, NuMessageRecipient* receiver) = 0;
    // The button is one of this bar's (a library's button of a bar that went is not).
    virtual bool HasButton(NuMessageRecipient* button) const = 0;
    virtual KUID GetButtonIcon(NuMessageRecipient* button) const = 0;
    virtual void UpdateButton(NuMessageRecipient* button, const KUID& icon, const std::string& text,
                              const std::string& tooltip) = 0;
    virtual void RemoveButton(NuMessageRecipient* button) = 0;
    // When the button stops blinking: -1 blinks until changed, 0 not at all.
    virtual void SetButtonBlinkEnd(NuMessageRecipient* button, double end) = 0;
    virtual double GetButtonBlinkEnd(NuMessageRecipient* button) const = 0;
    // The button's rectangle in screen pixels; false for a button not of the bar.
    virtual bool GetButtonRect(NuMessageRecipient* button, float& left, float& top, float& right,
                               float& bottom) const = 0;
    // Slides the bar open and holds it so for the seconds.
    virtual void HoldOpen(double seconds) = 0;
    virtual float GetReservedHeight() const = 0;
    // The interface clock's seconds.
    virtual double Now() const = 0;
    // A contextual menu of the soup with its top-left corner at (x, y); its
    // picks ("menu-item-selected") go to whoever connects a pipe to it.
    virtual NuMessageRecipient* OpenMenu(float x, float y, const TagContainer& soup) = 0;
    // Closes a menu OpenMenu gave that is still open.
    virtual void CloseMenu(NuMessageRecipient* menu) = 0;

    // The calling thread's bar; a bar only takes itself away.
    static void Install(HolvarSystemMenuBar* bar);
    static void Uninstall(HolvarSystemMenuBar* bar);
    static HolvarSystemMenuBar* Get();
};
