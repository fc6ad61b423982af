#pragma once

#include "dialogs/DialogHost.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// The in-game message box: an optional icon, a message of any number of
// lines and one or two buttons, sized to the message. Flags: bits 0-3 the
// button set (0 OK, 1 Yes and No, 2 OK and Cancel, other: as the layout has
// them), bits 4-7 the icon (n shows image n - 1), 0x100 the second button
// reports 1 instead of closing silently, 0x200 a close other than by the
// buttons reports 2. The result goes to the callback, once per answer.
class DlgMsgBox
{
public:
    struct Button
    {
        bool visible = true;
        std::string text, tooltip;
        std::vector<std::string> keys;
        float x = 0.0f, y = 0.0f;
    };
    using Callback = std::function<void(DlgMsgBox&)>;

    DlgMsgBox(DialogHost& host, const std::string& message, Callback callback, uint32_t flags);

    void OnChildEvent(const std::string& id, int32_t code);
    // A key action of the layer's key map ("std_ok", "std_cancel", ...).
    void OnKeyAction(const std::string& action);
    void Close();

    int32_t GetResult() const { return m_result; }
    bool IsClosed() const { return m_closed; }
    const Button& GetButton(int32_t i) const { return m_buttons[i & 1]; }
    bool IsIconShown() const { return m_iconShown; }
    int32_t GetIconImage() const { return m_iconImage; }
    float GetMessageX() const { return m_messageX; }
    float GetMessageWidth() const { return m_messageWidth; }
    float GetMessageHeight() const { return m_messageHeight; }
    float GetWidth() const { return m_width; }
    float GetHeight() const { return m_height; }

private:
    void Finish(int32_t result);

    DialogHost& m_host;
    Callback m_callback;
    uint32_t m_flags;
    int32_t m_result = 1;
    Button m_buttons[2];
    bool m_iconShown = false;
    int32_t m_iconImage = 0;
    float m_messageX = 0.0f, m_messageWidth = 0.0f, m_messageHeight = 0.0f;
    float m_width = 0.0f, m_height = 0.0f;
    bool m_closed = false;
};
