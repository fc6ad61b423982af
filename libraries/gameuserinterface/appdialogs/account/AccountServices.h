#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

// The running account-creation request of the download manager.
class RegistrationRequest
{
public:
    virtual ~RegistrationRequest() = default;
    virtual bool IsFinished() const = 0;
    // Non-zero when the download failed or was cancelled.
    virtual int32_t GetError() const = 0;
    // The reply: a text configuration container.
    virtual std::string GetReply() const = 0;
};

// What the login dialog needs of the account service, the settings, the
// download manager and the window system. The password never comes back out
// of the service: it keeps a login credential of its own in a file only the
// user can read, and the dialog's password box starts empty.
class AccountServices
{
public:
    virtual ~AccountServices() = default;
    virtual std::string GetUserName() const = 0;
    virtual bool HasStoredCredential() const = 0;
    // Status of the stored credentials: 1 querying, 2 no login, 3 offline,
    // 4 invalid, 5 valid; a new login attempt first when asked.
    virtual int32_t QueryLoginStatus(bool startAttempt) = 0;
    // Keeps the user name in the settings and hands the password to the
    // service's credential store; called only when they changed.
    virtual void StoreCredentials(const std::string& user, const std::string& password) = 0;
    virtual void RefreshCredentials() = 0;
    // The global clock, seconds.
    virtual double Now() const = 0;
    virtual std::string Localise(const std::string& key) const = 0;
    // An HTTPS POST of a form body to the account API, never cached and never
    // logged (the body holds the password).
    virtual std::unique_ptr<RegistrationRequest> PostForm(const std::string& url, const std::string& body) = 0;
    // The service's terms; the callback gets whether the user accepted.
    virtual void OpenTermsPrompt(std::function<void(bool)> onClosed) = 0;
    virtual void CloseWindow() = 0;
};
