#include "account/DlgEulaPrompt.h"

#include "menubar/HelpAddress.h"

DlgEulaPrompt::DlgEulaPrompt(Services services, std::function<void(DlgEulaPrompt&)> callback, int32_t type)
    : m_services(std::move(services)), m_callback(std::move(callback))
{
    auto localise = [this](const std::string& key) { return m_services.localise ? m_services.localise(key) : key; };
    const std::string language = m_services.language ? m_services.language() : std::string();
    // The language is a setting of the user's: encoded, it cannot add query keys.
    m_address = std::string(kTermsHost) +
                "/games/gamefiles/holvar/scripts/VY_License_Text.php?lang=" + HelpAddress::PercentEncode(language) +
                "&type=" + std::to_string(type);
    if (m_services.download)
        m_download = m_services.download(m_address);
    if (type == 1)
        m_prompt = localise("$eula_prompt_vycoc");
    m_text = localise("$eula_downloading");
}

void DlgEulaPrompt::Draw()
{
    if (!m_download || !m_download->IsDone())
        return;
    std::string text;
    if (m_download->GetText(text)) {
        m_text = text;
        m_acceptEnabled = true;
    } else
        m_text = m_services.localise ? m_services.localise("$eula_download_failed") : "$eula_download_failed";
    m_download.reset();
}

void DlgEulaPrompt::OnChildEvent(const std::string& id, int32_t code)
{
    if (code != 1 || m_closed)
        return;
    if (id == "ACPT" && m_acceptEnabled) {
        m_accepted = true;
        Close();
    } else if (id == "CNCL")
        Close();
}

void DlgEulaPrompt::Close()
{
    if (m_closed)
        return;
    m_closed = true;
    m_download.reset();
    if (m_callback)
        m_callback(*this);
    if (m_services.closeWindow)
        m_services.closeWindow();
}
