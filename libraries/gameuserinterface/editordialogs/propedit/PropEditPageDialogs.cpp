/*
 * Turns the property page's requests into prompt and warning windows and passes the outcome back
 * through the caller's function. OpenEditDialog closes a prompt still open, creates the new one
 * and fills its list; the lambda given to the window later builds the PropertyEditResult. The
 * window shares m_open and clears it on closing, and GetOpenPrompt and the destructor rely on
 * that.
 */
#include "propedit/PropEditPageDialogs.h"

#include "dialogwindows/DialogWindows.h"
#include "propedit/DlgPropEditWindow.h"

#include <algorithm>
#include <memory>

PropEditPageDialogs::~PropEditPageDialogs()
{
    // The open window holds the address of m_open, so it has to close before this object goes.
    if (DlgPropEditWindow* open = GetOpenPrompt())
        open->GetPrompt().Close();
}

DlgPropEditWindow* PropEditPageDialogs::GetOpenPrompt() const
{
    return dynamic_cast<DlgPropEditWindow*>(m_open);
}

void PropEditPageDialogs::OpenEditDialog(const PropertyEditRequest& request,
                                         std::function<void(const PropertyEditResult&)> done)
{
    if (DlgPropEditWindow* open = GetOpenPrompt())
        open->GetPrompt().Close();
    if (!m_system) {
        if (done)
            done(PropertyEditResult{});
        return;
    }
    // Kinds outside the range fall to the nearest one: -1 becomes a float prompt, 7 a text prompt.
    const int32_t kind = std::clamp(request.kind, 0, 3);
    // Cancel and close are reported, so every request is answered once.
    const int32_t flags =
        int32_t(request.flags) | DlgPropEdit::kReportCancel | DlgPropEdit::kReportClose;
    // Shared, because the callback may be copied and the copies must see one flag. It is set
    // before the answer is built, as prompt.Close() at the end could report again.
    auto answered = std::make_shared<bool>(false);
    const float minimum = request.minimum, maximum = request.maximum;
    const std::vector<std::string> choices = request.choices;
    auto* window = new DlgPropEditWindow(
        m_system,
        [done, answered, minimum, maximum, kind, choices](DlgPropEdit& prompt) {
            if (*answered)
                return;
            *answered = true;
            PropertyEditResult result;
            result.accepted = prompt.GetResult() == 0;
            if (result.accepted) {
                // A minimum above the maximum means no range. With 0 to 10, a typed 12.5 comes
                // back as 10.
                const bool ranged = minimum <= maximum;
                result.number = ranged ? std::clamp(prompt.GetFloatValue(), minimum, maximum) : prompt.GetFloatValue();
                result.integer = ranged && kind == DlgPropEdit::kWhole
                                     ? std::clamp(prompt.GetWholeValue(), int32_t(minimum), int32_t(maximum))
                                     : prompt.GetWholeValue();
                result.text = prompt.GetValueText();
                // The first equal choice counts, so duplicates give the lower index; a text
                // outside the choices gives -1.
                const auto it = std::find(choices.begin(), choices.end(), result.text);
                result.index = kind == DlgPropEdit::kList && it != choices.end() ? int32_t(it - choices.begin()) : -1;
            }
            if (done)
                done(result);
            prompt.Close();
        },
        request.value, request.label, kind, request.minimum, request.maximum, request.step, flags, &m_open);
    m_open = window; // the window clears the slot when it closes
    window->GetPrompt().key = request.key;
    if (kind == DlgPropEdit::kList) {
        // Entries go in before the text, since SetListText picks the entry by its text.
        for (size_t i = 0; i < request.choices.size(); ++i)
            window->AddListEntry(request.choices[i], int32_t(i), KUID::Null());
        window->SetListText(request.value);
    }
}

void PropEditPageDialogs::AskYesNo(const std::string& question, std::function<void(bool yes)> answer)
{
    if (!m_system) {
        if (answer)
            answer(false);
        return;
    }
    new DlgWarningWindow(
        m_system, question,
        [answer = std::move(answer)](DlgWarning& warning) {
            if (answer)
                answer(warning.IsAccepted());
        },
        false, std::string(), true);
}

void PropEditPageDialogs::ShowWarning(const std::string& text)
{
    if (m_system)
        new DlgWarningWindow(m_system, text, nullptr, true, std::string(), false);
}
