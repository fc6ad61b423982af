#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

// A download of the terms text (cached copies allowed).
class TermsDownload
{
public:
    virtual ~TermsDownload() = default;
    virtual bool IsDone() const = 0;
    // False on an error, a cancel or a result that cannot be read.
    virtual bool GetText(std::string& text) const = 0;
};

// The service's terms, shown before an account is registered: downloaded in
// the user's interface language each time the prompt opens; accept or cancel.
// The callback runs once, however the prompt closes; only accept sets
// accepted.
class DlgEulaPrompt
{
public:
    struct Services
    {
        std::function<std::string(const std::string&)> localise;
        std::function<std::string()> language; // "interface"/"language"
        std::function<std::unique_ptr<TermsDownload>(const std::string& address)> download;
        std::function<void()> closeWindow;
    };
    static constexpr const char* kTermsHost = "https://www.q8mgames.com";

    DlgEulaPrompt(Services services, std::function<void(DlgEulaPrompt&)> callback, int32_t type);

    // Every frame before drawing: takes the text once the download is done.
    void Draw();
    void OnChildEvent(const std::string& id, int32_t code);
    void Close();

    bool IsAccepted() const { return m_accepted; }
    bool IsAcceptEnabled() const { return m_acceptEnabled; }
    bool HoldsDownload() const { return m_download != nullptr; }
    const std::string& GetPrompt() const { return m_prompt; }
    const std::string& GetText() const { return m_text; }
    const std::string& GetAddress() const { return m_address; }

private:
    Services m_services;
    std::function<void(DlgEulaPrompt&)> m_callback;
    std::unique_ptr<TermsDownload> m_download;
    bool m_accepted = false;
    bool m_acceptEnabled = false;
    bool m_closed = false;
    std::string m_prompt, m_text, m_address;
};
