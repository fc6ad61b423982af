/*
 * Turns clicks into one pending save mode and, on OK, passes the dialog to the callback, which
 * reads the mode and texts from it. Name and description start as prompt texts that the first
 * click on the field clears; until then GetName and GetDescription return empty strings.
 */
#include "engine/DlgSaveEngine.h"

DlgSaveEngine::DlgSaveEngine(SaveEngineServices& services, Callback callback, const KUID& engine, int32_t userId,
                             uint32_t assetStatus)
    : m_services(services), m_callback(std::move(callback))
{
    m_canNewVersion = userId != -1 && (engine.userId == -2 || engine.userId == userId);
    // Overwriting needs all that a new version needs: with status 0x10 the user may still make a
    // new version but not overwrite.
    m_canOverwrite = m_canNewVersion && (assetStatus & kNoOverwriteStatus) == 0;
    m_name = m_services.Localise("$testtrack_dlg_save_engine_enter_name");
    m_desc = m_services.Localise("$testtrack_dlg_save_engine_enter_desc");
}

void DlgSaveEngine::Press(int32_t mode)
{
    // A disabled choice cannot be pressed.
    if ((mode == kOverwrite && !m_canOverwrite) || (mode == kNewVersion && !m_canNewVersion))
        return;
    m_mode = mode;
}

void DlgSaveEngine::OnClick(const std::string& id)
{
    if (id == "DESC") {
        Press(kNewAsset);
        m_nameFocused = false;
        m_descFocused = true;
        if (!m_descTouched) {
            m_descTouched = true;
            m_desc.clear();
        }
    } else if (id == "IMEM" || id == "NEWV" || id == "OVRW") {
        Press(id == "IMEM" ? kInMemory : id == "OVRW" ? kOverwrite : kNewVersion);
        m_nameFocused = false;
        m_descFocused = false;
    } else if (id == "NEWA" || id == "NAME") {
        Press(kNewAsset);
        // A click on "NEWA" leaves the focus in the description if it is already there.
        if (id == "NAME" || !m_descFocused) {
            m_nameFocused = true;
            m_descFocused = false;
        }
        if (id == "NAME" && !m_nameTouched) {
            m_nameTouched = true;
            m_name.clear();
        }
    } else if (id == "VW_L") {
        OnOK();
    } else if (id == "VW_R") {
        m_services.CloseDialog();
    }
}

void DlgSaveEngine::OnOK()
{
    if (m_mode == kNewAsset && (GetName().empty() || GetDescription().empty())) {
        m_services.ShowNotice(m_services.Localise("$testtrack_dlg_save_engine_missing_name"));
        return;
    }
    // With no choice pressed the callback still runs and sees kNone. The dialog closes only after
    // it returns.
    if (m_callback)
        m_callback(*this);
    m_services.CloseDialog();
}
