/*
 * Joins the controls of a layout to a DlgSaveEngine, which holds the state. Clicks and typed text
 * go through OnElement into the dialog, and Sync writes the dialog's mode and texts back into the
 * controls. m_syncing is set while Sync writes, so events raised by those writes are not taken as
 * user input. OK reaches the dialog through OnAction.
 */
#include "windows/DlgSaveEngineWindow.h"

#include "windows/TestTrackWindowServices.h"

#include "controls/IEditBox.h"
#include "controls/IRadio.h"

namespace {

struct SaveEngineChoice
{
    const char* id;
    int32_t mode;
};
// Pairs a radio's id with its mode. Sync checks the radio whose mode equals the dialog's, so a
// mode missing here would leave all four unchecked.
constexpr SaveEngineChoice kSaveEngineChoices[] = {{"IMEM", DlgSaveEngine::kInMemory},
                                                   {"OVRW", DlgSaveEngine::kOverwrite},
                                                   {"NEWV", DlgSaveEngine::kNewVersion},
                                                   {"NEWA", DlgSaveEngine::kNewAsset}};

} // namespace

class DlgSaveEngineWindow::Services final : public TestTrackWindowServices<SaveEngineServices>
{
public:
    using TestTrackWindowServices::TestTrackWindowServices;
};

DlgSaveEngineWindow::DlgSaveEngineWindow(UIWindowSystem* system, DlgSaveEngine::Callback callback, const KUID& engine,
                                         int32_t userId, uint32_t assetStatus)
    : LayoutDialogWindow(system, "DlgSaveEngine"), m_services(std::make_unique<Services>(*this, system))
{
    // The layout is read first because Find below needs its elements, and the dialog must exist
    // before it is asked what it allows.
    ReadLayout("Interface/TestTrack/DlgSaveEngine.txt");
    m_dialog = std::make_unique<DlgSaveEngine>(*m_services, std::move(callback), engine, userId, assetStatus);
    if (IElement* overwrite = Find("OVRW"))
        overwrite->SetDisabled(!m_dialog->CanOverwrite());
    if (IElement* version = Find("NEWV"))
        version->SetDisabled(!m_dialog->CanMakeNewVersion());
    Show(kAccept, kCloseButton);
    Sync();
}

// Defined here because destroying m_services needs the complete Services class, which the header
// only declares.
DlgSaveEngineWindow::~DlgSaveEngineWindow() = default;

void DlgSaveEngineWindow::Sync()
{
    if (IsWindowClosed())
        return;
    m_syncing = true;
    for (const SaveEngineChoice& choice : kSaveEngineChoices)
        if (auto* radio = dynamic_cast<IRadio*>(Find(choice.id)))
            radio->SetChecked(m_dialog->GetMode() == choice.mode);
    if (auto* name = dynamic_cast<IEditBox*>(Find("NAME")))
        if (name->GetText() != m_dialog->GetNameText())
            name->SetText(m_dialog->GetNameText(), false);
    if (auto* desc = dynamic_cast<IEditBox*>(Find("DESC")))
        if (desc->GetText() != m_dialog->GetDescriptionText())
            desc->SetText(m_dialog->GetDescriptionText(), false);
    m_syncing = false;
}

void DlgSaveEngineWindow::OnElement(const std::string& id, int32_t code)
{
    if (m_syncing || IsWindowClosed())
        return;
    if (code == IEditBox::kTextChanged && (id == "NAME" || id == "DESC")) {
        if (auto* box = dynamic_cast<IEditBox*>(Find(id.c_str()))) {
            if (id == "NAME")
                m_dialog->TypeName(box->GetText());
            else
                m_dialog->TypeDescription(box->GetText());
        }
        // Typing ends here without a Sync, as the box already shows the new text.
        return;
    }
    if (code != 1)
        return;
    m_dialog->OnClick(id);
    Sync();
}

bool DlgSaveEngineWindow::OnAction(const std::string& action)
{
    if (action == "std_ok" && !IsWindowClosed()) {
        m_dialog->OnOK();
        return true;
    }
    return false;
}
