#pragma once

#include "account/AccountServices.h"

#include <cstdint>
#include <functional>
#include <string>

class DownloadManager;
class OnlineAccessClientEndpoint;

// The login dialog's services over the process's account state
// (ZorviaLogin), the user settings' "internet" section with the password's
// own 0600 file (OnlineAccountSettings), the download manager and the
// interface's clock and string table. What belongs to the window (its
// close, the terms prompt) comes from the window that owns the dialog.
//
// The password is handed to the login and its file only: it is never put
// into the settings, a log line or an address.
class OnlineAccountServices : public AccountServices
{
public:
    struct Wiring
    {
        DownloadManager* manager = nullptr;
        // Where the password's file is kept (the user data folder).
        std::string secretFolder;
        // The account API; empty for the service's default address.
        std::string accountApi;
        OnlineAccessClientEndpoint* messaging = nullptr;
        std::function<void(std::function<void(bool)>)> openTerms;
        std::function<void()> closeWindow;
        // The global clock; the interface's clock when empty.
        std::function<double()> clock;
    };

    explicit OnlineAccountServices(Wiring wiring) : m_wiring(std::move(wiring)) {}
    void SetCloseWindow(std::function<void()> close) { m_wiring.closeWindow = std::move(close); }

    std::string GetUserName() const override;
    bool HasStoredCredential() const override;
    // 2 without a user name or password, 5 while the login holds a session,
    // 1 while an attempt runs (one is started for credentials not tried
    // yet), 4 when the last attempt ended without a session.
    int32_t QueryLoginStatus(bool startAttempt) override;
    void StoreCredentials(const std::string& user, const std::string& password) override;
    void RefreshCredentials() override;
    double Now() const override;
    std::string Localise(const std::string& key) const override;
    std::unique_ptr<RegistrationRequest> PostForm(const std::string& url, const std::string& body) override;
    void OpenTermsPrompt(std::function<void(bool)> onClosed) override;
    void CloseWindow() override;

private:
    Wiring m_wiring;
    uint32_t m_attempt = 0;
    std::string m_attemptUser;
    bool m_attemptStarted = false;
};
