#pragma once

#include "window/VWindow.h"

#include <functional>

class IDialog;

// The movable window that hosts one dialog: sized from the dialog, centred on
// the screen or put back where the user left it (the user settings section
// "dialog-locations", by the window's element id), given the dialog's grow
// limits, z level 1000 (1200 when modal) and, for a dialog without key
// bindings, an Esc key that closes it. Closing clears the creator's pointer to
// the window first, so the creator never holds a dangling one.
class DialogRect : public VWindow
{
public:
    static constexpr const char* kLocations = "dialog-locations";
    using CloseCallback = std::function<void(DialogRect*)>;

    DialogRect(UIWindowSystem* system, DialogRect** ownerSlot, CloseCallback onClose);
    ~DialogRect() override;

    void Close() override;
    // Forgets the owner slot without clearing it, drops the callback and closes.
    void DetachAndClose();

    // Takes the dialog (owned from now on) and places the window for it.
    void AttachDialog(IDialog* dialog);
    IDialog* GetDialog() const { return m_dialog; }

    static bool HasRememberedPlace(uint32_t id);
    // The stored rectangle, clamped vertically to the screen; false when none is stored.
    static bool RestorePlace(uint32_t id, IElement& window, float screenHeight);
    static void RememberPlace(uint32_t id, const IRect2& rect);
    // Closes the window when it may be closed (0), else -1.
    int32_t OnEscape();

private:
    void RunCloseCallback();

    CloseCallback m_onClose;
    DialogRect** m_ownerSlot;
    IDialog* m_dialog = nullptr;
    bool m_closed = false;
};
