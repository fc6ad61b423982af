#pragma once

#include "dialogwindows/LayoutDialogWindow.h"

#include "account/DlgVYLogin.h"

#include <memory>

// The account login window over "Interface/DlgVYLogin.txt": the inputs
// "USER", "PASS", "PAS2", "EMAL", "EML2", "NAM1", "NAM2" (the two password
// boxes masked), the status "STAT", the register button "RGST", the labels
// shown only while registering and the frame's accept and close buttons.
// The password box starts empty: a stored password never comes back out of
// the account service. The dialog is polled as the window draws. Once the
// user starts registering, the window grows by 60 above and below and the
// status moves down under the registration rows.
class DlgVYLoginWindow : public LayoutDialogWindow
{
public:
    // The services stay the caller's; the window's own close replaces theirs.
    // ownerSlot (when given) is cleared as the window closes.
    DlgVYLoginWindow(UIWindowSystem* system, AccountServices& services, DlgVYLogin::Callback loginCallback,
                     DialogRect** ownerSlot = nullptr);
    ~DlgVYLoginWindow() override;

    DlgVYLogin& GetLogin() { return *m_login; }
    // The dialog's per-frame poll and the elements brought up to date.
    void UpdateFrame() override;

protected:
    void OnElement(const std::string& id, int32_t code) override;

private:
    class Services;
    void Sync();

    std::unique_ptr<Services> m_services;
    std::unique_ptr<DlgVYLogin> m_login;
    bool m_syncing = false;
    bool m_grown = false;
};
