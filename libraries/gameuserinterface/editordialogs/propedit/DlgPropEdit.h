#pragma once

#include "kuid/KUID.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// The prompt that asks for one value: a floating-point or whole number with
// step buttons, a text, or a choice from a list. The caller reads the result
// in its callback. One prompt is known process-wide as the open one (the
// editor's 3-D view puts a clicked object's name into its list text).
class DlgPropEdit
{
public:
    enum Kind : int32_t
    {
        kFloat = 0,
        kWhole = 1,
        kList = 2,
        kText = 3,
    };
    static constexpr int32_t kReportCancel = 0x100, kReportClose = 0x200, kListReadOnly = 0x400,
                             kRefillList = 0x800;
    struct Entry
    {
        std::string text;
        int32_t value = 0;
        KUID kuid;
    };
    using Callback = std::function<void(DlgPropEdit&)>;

    DlgPropEdit(Callback callback, const std::string& valueText, const std::string& caption, int32_t kind,
                float minimum, float maximum, float step, int32_t flags, std::function<void()> closeWindow = nullptr);
    ~DlgPropEdit();
    DlgPropEdit(const DlgPropEdit&) = delete;
    DlgPropEdit& operator=(const DlgPropEdit&) = delete;

    static DlgPropEdit* GetOpen();

    void AddListEntry(const std::string& text, int32_t value, const KUID& kuid);
    // The list's text; the entry of that text becomes the chosen one.
    void SetListText(const std::string& text);
    // Typing into "EDIT" (list or edit box).
    void TypeText(const std::string& text);
    void RenderFrame();
    void OnChildEvent(const std::string& id, int32_t code);
    void Close();

    int32_t GetResult() const { return m_result; }
    int32_t GetWholeValue() const { return m_whole; }
    float GetFloatValue() const { return m_float; }
    KUID GetSelectedKUID() const;
    const std::string& GetValueText() const { return m_valueText; }
    const std::string& GetCaption() const { return m_caption; }
    const std::string& GetEditText() const { return m_editText; }
    int32_t GetLeftOverlay() const { return m_leftOverlay; }
    size_t GetTextLimit() const { return m_textLimit; }
    bool IsRefillPending() const { return m_refill; }
    bool IsClosed() const { return m_closed; }
    std::string key; // the caller's own text (the property it edits)

private:
    void Answer(int32_t result);
    void CloseWindow();
    int32_t Chosen() const;

    Callback m_callback;
    std::function<void()> m_closeWindow;
    std::string m_valueText, m_caption, m_editText;
    int32_t m_kind;
    float m_minimum, m_maximum, m_step;
    int32_t m_flags;
    int32_t m_whole = 0;
    float m_float = 0.0f;
    int32_t m_result = -1;
    bool m_answered = false;
    bool m_closed = false;
    std::vector<Entry> m_entries;
    size_t m_textLimit = 0;
    bool m_refill = false;
    int32_t m_leftOverlay = 5;
};
