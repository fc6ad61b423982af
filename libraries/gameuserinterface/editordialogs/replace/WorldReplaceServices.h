#pragma once

#include "replace/DlgReplace.h"

#include "coordinates/WorldBox.h"

class Planner;

// What the replace dialog shows and asks outside the world: texts, the
// clock, messages, the yes/no question, the busy cursor and the editor's
// area-selection tool.
class ReplaceHost
{
public:
    virtual ~ReplaceHost() = default;
    virtual std::string Localise(const std::string& key) const = 0;
    virtual double Now() const = 0;
    virtual void ShowMessage(const std::string& text) = 0;
    virtual void AskYesNo(const std::string& text, std::function<void(bool)> onAnswer) = 0;
    virtual void SetBusyCursor(bool busy) = 0;
    virtual void SelectAreaTool(bool on) = 0;
};

// The replace dialog's services over the route editor's world: assets are
// described by their records' kind, the lock is the editor's (asking to
// unlock), one undo step holds the world's and the ground's changes, ground
// textures are replaced through the ground (the whole route, or the 720 m
// section under the pointer) and map objects through the world's object
// list, track and spline stretches through the track cell's replace (a
// structure asset replaces nothing; bridges, the track they carry, stretches
// whose "istrack" differs from the new asset's and those on locked layers
// stay; in an area, a stretch with an end vertex in its ground rectangle).
// Area 3 is the area the editor's area tool marked (nothing without one).
//
// World thread only: every call runs inside a job of the world.
class WorldReplaceServices final : public ReplaceServices
{
public:
    WorldReplaceServices(Planner& editor, ReplaceHost& host) : m_editor(editor), m_host(host) {}

    Asset Describe(const KUID& kuid) const override;
    std::string Localise(const std::string& key) const override { return m_host.Localise(key); }
    double Now() const override { return m_host.Now(); }
    void ShowMessage(const std::string& text) override { m_host.ShowMessage(text); }
    void AskYesNo(const std::string& text, std::function<void(bool)> onAnswer) override
    {
        m_host.AskYesNo(text, std::move(onAnswer));
    }
    void SetBusyCursor(bool busy) override { m_host.SetBusyCursor(busy); }
    void SelectAreaTool(bool on) override { m_host.SelectAreaTool(on); }

    bool IsRouteLocked() override;
    void BeginUndoStep() override;
    void EndUndoStep() override;
    void ReplaceTextures(const std::set<KUID>& targets, const KUID& source, bool keepTransform,
                         int32_t area) override;
    void ReplaceSplines(const std::set<KUID>& targets, const KUID& source, int32_t area) override;
    void ReplaceObjects(const std::set<KUID>& targets, const KUID& source, int32_t area) override;

private:
    // False for an area with nothing to replace in; box null for the route.
    bool AreaBox(int32_t area, WorldBox& box, const WorldBox*& use) const;

    Planner& m_editor;
    ReplaceHost& m_host;
};
