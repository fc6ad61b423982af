/*
 * Asks for one value, a list choice, a text or a number, and reports it to a callback that
 * receives the prompt itself. Typed text goes through TypeText into m_editText and the matching
 * number; accepting copies the text to m_valueText and calls Answer. Accepting does not itself
 * close the prompt: closing goes through CloseWindow, which runs the close function once.
 */
#include "propedit/DlgPropEdit.h"

#include <algorithm>
#include <cstdio>

namespace dlgpropedit
{
DlgPropEdit* g_open = nullptr;
} // namespace dlgpropedit

DlgPropEdit* DlgPropEdit::GetOpen()
{
    return dlgpropedit::g_open;
}

DlgPropEdit::DlgPropEdit(Callback callback, const std::string& valueText, const std::string& caption, int32_t kind,
                         float minimum, float maximum, float step, int32_t flags, std::function<void()> closeWindow)
    : m_callback(std::move(callback)), m_closeWindow(std::move(closeWindow)), m_valueText(valueText),
      m_caption(caption), m_kind(kind), m_minimum(minimum), m_maximum(maximum), m_step(step), m_flags(flags)
{
    // The newest prompt replaces an earlier one as the open one.
    dlgpropedit::g_open = this;
    m_editText = valueText;
    if (kind == kList)
    {
        // For a list the maximum is the text's length limit, and 0 means no limit.
        m_textLimit = maximum > 0.0f ? size_t(maximum) : 0;
        m_refill = (flags & kRefillList) != 0;
    }
    else if (kind == kText)
    {
        // For text the maximum counts as a length when the range is valid: 0 to 64 gives 64, while
        // a minimum of -1 leaves m_textLimit as it was.
        if (minimum >= 0.0f && minimum <= maximum)
            m_textLimit = size_t(maximum);
    }
    else
    {
        // Nine characters keep a typed whole number within a 32-bit int: 999999999 is below
        // 2147483647.
        m_textLimit = 9;
        if (kind == kWhole)
        {
            int value = 0;
            if (std::sscanf(valueText.c_str(), "%d", &value) == 1)
                m_whole = value;
        }
        else
        {
            float value = 0.0f;
            if (std::sscanf(valueText.c_str(), "%f", &value) == 1)
                m_float = value;
        }
    }
    m_leftOverlay = 5;
}

DlgPropEdit::~DlgPropEdit()
{
    // Forget the open prompt only when it is this one: a newer prompt stays known.
    if (dlgpropedit::g_open == this)
        dlgpropedit::g_open = nullptr;
}

void DlgPropEdit::AddListEntry(const std::string& text, int32_t value, const KUID& kuid)
{
    if (m_kind == kText) // an edit box, not a list
        return;
    m_entries.push_back(Entry{text, value, kuid});
}

void DlgPropEdit::SetListText(const std::string& text)
{
    if (m_kind == kText)
        return;
    m_editText = text;
    // Text that matches no entry leaves m_whole at its earlier value.
    if (m_kind == kList)
        if (const int32_t chosen = Chosen(); chosen >= 0)
            m_whole = m_entries[size_t(chosen)].value;
}

void DlgPropEdit::TypeText(const std::string& text)
{
    if (m_kind == kList && (m_flags & kListReadOnly))
        return;
    std::string typed = text;
    if (m_textLimit > 0 && typed.size() > m_textLimit)
        typed.resize(m_textLimit);
    // This does nothing for kText, which is why that kind stores m_editText itself below.
    SetListText(typed);
    if (m_kind == kText)
        m_editText = typed;
    else if (m_kind == kWhole)
    {
        int value = 0;
        m_whole = std::sscanf(typed.c_str(), "%d", &value) == 1 ? value : 0;
    }
    else if (m_kind != kList)
    {
        float value = 0.0f;
        m_float = std::sscanf(typed.c_str(), "%f", &value) == 1 ? value : 0.0f;
    }
}

// The match is exact, and of entries with equal text the first wins.
int32_t DlgPropEdit::Chosen() const
{
    for (size_t i = 0; i < m_entries.size(); ++i)
        if (m_entries[i].text == m_editText)
            return int32_t(i);
    return -1;
}

KUID DlgPropEdit::GetSelectedKUID() const
{
    const int32_t chosen = m_kind == kList ? Chosen() : -1;
    return chosen >= 0 ? m_entries[size_t(chosen)].kuid : KUID::Null();
}

void DlgPropEdit::RenderFrame()
{
    // A number needs non-empty text and a list needs a matching entry; otherwise the overlay
    // becomes 6.
    bool impossible = false;
    if (m_kind < 0)
        impossible = true;
    else if (m_kind == kFloat || m_kind == kWhole || m_kind == 4)
        impossible = m_editText.empty();
    else if (m_kind == kList)
        impossible = Chosen() < 0;
    else if (m_kind == kText)
        impossible = false;
    else
        impossible = true;
    m_leftOverlay = impossible ? 6 : 5;
}

void DlgPropEdit::Answer(int32_t result)
{
    // Both members are stored before the call, because the callback gets this prompt and may read
    // them.
    m_result = result;
    m_answered = true;
    if (m_callback)
        m_callback(*this);
}

void DlgPropEdit::CloseWindow()
{
    if (m_closed)
        return;
    // Marked first, so a close function that calls back in here doesn't run twice.
    m_closed = true;
    if (m_closeWindow)
        m_closeWindow();
}

void DlgPropEdit::OnChildEvent(const std::string& id, int32_t code)
{
    if (m_closed)
        return;
    const bool click = code == 1 || code == 2;
    // Kinds other than whole, list and text are stepped as floats.
    const int32_t kind = m_kind == kWhole || m_kind == kList || m_kind == kText ? m_kind : kFloat;
    if (click && id == "DECV")
    {
        // A step stops at the end of the range: with minimum 0 and step 0.5, a value of 0.3 goes
        // to 0.
        if (kind == kFloat)
            m_float = std::max(m_minimum, m_float - m_step);
        else if (kind == kWhole)
            m_whole = std::max(int32_t(m_minimum), m_whole - int32_t(m_step));
    }
    else if (click && id == "INCV")
    {
        if (kind == kFloat)
            m_float = std::min(m_maximum, m_float + m_step);
        else if (kind == kWhole)
            m_whole = std::min(int32_t(m_maximum), m_whole + int32_t(m_step));
    }
    else if (click && id == "VW_L")
    {
        if (kind == kList)
        {
            const int32_t chosen = Chosen();
            // Text outside the list is no answer, so the prompt stays open and no callback runs.
            if (chosen < 0)
                return;
            m_valueText = m_entries[size_t(chosen)].text;
            m_whole = m_entries[size_t(chosen)].value;
        }
        else
            m_valueText = m_editText;
        Answer(0);
    }
    else if (click && id == "VW_R")
    {
        if (m_flags & kReportCancel)
            Answer(1);
        CloseWindow();
    }
    else if (code == 108 && id == "NAME")
        m_refill = true;
    else if (code == 109 && id == "EDIT" && kind == kText)
    {
        m_valueText = m_editText;
        Answer(0);
    }
}

void DlgPropEdit::Close()
{
    if (m_flags & kReportClose)
    {
        m_result = 2;
        // After an earlier answer the result still becomes 2, but the callback isn't run again.
        if (!m_answered)
        {
            m_answered = true;
            if (m_callback)
                m_callback(*this);
        }
    }
    CloseWindow();
}
