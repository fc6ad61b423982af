#include "account/OnlineAccountServices.h"

#include "account/AccountFormPost.h"
#include "clock/AppClock.h"

#include "account/ZorviaLogin.h"
#include "messaging/OnlineAccessClientEndpoint.h"
#include "settings/OnlineAccountSettings.h"
#include "strings/InterfaceTextDB.h"
#include "system/VoskLog.h"

std::string OnlineAccountServices::GetUserName() const
{
    std::string user, password, cookie;
    ZorviaLogin::GetCredentials(user, password, cookie);
    return user;
}

bool OnlineAccountServices::HasStoredCredential() const
{
    std::string user, password, cookie;
    ZorviaLogin::GetCredentials(user, password, cookie);
    return !password.empty();
}

int32_t OnlineAccountServices::QueryLoginStatus(bool startAttempt)
{
    std::string user, password, cookie;
    ZorviaLogin::GetCredentials(user, password, cookie);
    if (user.empty() || password.empty())
        return 2;
    if (!cookie.empty())
        return 5;
    if (startAttempt || !m_attemptStarted || m_attemptUser != user) {
        m_attempt = ZorviaLogin::RequestLoginAttempt();
        m_attemptUser = user;
        m_attemptStarted = true;
        return 1;
    }
    return ZorviaLogin::IsAttemptComplete(m_attempt) ? 4 : 1;
}

void OnlineAccountServices::StoreCredentials(const std::string& user, const std::string& password)
{
    if (!OnlineAccountSettings::StoreCredentials(m_wiring.secretFolder, user, password, m_wiring.manager))
        VoskLog::LogToCurrent(2, "OnlineAccountServices::StoreCredentials> the account could not be stored");
}

void OnlineAccountServices::RefreshCredentials()
{
    if (m_wiring.messaging)
        m_wiring.messaging->ReconnectIfCredentialsChanged();
}

double OnlineAccountServices::Now() const
{
    return m_wiring.clock ? m_wiring.clock() : AppClock::Get();
}

std::string OnlineAccountServices::Localise(const std::string& key) const
{
    return InterfaceTextDB::GetString(key.c_str(), true).TextOrEmpty();
}

std::unique_ptr<RegistrationRequest> OnlineAccountServices::PostForm(const std::string& url, const std::string& body)
{
    if (!m_wiring.manager)
        return nullptr;
    auto post = std::make_unique<AccountFormPost>(*m_wiring.manager,
                                                  m_wiring.accountApi.empty() ? url : m_wiring.accountApi, body);
    // A refused request is a finished one with an error: the dialog shows the network failure.
    return post;
}

void OnlineAccountServices::OpenTermsPrompt(std::function<void(bool)> onClosed)
{
    if (m_wiring.openTerms)
        m_wiring.openTerms(std::move(onClosed));
    else if (onClosed)
        onClosed(false); // no terms shown, none accepted
}

void OnlineAccountServices::CloseWindow()
{
    if (m_wiring.closeWindow)
        m_wiring.closeWindow();
}
