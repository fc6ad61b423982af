#pragma once

#include "window/VWindow.h"

#include "kuid/KUID.h"

#include <functional>
#include <memory>
#include <utility>
#include <vector>

class IDialog;
class TextureGroup;

// The movable window that hosts one dialog: sized from the dialog, centred on
// the screen or put back where the user left it (the user settings section
// "dialog-locations", by the window's element id), given the dialog's grow
// limits, z level 1000 (1200 when modal) and, for a dialog without key
// bindings, an Esc key that closes it. Closing clears the creator's pointer to
// the window first, so the creator never holds a dangling one.
//
// A bordered dialog's window draws its frame behind the dialog: the first
// picture of the frame skin asset, nine-slice over the whole window (the
// corners and borders kFrameInset wide keep their size), when the program's
// image resolver gives one; otherwise only the dialog draws. A bordered
// window with a title wears it in a tab kTitleHeight high along its top
// edge, above the dialog (which fills the window), in the title bars'
// blue-grey; the tab is kept below the menu bar's strip.
class DialogRect : public VWindow
{
public:
    static constexpr const char* kLocations = "dialog-locations";
    static constexpr KUID kFrameSkin = KUID(-1, 990101, 127);
    static constexpr int32_t kFrameSource = 64; // the frame picture's side
    static constexpr int32_t kFrameInset = 16;
    static constexpr float kTitleHeight = 20.0f;
    // The in-game title bars' blue-grey, nearly opaque.
    static constexpr float kTitleColour[4] = {0.09019608f, 0.15686275f, 0.19607843f, 0.9f};
    using CloseCallback = std::function<void(DialogRect*)>;
    // A key of the window's own: its virtual key code (-1: none), whether it
    // fires on the press or the release, and the modifiers held with it
    // (all must match).
    struct KeyShortcut
    {
        int32_t keyCode = -1;
        bool onDown = true;
        bool ctrl = false;
        bool alt = false;
        bool shift = false;
    };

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
    // The callback runs for the key while the window holds the focus, once
    // its focused elements passed it on; a shortcut without a key is ignored.
    void AddKeyShortcut(const KeyShortcut& key, std::function<void()> callback);
    bool OnKey(const UIKeyEvent& key) override;
    void Draw(DisplayInterface& display) override;
    // A titled, bordered window whose tab would lie under the menu bar's
    // strip (or off the screen's top) moves down, keeping its size.
    void UpdateTitle() override;
    // Whether the window shows a title tab (bordered, with a title).
    bool HasTitleTab() const { return HasFrame() && !GetTitle().empty(); }
    // The frame's pictures (empty when the window has no frame or no skin).
    TextureGroup& GetFrameSkin() { return *m_frameSkin; }

private:
    void RunCloseCallback();

    std::vector<std::pair<KeyShortcut, std::function<void()>>> m_shortcuts;
    CloseCallback m_onClose;
    DialogRect** m_ownerSlot;
    IDialog* m_dialog = nullptr;
    std::unique_ptr<TextureGroup> m_frameSkin;
    bool m_closed = false;
};
