/*
 * Lays out a message box and turns its buttons, keys and outside closes into one numeric result.
 * The constructor decodes the flags and works out texts, positions and size, which the owner then
 * reads through the getters. Key actions are turned into button events, so both kinds of input end
 * in the same code. The host does the measuring, localising and closing and must outlive the box,
 * which keeps only a reference to it.
 */
#include "dialogs/DlgMsgBox.h"

DlgMsgBox::DlgMsgBox(DialogHost& host, const std::string& message, Callback callback, uint32_t flags)
    : m_host(host), m_callback(std::move(callback)), m_flags(flags)
{
    // Flags 0x31 give icon 3, which shows image 2; zero in these bits means no icon.
    const uint32_t icon = (flags >> 4) & 0xF;
    m_iconShown = icon != 0;
    m_iconImage = m_iconShown ? int32_t(icon) - 1 : 0;

    float w = host.MeasureWidestLine(message) / 3.0f;
    const float h = float(DialogLineCount(message)) * host.GetLineHeight();
    // Stored before the icon's 48 is added to w, so the message's own width leaves the icon out.
    m_messageWidth = w;
    m_messageHeight = h;
    if (m_iconShown)
    {
        m_messageX += 48.0f;
        w += 48.0f;
    }

    float extra = 0.0f;
    auto localise = [&](const char* key) { return host.Localise(key); };
    switch (flags & 0xF)
    {
    case 0:
        m_buttons[0].visible = false;
        m_buttons[1] = Button{true, localise("$dlg_msgbox_okay"), localise("$dlg_msgbox_okay_tt"),
                              {"std_ok", "std_cancel"}};
        extra = 80.0f;
        break;
    case 1:
        m_buttons[0] = Button{true, localise("$dlg_msgbox_yes"), localise("$dlg_msgbox_yes_tt"), {"std_yes", "std_ok"}};
        m_buttons[1] = Button{true, localise("$dlg_msgbox_no"), localise("$dlg_msgbox_no_tt"),
                              {"std_no", "std_cancel"}};
        extra = 160.0f;
        break;
    case 2:
        m_buttons[0] = Button{true, localise("$dlg_msgbox_okay"), localise("$dlg_msgbox_okay_tt"), {"std_ok"}};
        m_buttons[1] = Button{true, localise("$dlg_msgbox_cancel"), localise("$dlg_msgbox_cancel_tt"),
                              {"std_cancel"}};
        extra = 160.0f;
        break;
    default: break; // the layout's own buttons, without texts or keys
    }
    // A 360 wide message plus 80 for one button makes 440, so the width is 100 + 360 = 460; a 200
    // wide one makes 280 and gives 100 + 200 + 80 = 380.
    if (extra + w >= 400.0f)
    {
        m_height = 160.0f + h;
        m_width = 100.0f + w;
    }
    else
    {
        m_height = 130.0f + h;
        m_width = 100.0f + w + extra;
    }
    m_buttons[0].x = m_width - 230.0f;
    m_buttons[0].y = m_height - 132.0f;
    m_buttons[1].x = m_width - 150.0f;
    m_buttons[1].y = m_height - 132.0f;
}

// The result is set first because the callback reads it from the box. A callback may close the box
// itself; the check after it then keeps the window from being closed twice.
void DlgMsgBox::Finish(int32_t result)
{
    m_result = result;
    if (m_callback)
        m_callback(*this);
    if (!m_closed)
    {
        m_closed = true;
        m_host.CloseWindow();
    }
}

void DlgMsgBox::OnChildEvent(const std::string& id, int32_t code)
{
    if (m_closed || (code != 1 && code != 2))
        return;
    if (id == "BTN0" && m_buttons[0].visible)
        Finish(0);
    else if (id == "BTN1" && m_buttons[1].visible)
    {
        // A lone OK button sits in the second place yet reports 0, like the first button of a
        // pair.
        if (!m_buttons[0].visible)
            Finish(0);
        else if (m_flags & 0x100)
            Finish(1);
        else
        {
            // Without flag 0x100 no callback runs here, and the result keeps its initial 1.
            m_closed = true;
            m_host.CloseWindow();
        }
    }
}

void DlgMsgBox::OnKeyAction(const std::string& action)
{
    // The first button whose bindings name the action is pressed.
    for (int32_t i = 0; i < 2; ++i)
        for (const std::string& key : m_buttons[i].keys)
            if (key == action && m_buttons[i].visible)
            {
                OnChildEvent(i == 0 ? "BTN0" : "BTN1", 1);
                return;
            }
}

void DlgMsgBox::Close()
{
    if (m_closed)
        return;
    if (m_flags & 0x200)
    {
        m_result = 2;
        if (m_callback)
            m_callback(*this);
    }
    m_closed = true;
    m_host.CloseWindow();
}
