#pragma once

#include "rules/DlgProfileEdit.h"

class W2WorldState;

// What the session-rules dialog asks outside the world: whether a driver
// module is the current one, texts and the window.
class ProfileEditHost
{
public:
    virtual ~ProfileEditHost() = default;
    virtual bool IsDriving() const = 0;
    virtual std::string Localise(const std::string& key) const = 0;
    virtual void CloseWindow() = 0;
};

// The session-rules dialog's services over a real world: the session data
// and the session-changed flag are the world's (its load-save part), so an
// accepted edit is saved with the session. World thread only.
class WorldProfileEditServices : public ProfileEditServices
{
public:
    WorldProfileEditServices(W2WorldState& world, ProfileEditHost& host) : m_world(world), m_host(host) {}

    SessionData* GetSessionData(bool create) override;
    void SetSessionChanged() override;
    bool IsDriving() const override { return m_host.IsDriving(); }
    std::string Localise(const std::string& key) const override { return m_host.Localise(key); }
    void CloseWindow() override { m_host.CloseWindow(); }

private:
    W2WorldState& m_world;
    ProfileEditHost& m_host;
};
