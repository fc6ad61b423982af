#include "account/DlgVYLogin.h"

#include "menubar/HelpAddress.h"
#include "streams/CXStreamDynamicBuffer.h"
#include "containers/TagContainer.h"

#include <algorithm>

namespace dlgvylogin {
void ReplaceAll(std::string& text, const std::string& from, const std::string& to)
{
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

// The "result" tag of the service's reply; -2 when unreadable or absent.
int32_t ReadResult(const std::string& reply)
{
    CXStreamDynamicBuffer stream;
    stream.Write(reply.data(), reply.size());
    stream.Seek(0, 0);
    TagContainer tags;
    if (!tags.LoadFromStream(stream, false))
        return -2;
    return tags.GetInt(Zel::PString("result"), -2);
}
} // namespace dlgvylogin

DlgVYLogin::DlgVYLogin(AccountServices& services, Callback loginCallback)
    : m_services(services), m_callback(std::move(loginCallback))
{
    SetAccept(false);
    // The user name comes back; the password stays with the service.
    m_fields[kUser] = services.GetUserName();
    m_storedUser = m_fields[kUser];
    UpdateLoginStatus(false);
}

void DlgVYLogin::UpdateLoginStatus(bool startAttempt)
{
    m_loginStatus = m_services.QueryLoginStatus(startAttempt);
    const double now = m_services.Now();
    m_nextCheck = m_loginStatus == 1 ? now + 0.5 : -1.0;
    if (m_loginStatus != 5)
        m_closeAt = -1.0;
    std::string text;
    switch (m_loginStatus) {
    case 1:
        text = L("$lnch_net_status_querying");
        break;
    case 2:
        text = L(m_callback ? "$dlg_vylogin_no_login_callback" : "$lnch_net_status_no_login");
        break;
    case 3:
        text = L("$lnch_net_status_offline");
        break;
    case 4:
        text = L("$lnch_net_status_invalid");
        break;
    case 5:
        text = L("$lnch_net_status_valid");
        if (m_callback || m_loginAttempted)
            m_closeAt = now + 5.0;
        break;
    default:
        break;
    }
    if (m_loginStatus != 1 && m_loginStatus != 5) {
        m_loginAttempted = false;
        text += "\r\n\r\n" + L("$lnch_net_status_invalid_extra");
    }
    m_status = text;
    SetAccept(m_loginStatus != 1);
}

void DlgVYLogin::StoreCredentials()
{
    // Only a typed password is handed on; an untouched (empty) box keeps
    // the credential the service already holds.
    const std::string& user = m_fields[kUser];
    const std::string& password = m_fields[kPass];
    if (user == m_storedUser && password.empty())
        return;
    m_services.StoreCredentials(user, password);
    m_storedUser = user;
}

void DlgVYLogin::Type(Field field, const std::string& text)
{
    if (!m_inputsEnabled || field < 0 || field >= kFieldCount)
        return;
    m_fields[size_t(field)] = text;
    OnChildEvent(field == kUser ? "USER" : field == kPass ? "PASS" : "EDIT", 108);
}

void DlgVYLogin::OnChildEvent(const std::string& id, int32_t code)
{
    if (m_closed)
        return;
    static const char* const kInputs[] = {"USER", "PASS", "PAS2", "EMAL", "EML2", "NAM1", "NAM2", "EDIT"};
    const bool input = std::find(std::begin(kInputs), std::end(kInputs), id) != std::end(kInputs);
    if (code == 1 && id == "RGST") {
        m_registering = true;
        m_status = L("$dlg_vylogin_register_err_all_fields");
        return;
    }
    if (code == 1 && id == "VW_L") {
        if (m_registering) {
            if (m_registrationResult == 0 || m_registrationResult == 3) {
                Finish(this);
                return;
            }
            if (ValidateRegistration())
                m_services.OpenTermsPrompt([this](bool accepted) {
                    if (accepted)
                        SendRegistration();
                    else
                        m_inputsEnabled = true;
                });
            return;
        }
        if (m_loginStatus == 5)
            Finish(this);
        else {
            StoreCredentials();
            m_loginAttempted = true;
            UpdateLoginStatus(true);
        }
        m_services.RefreshCredentials();
        return;
    }
    if (code == 1 && id == "VW_R") {
        Close();
        return;
    }
    if (code == 108 && input) {
        m_loginStatus = 0;
        m_status.clear();
        m_nextCheck = m_services.Now() + 3.0;
        m_closeAt = -1.0;
        m_request.reset();
        m_registrationResult = -1;
        SetAccept(true);
        return;
    }
    if (code == 109 && input) {
        if (m_registering)
            ValidateRegistration();
        else if (m_loginStatus == 0) {
            StoreCredentials();
            UpdateLoginStatus(true);
        }
        m_services.RefreshCredentials();
    }
}

void DlgVYLogin::Update()
{
    if (m_closed)
        return;
    const double now = m_services.Now();
    if (m_nextCheck > 0.0 && now > m_nextCheck) {
        if (m_registering)
            ValidateRegistration();
        else {
            StoreCredentials();
            UpdateLoginStatus(false);
        }
    }
    if (m_closeAt > 0.0 && now > m_closeAt) {
        Finish(nullptr);
        return;
    }
    if (m_request && m_request->IsFinished()) {
        if (m_request->GetError() != 0)
            m_registrationResult = -2;
        else {
            m_registrationResult = dlgvylogin::ReadResult(m_request->GetReply());
            if (m_registrationResult == 0)
                StoreCredentials();
        }
        m_request.reset();
        ValidateRegistration();
    }
}

bool DlgVYLogin::IsValidPassword(const std::string& password)
{
    if (password.size() < 5)
        return false;
    for (char c : password)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_'))
            return false;
    return true;
}

bool DlgVYLogin::IsValidEmail(const std::string& email)
{
    const size_t at = email.find('@');
    if (at == std::string::npos || at == 0)
        return false;
    return email.find('.', at) != std::string::npos;
}

bool DlgVYLogin::ValidateRegistration()
{
    m_nextCheck = -1.0;
    auto fail = [this](const std::string& key) {
        m_status = L(key);
        SetAccept(false);
        return false;
    };
    const auto& f = m_fields;
    if (f[kUser].empty() || f[kPass].empty() || f[kPass2].empty() || f[kEmail].empty() || f[kFirstName].empty() ||
        f[kLastName].empty())
        return fail("$dlg_vylogin_register_err_all_fields");
    if (!IsValidPassword(f[kPass]))
        return fail("$dlg_vylogin_register_err_pass_invalid");
    if (f[kPass] != f[kPass2])
        return fail("$dlg_vylogin_register_err_pass_match");
    if (!IsValidEmail(f[kEmail]))
        return fail("$dlg_vylogin_register_err_email_invalid");
    if (f[kEmail] != f[kEmail2])
        return fail("$dlg_vylogin_register_err_email_match");
    if (f[kFirstName].size() < 2 || f[kLastName].size() < 2)
        return fail("$dlg_vylogin_register_err_name");

    std::string text = m_request ? L("$dlg_vylogin_register_wait") : std::string();
    switch (m_registrationResult) {
    case -1:
        break;
    case 0:
        text = L("$dlg_vylogin_register_success") + " " +
               L(m_callback ? "$dlg_vylogin_register_success_continue" : "$dlg_vylogin_register_success_return");
        break;
    case 1:
        text = L("$dlg_vylogin_register_err_username");
        dlgvylogin::ReplaceAll(text, "$(USERNAME)", f[kUser]);
        break;
    case 2:
        text = L("$dlg_vylogin_register_err_email_in_use");
        dlgvylogin::ReplaceAll(text, "$(EMAIL)", f[kEmail]);
        break;
    case 3:
        text = L("$dlg_vylogin_register_err_banned");
        break;
    case 4:
        text = L("$dlg_vylogin_register_err_params");
        break;
    case -2:
        text = L("$dlg_vylogin_register_err_network");
        break;
    default:
        text = L("$dlg_vylogin_register_err_unknown");
        dlgvylogin::ReplaceAll(text, "$(ERROR)", std::to_string(m_registrationResult));
        break;
    }
    if (text.empty()) {
        m_status = L("$dlg_vylogin_register_good_details");
        SetAccept(true);
        return true;
    }
    m_status = text;
    if (m_registrationResult != 0 && m_registrationResult != 3)
        m_inputsEnabled = true;
    const bool ok = !m_request && m_registrationResult != 3;
    SetAccept(ok);
    return ok;
}

std::string DlgVYLogin::BuildRegistrationBody() const
{
    using HelpAddress::PercentEncode;
    return "cmd=create_vy_account&u=" + PercentEncode(m_fields[kUser]) + "&p=" + PercentEncode(m_fields[kPass]) +
           "&e=" + PercentEncode(m_fields[kEmail]) + "&fn=" + PercentEncode(m_fields[kFirstName]) +
           "&ln=" + PercentEncode(m_fields[kLastName]);
}

void DlgVYLogin::SendRegistration()
{
    if (m_registrationResult == 0 || m_registrationResult == 3)
        return;
    m_inputsEnabled = false;
    m_status = L("$dlg_vylogin_register_wait");
    SetAccept(false);
    m_request.reset();
    m_registrationResult = -1;
    m_request = m_services.PostForm(kAccountApi, BuildRegistrationBody());
    if (!m_request) {
        m_registrationResult = -2;
        ValidateRegistration();
    }
}

void DlgVYLogin::Finish(DlgVYLogin* argument)
{
    // A banned registration (3) is no login: report nothing, only close.
    const bool banned = m_registering && m_registrationResult == 3;
    if (m_callback && !banned)
        m_callback(argument);
    Close();
}

void DlgVYLogin::Close()
{
    if (m_closed)
        return;
    m_closed = true;
    m_request.reset();
    m_services.CloseWindow();
}
