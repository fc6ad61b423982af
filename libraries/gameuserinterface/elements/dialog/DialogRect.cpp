/*
 * Hosts one dialog in a movable window and handles its placement, title tab, frame, keys and
 * closing. AttachDialog does the setup in a fixed order: size, centring, limits, then the
 * remembered place, which overrides the centred one. Close and the destructor share the closing
 * duties of clearing the owner slot, storing the place and running the callback; m_closed keeps
 * the callback to a single run whichever comes first. Places are kept as text in the user
 * settings, keyed by the window's id.
 */
#include "dialog/DialogRect.h"

#include "dialog/IDialog.h"
#include "draw/JUITexture.h"
#include "element/UIServices.h"
#include "element/UIWindowSystem.h"
#include "text/TTFontPath.h"
#include "ui/TextureGroup.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

DialogRect::DialogRect(UIWindowSystem* system, DialogRect** ownerSlot, CloseCallback onClose)
    : VWindow(system), m_onClose(std::move(onClose)), m_ownerSlot(ownerSlot),
      m_frameSkin(std::make_unique<TextureGroup>(CXString("DialogRect::m_frameSkin"), nullptr))
{
    SetResizable(false);
}

DialogRect::~DialogRect()
{
    if (m_dialog) {
        // The member is cleared before the delete, so code reached during the dialog's destruction
        // gets null from GetDialog rather than a half-destroyed dialog.
        IDialog* dialog = m_dialog;
        m_dialog = nullptr;
        delete dialog;
    }
    // A window without an id has no key to store under, and a maximised one would overwrite the
    // user's own size and position.
    if (GetId() != 0 && !IsMaximised())
        RememberPlace(GetId(), *this);
    if (m_ownerSlot && *m_ownerSlot == this)
        *m_ownerSlot = nullptr;
    m_ownerSlot = nullptr;
    RunCloseCallback();
}

void DialogRect::RunCloseCallback()
{
    if (m_closed)
        return;
    // Flag and swap come before the call, so a callback that closes the window again cannot run
    // twice. The local copy also keeps the function alive while it runs.
    m_closed = true;
    CloseCallback callback;
    callback.swap(m_onClose);
    if (callback)
        callback(this);
}

void DialogRect::Close()
{
    // Cleared only while it still points here; the creator may have put another window in the slot
    // since.
    if (m_ownerSlot && *m_ownerSlot == this)
        *m_ownerSlot = nullptr;
    m_ownerSlot = nullptr;
    // The place is remembered when the window closes, not only when it goes.
    if (GetId() != 0 && !IsMaximised())
        RememberPlace(GetId(), *this);
    RunCloseCallback();
    VWindow::Close();
}

void DialogRect::DetachAndClose()
{
    m_ownerSlot = nullptr;
    m_onClose = nullptr;
    // Marks the closing as done, so the destructor does not report it either. The place is not
    // stored here but by the destructor, under its usual conditions.
    m_closed = true;
    VWindow::Close();
}

bool DialogRect::HasRememberedPlace(uint32_t id)
{
    if (id == 0)
        return false;
    char key[32];
    // The id is printed as a signed number, the same way in all three place functions; the keys
    // match only as long as they agree.
    std::snprintf(key, sizeof key, "%i", int32_t(id));
    return !UISettingsStore::Get().GetString(kLocations, key).empty();
}

bool DialogRect::RestorePlace(uint32_t id, IElement& window, float screenHeight)
{
    if (id == 0)
        return false;
    char key[32];
    std::snprintf(key, sizeof key, "%i", int32_t(id));
    const std::string value = UISettingsStore::Get().GetString(kLocations, key);
    float l = 0, t = 0, r = 0, b = 0;
    // A value that does not yield all four numbers counts as not stored, and the window is left
    // untouched.
    if (value.empty() || std::sscanf(value.c_str(), "%f,%f,%f,%f", &l, &t, &r, &b) != 4)
        return false;
    // Keeps the top edge within reach. On a screen 600 high, a stored top of 700 and bottom of
    // 1000 become 580 and 880: the height of 300 stays and 20 units remain visible. Left and right
    // are taken as stored.
    float height = std::min(b - t, screenHeight);
    if (t < 10.0f)
        t = 10.0f;
    if (t > screenHeight - 20.0f)
        t = screenHeight - 20.0f;
    window.left = l;
    window.right = r;
    window.top = t;
    window.bottom = t + height;
    return true;
}

