#pragma once

#include <cstdint>
#include <functional>
#include <string>

// What the editor's floating mini map needs: the remembered window places,
// the screen, the editor's key handling and the mini-map element.
class PlannerMiniMapServices
{
public:
    struct Rect
    {
        int32_t left = 0, top = 0, right = 0, bottom = 0;
    };
    virtual ~PlannerMiniMapServices() = default;
    // The place remembered under the dialog id; false when none.
    virtual bool GetRememberedPlace(uint32_t dialogId, Rect& place) const = 0;
    virtual void SetRememberedPlace(uint32_t dialogId, const Rect& place) = 0;
    virtual int32_t GetScreenHeight() const = 0;
    // The editor module's key handling; true when it took the key.
    virtual bool OnEditorKey(int32_t key) = 0;
    virtual void FocusMiniMap() = 0;
    virtual void SetMiniMapSize(int32_t width, int32_t height) = 0;
    virtual std::string Localise(const std::string& key) const = 0;
};

// The route editor's floating mini-map window: a first opening sits in the
// bottom-left corner, 20 pixels from both edges; keys the window does not
// take reach the editor; the map fills the window's view.
class DlgPlannerMiniMap
{
public:
    static constexpr uint32_t kDialogId = 0x4D4D4150; // "MMAP"

    DlgPlannerMiniMap(PlannerMiniMapServices& services, int32_t width, int32_t height,
                      std::function<bool(int32_t)> ownKeys = nullptr);

    bool OnKey(int32_t key);
    void RenderFrame(int32_t viewWidth, int32_t viewHeight);
    const std::string& GetTitle() const { return m_title; }

private:
    PlannerMiniMapServices& m_services;
    std::function<bool(int32_t)> m_ownKeys;
    std::string m_title;
};
