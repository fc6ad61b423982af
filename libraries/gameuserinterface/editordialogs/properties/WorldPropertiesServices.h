#pragma once

#include "properties/DlgProperties.h"

#include "undo/UndoItemRef.h"

#include <memory>

class UndoStateBuffer;
class W2WorldState;

// What the properties dialog asks outside the world's undo history: the
// world's preparation, script names, warnings, message boxes, texts, the window.
class PropertiesHost
{
public:
    virtual ~PropertiesHost() = default;
    virtual void PrepareWorld() = 0;
    virtual bool IsScriptNameTaken(const std::string& name) const = 0;
    virtual void ShowWarning(const std::string& text) = 0;
    virtual void ShowMessageBox(const std::string& text, int32_t flags, PropertiesServices::Confirm confirm) = 0;
    virtual std::string Localise(const std::string& key) const = 0;
    virtual void CloseWindow() = 0;
};

// The properties dialog's undo over a real world: the subject's state as it
// was at opening goes into a step of its own, which accept pushes onto the
// world's undo history and cancel drops; the rest goes to the host.
//
// World thread only.
class WorldPropertiesServices : public PropertiesServices
{
public:
    // subject: the undo reference of the edited item (a map object, stretch or vertex).
    WorldPropertiesServices(W2WorldState& world, const UndoItemRef& subject, PropertiesHost& host);
    ~WorldPropertiesServices() override;

    void PrepareWorld() override { m_host.PrepareWorld(); }
    bool IsScriptNameTaken(const std::string& name) const override { return m_host.IsScriptNameTaken(name); }
    void ShowWarning(const std::string& text) override { m_host.ShowWarning(text); }
    void ShowMessageBox(const std::string& text, int32_t flags, Confirm confirm) override
    {
        m_host.ShowMessageBox(text, flags, std::move(confirm));
    }
    void RecordUndoState() override;
    void PushUndoStep(bool routeModified, bool sessionModified) override;
    void DropUndoStep() override;
    std::string Localise(const std::string& key) const override { return m_host.Localise(key); }
    void CloseWindow() override { m_host.CloseWindow(); }

private:
    W2WorldState& m_world;
    UndoItemRef m_subject;
    PropertiesHost& m_host;
    std::unique_ptr<UndoStateBuffer> m_step;
};