void DialogRect::RememberPlace(uint32_t id, const IRect2& rect)
{
    char key[32];
    char value[160];
    std::snprintf(key, sizeof key, "%i", int32_t(id));
    // Left, top, right, bottom: RestorePlace reads them back in this order.
    std::snprintf(value, sizeof value, "%.2f,%.2f,%.2f,%.2f", double(rect.left), double(rect.top), double(rect.right),
                  double(rect.bottom));
    UISettingsStore::Get().SetString(kLocations, key, value);
}

void DialogRect::UpdateTitle()
{
    if (!HasTitleTab())
        return;
    UIWindowSystem* system = GetWindowSystem();
    UIHelpModeHost* bar = system ? system->GetHelpHost() : nullptr;
    const float lowest = (bar ? bar->GetReservedHeight() : 0.0f) + kTitleHeight;
    if (top < lowest) {
        // The bottom moves first because the shift is taken from the old top. With a strip of 24
        // the lowest top is 44, so a window at 30 moves down by 14.
        bottom += lowest - top;
        top = lowest;
    }
}

void DialogRect::Draw(DisplayInterface& display)
{
    if (HasTitleTab()) {
        const float* c = kTitleColour;
        display.PushState();
        // Cuts off a title longer than the window is wide; PopState lifts the clip again.
        display.ClipToRect(left, top - kTitleHeight, right, top);
        display.SetTextureMode(false);
        display.AddVertex(left, top - kTitleHeight, 0, 0, c[0], c[1], c[2], c[3]);
        display.AddVertex(right, top - kTitleHeight, 1, 0, c[0], c[1], c[2], c[3]);
        display.AddVertex(right, top, 1, 1, c[0], c[1], c[2], c[3]);
        display.AddVertex(left, top, 0, 1, c[0], c[1], c[2], c[3]);
        display.FlushPolygon(true);
        display.SetTextureMode(true);
        // The dialog's own font is preferred over the window's; with neither, the tab is drawn
        // without text.
        if (TTFont* font = m_dialog && m_dialog->GetFont() ? m_dialog->GetFont() : GetFont()) {
            TTFontPath path(&display, font);
            path.SetColour(1.0f, 1.0f, 1.0f, 1.0f);
            // Drawn at a third of the font's text units, as the menu bar's labels are.
            display.Translate(left + 8.0f, top - kTitleHeight / 2.0f);
            display.Scale(1.0f / 3.0f, 1.0f / 3.0f);
            path.DrawString(0.0f, 0.0f, GetTitle().c_str(), false);
        }
        display.PopState();
    }
    if (HasFrame() && m_frameSkin->IsTextureLoaded(0)) {
        display.PushState();
        JUITexture frame;
        frame.group = m_frameSkin.get();
        frame.sourceWidth = frame.sourceHeight = kFrameSource;
        frame.insetLeft = frame.insetTop = frame.insetRight = frame.insetBottom = kFrameInset;
        JUITexture::SetDrawContext(&display);
        JUITexture::Draw(frame, UIClipRect{int32_t(left), int32_t(top), int32_t(right), int32_t(bottom)}, 1.0f);
        JUITexture::SetDrawContext(nullptr);
        display.PopState();
    }
    VWindow::Draw(display);
}

int32_t DialogRect::OnEscape()
{
    Close();
    return 0;
}

