#pragma once

#include "account/AccountServices.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

// The in-game dialog of the user's online account: the service's login status
// for the stored credentials, login attempts with a typed user name and
// password, and registering a new account once the service's terms are
// accepted. The account request goes as an HTTPS form POST: no secret in an
// address, a log or a cache. Polled every frame on the world-state thread.
class DlgVYLogin
{
public:
    enum Field : int32_t
    {
        kUser,
        kPass,
        kPass2,
        kEmail,
        kEmail2,
        kFirstName,
        kLastName,
        kFieldCount
    };
    // Accept button kinds.
    static constexpr int32_t kAcceptOn = 5, kAcceptOff = 6;
    static constexpr const char* kAccountApi = "https://account.q8mgames.com/index.php";
    // The dialog itself on a login or a finished registration, null on the
    // automatic close after a valid status.
    using Callback = std::function<void(DlgVYLogin*)>;

    DlgVYLogin(AccountServices& services, Callback loginCallback);

    void OnChildEvent(const std::string& id, int32_t code);
    // Typing into an input (reports a change, 108).
    void Type(Field field, const std::string& text);
    void Update();

    int32_t GetLoginStatus() const { return m_loginStatus; }
    int32_t GetRegistrationResult() const { return m_registrationResult; }
    const std::string& GetStatusText() const { return m_status; }
    const std::string& GetText(Field field) const { return m_fields[size_t(field)]; }
    bool IsInputEnabled() const { return m_inputsEnabled; }
    bool IsRegistering() const { return m_registering; }
    bool IsAcceptEnabled() const { return m_accept == kAcceptOn; }
    bool IsClosed() const { return m_closed; }
    // Password boxes show their text masked.
    static bool IsMasked(Field field) { return field == kPass || field == kPass2; }

    static bool IsValidPassword(const std::string& password);
    static bool IsValidEmail(const std::string& email);
    // The form body of the account request (each value percent-encoded).
    std::string BuildRegistrationBody() const;

private:
    void UpdateLoginStatus(bool startAttempt);
    bool ValidateRegistration();
    void SendRegistration();
    void StoreCredentials();
    void Close();
    void Finish(DlgVYLogin* argument);
    void SetAccept(bool on) { m_accept = on ? kAcceptOn : kAcceptOff; }
    std::string L(const std::string& key) const { return m_services.Localise(key); }

    AccountServices& m_services;
    Callback m_callback;
    std::array<std::string, kFieldCount> m_fields;
    std::string m_status;
    int32_t m_loginStatus = 0;
    double m_nextCheck = -1.0;
    double m_closeAt = -1.0;
    bool m_registering = false;
    std::unique_ptr<RegistrationRequest> m_request;
    int32_t m_registrationResult = -1;
    bool m_loginAttempted = false;
    bool m_inputsEnabled = true;
    int32_t m_accept = kAcceptOff;
    bool m_closed = false;
    std::string m_storedUser;
};
