#pragma once

#include "nodes/ClientPositionable.h"

// A scene node of its own: it can be switched off, and tells whether it is
// ready to be added to a scene.
class ClientNode : public ClientPositionable
{
public:
    explicit ClientNode(int32_t kind, const Zel::String& name = Zel::String()) : ClientPositionable(kind, name) {}

    // Sends only on a change.
    void SetEnabled(bool enabled);
    bool IsEnabled() const { return m_enabled; }
    virtual bool IsReady() const { return true; }

private:
    bool m_enabled = true;
};