void DialogRect::AttachDialog(IDialog* dialog)
{
    // A window takes one dialog for its lifetime; a second one is ignored and stays with the
    // caller.
    if (!dialog || m_dialog)
        return;
    m_dialog = dialog;
    if (!dialog->hasBorder)
        SetFrame(false);
    else
        LoadAssetImage(kFrameSkin, *m_frameSkin);
    UIWindowSystem* system = GetWindowSystem();
    const float screenWidth = system ? system->Width() : 0.0f;
    const float screenHeight = system ? system->Height() : 0.0f;
    // The dialog is attached while the window has the source size, with each side falling back to
    // the dialog size when its source side is 0. The real size follows after the attach.
    const float w = float(dialog->sourceWidth ? dialog->sourceWidth : dialog->dialogWidth);
    const float h = float(dialog->sourceHeight ? dialog->sourceHeight : dialog->dialogHeight);
    left = 0;
    top = 0;
    right = w;
    bottom = h;
    IElement::AttachChild(this, dialog);

    // Truncated to whole units: a dialog 401 wide on a screen 1024 wide starts at 311, not 311.5.
    left = std::trunc((screenWidth - float(dialog->dialogWidth)) / 2.0f);
    top = std::trunc((screenHeight - float(dialog->dialogHeight)) / 2.0f);
    right = left + float(dialog->dialogWidth);
    bottom = top + float(dialog->dialogHeight);
    if (UIHelpModeHost* bar = system ? system->GetHelpHost() : nullptr) {
        const float reserved = bar->GetReservedHeight();
        // Moves the whole window below the reserved strip, keeping its height.
        if (top < reserved) {
            bottom += reserved - top;
            top = reserved;
        }
    }

    dialog->TakeFocus();
    SetZLevel(1000);
    dialog->left = 0;
    dialog->top = 0;
    dialog->right = Width();
    dialog->bottom = Height();
    UpdateLayout();

    if (dialog->hasGrowLimits) {
        // A maximum of 0 means the dialog names none, and 16384 takes its place.
        const float maxW = dialog->maxWidth > 0 ? float(dialog->maxWidth) : 16384.0f;
        const float maxH = dialog->maxHeight > 0 ? float(dialog->maxHeight) : 16384.0f;
        SetSizeLimits(float(dialog->minWidth), float(dialog->minHeight), maxW, maxH);
        SetAspectRatio(0.0f);
    } else {
        // Equal minimum and maximum fix the size to the dialog's own; the ratio is skipped for a
        // height of 0 to avoid dividing by it.
        SetSizeLimits(float(dialog->dialogWidth), float(dialog->dialogHeight), float(dialog->dialogWidth),
                      float(dialog->dialogHeight));
        SetAspectRatio(dialog->dialogHeight ? float(dialog->dialogWidth) / float(dialog->dialogHeight) : 0.0f);
    }
    // Comes after the centring, which stays in force when no place is stored or the window has no
    // id.
    RestorePlace(GetId(), *this, screenHeight);
    if (!dialog->hasKeyBindings)
        AddKeyHandler(27, [this]() { return OnEscape(); });
    if (dialog->isModal) {
        SetModal(true);
        SetZLevel(1200);
    }
    if (!dialog->overlayButtons[0].empty()) {
        // Turns a name into the kind numbers OverlayButton uses, index plus one: "ok" is at index
        // 4 and gives 5. An unknown or empty name gives 0, no button. The second name is looked at
        // only when the first is set.
        auto kind = [](const std::string& name) {
            static const char* names[] = {"left", "left-d", "right", "right-d", "ok", "ok-d", "cancel"};
            for (int32_t i = 0; i < 7; ++i)
                if (name == names[i])
                    return i + 1;
            return 0;
        };
        SetOverlayButtons(kind(dialog->overlayButtons[0]), kind(dialog->overlayButtons[1]));
    }
    Activate(false);
}

void DialogRect::AddKeyShortcut(const KeyShortcut& key, std::function<void()> callback)
{
    if (key.keyCode == -1 || !callback)
        return;
    m_shortcuts.emplace_back(key, std::move(callback));
}

bool DialogRect::OnKey(const UIKeyEvent& key)
{
    // The base window gets the key first; shortcuts see only what it did not handle.
    if (VWindow::OnKey(key))
        return true;
    // The first match in the order of adding wins, and a modifier held but not asked for prevents
    // the match.
    for (const auto& [shortcut, callback] : m_shortcuts)
        if (shortcut.keyCode == key.keyCode && shortcut.onDown == key.down && shortcut.ctrl == key.ctrl &&
            shortcut.alt == key.alt && shortcut.shift == key.shift) {
            // The callback may close the window: a copy runs.
            const std::function<void()> run = callback;
            run();
            return true;
        }
    return false;
}
