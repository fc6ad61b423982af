/*
 * Mirrors a DlgVYLogin into the elements of a layout. The login object holds the state: box edits
 * and other events go into it through OnElement, and Sync then copies its texts, masks, enabled
 * state and status back out. UpdateFrame repeats that copy after polling the login, so answers
 * that arrive between events also show up. The m_syncing flag stops the window's own writes from
 * returning as user input.
 */
#include "dialogwindows/DlgVYLoginWindow.h"

#include "controls/IEditBox.h"
#include "static/IStatic.h"

namespace {

struct Input
{
    const char* id;
    DlgVYLogin::Field field;
};
// The table serves both directions: Sync writes each field to its box, and OnElement finds the
// field for the box that changed.
constexpr Input kInputs[] = {{"USER", DlgVYLogin::kUser},    {"PASS", DlgVYLogin::kPass},
                             {"PAS2", DlgVYLogin::kPass2},   {"EMAL", DlgVYLogin::kEmail},
                             {"EML2", DlgVYLogin::kEmail2},  {"NAM1", DlgVYLogin::kFirstName},
                             {"NAM2", DlgVYLogin::kLastName}};
// Shown only while registering.
constexpr const char* kRegistration[] = {"PS2L", "PAS2", "EMLL", "EMAL", "EM2L",
                                         "EML2", "NM1L", "NAM1", "NM2L", "NAM2"};

} // namespace

// The caller's account services, with the close going to this window.
class DlgVYLoginWindow::Services : public AccountServices
{
public:
    Services(AccountServices& inner, DlgVYLoginWindow& window) : m_inner(inner), m_window(window) {}
    std::string GetUserName() const override { return m_inner.GetUserName(); }
    bool HasStoredCredential() const override { return m_inner.HasStoredCredential(); }
    int32_t QueryLoginStatus(bool startAttempt) override { return m_inner.QueryLoginStatus(startAttempt); }
    void StoreCredentials(const std::string& user, const std::string& password) override
    {
        m_inner.StoreCredentials(user, password);
    }
    void RefreshCredentials() override { m_inner.RefreshCredentials(); }
    double Now() const override { return m_inner.Now(); }
    std::string Localise(const std::string& key) const override { return m_inner.Localise(key); }
    std::unique_ptr<RegistrationRequest> PostForm(const std::string& url, const std::string& body) override
    {
        return m_inner.PostForm(url, body);
    }
    void OpenTermsPrompt(std::function<void(bool)> onClosed) override { m_inner.OpenTermsPrompt(std::move(onClosed)); }
    // The one call not passed on to the caller's services: the login object closes this window
    // instead.
    void CloseWindow() override { m_window.CloseWindow(); }

private:
    AccountServices& m_inner;
    DlgVYLoginWindow& m_window;
};

DlgVYLoginWindow::DlgVYLoginWindow(UIWindowSystem* system, AccountServices& services,
                                   DlgVYLogin::Callback loginCallback, DialogRect** ownerSlot)
    : LayoutDialogWindow(system, "LyrDlgVYLogin", ownerSlot), m_services(std::make_unique<Services>(services, *this))
{
    ReadLayout("Interface/DlgVYLogin.txt");
    Show(kAcceptDisabled, kCloseButton);
    if (auto* status = dynamic_cast<IStatic*>(Find("STAT")))
        status->SetWrap(true);
    for (const char* id : kRegistration)
        if (IElement* element = Find(id))
            element->SetVisible(false);
    // Made after the layout is read and shown; until then m_login is null, and OnElement and Sync
    // return at once.
    m_login = std::make_unique<DlgVYLogin>(*m_services, std::move(loginCallback));
    if (IElement* user = Find("USER"))
        user->TakeFocus();
    Sync();
}

DlgVYLoginWindow::~DlgVYLoginWindow()
{
    // The dialog drops its request before its services go.
    m_login.reset();
}

void DlgVYLoginWindow::Sync()
{
    // Tested here as well as in UpdateFrame, because the call made just before Sync may have
    // closed the window through the services.
    if (!m_login || IsWindowClosed())
        return;
    m_syncing = true;
    for (const Input& input : kInputs) {
        auto* box = dynamic_cast<IEditBox*>(Find(input.id));
        if (!box)
            continue;
        // Sync runs every frame, so a box whose text already matches is left alone.
        if (box->GetText() != m_login->GetText(input.field))
            box->SetText(m_login->GetText(input.field), false);
        box->password = DlgVYLogin::IsMasked(input.field);
        box->SetDisabled(!m_login->IsInputEnabled());
    }
    // Done once, guarded by m_grown, since Sync runs again every frame. A window from 200 to 500
    // becomes 140 to 560: 120 taller, the same amount the layer's bottom gains, so the layer keeps
    // up with the window.
    if (m_login->IsRegistering() && !m_grown) {
        m_grown = true;
        top -= 60.0f;
        bottom += 60.0f;
        GetLayer().bottom += 120.0f;
        if (IElement* status = Find("STAT"))
            status->MoveBy(0.0f, 150.0f);
    }
    if (m_login->IsRegistering()) {
        for (const char* id : kRegistration)
            if (IElement* element = Find(id))
                element->SetVisible(true);
        if (IElement* registerButton = Find("RGST"))
            registerButton->SetVisible(false);
    }
    if (IElement* status = Find("STAT"))
        status->SetText(Zel::PString(m_login->GetStatusText().c_str()));
    // Also places the overlay buttons again from the current height, which moves them to the new
    // bottom edge after the growth above.
    SetOverlays(m_login->IsAcceptEnabled() ? kAccept : kAcceptDisabled, kCloseButton);
    m_syncing = false;
}

void DlgVYLoginWindow::UpdateFrame()
{
    LayoutDialogWindow::UpdateFrame();
    if (!m_login || IsWindowClosed())
        return;
    m_login->Update();
    Sync();
}

void DlgVYLoginWindow::OnElement(const std::string& id, int32_t code)
{
    if (m_syncing || !m_login)
        return;
    // A text change ends in this branch even when no input has the id, so OnChildEvent does not
    // see text changes.
    if (code == IEditBox::kTextChanged) {
        for (const Input& input : kInputs)
            if (id == input.id)
                if (auto* box = dynamic_cast<IEditBox*>(Find(input.id))) {
                    m_login->Type(input.field, box->GetText());
                    Sync();
                    return;
                }
        return;
    }
    m_login->OnChildEvent(id, code);
    Sync();
}
