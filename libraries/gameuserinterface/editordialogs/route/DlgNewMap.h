#pragma once

#include "kuid/KUID.h"
#include "route/RouteThumbnail.h"
#include "text/CXString.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class WorldEditor;
struct RouteInfo;
struct SessionData;

// What the route-properties dialog reads and writes of the editor's world.
class NewMapServices
{
public:
    struct Region
    {
        std::string name;
        KUID kuid;
    };
    using CaptureCallback = std::function<void(const Zel::Bitmap*)>;

    virtual ~NewMapServices() = default;
    virtual RouteInfo* GetRouteInfo(bool create) = 0;
    virtual SessionData* GetSessionData(bool create) = 0;
    // Stores the region with its spec and applies it (and its geographic
    // origin) to the world.
    virtual void SetRegion(const KUID& region) = 0;
    // The region assets the editor's asset lister finds for "REGN".
    virtual std::vector<Region> ListRegions() = 0;
    virtual std::string GetAssetDescription(const KUID& kuid) = 0;
    // A capture of the 3-D view, answered later (or at once) on this thread.
    virtual void CaptureThumbnail(CaptureCallback callback) = 0;
    // The world's save thumbnail becomes the route's and is written with it.
    virtual void SetSaveThumbnail(const RouteInfo& info) = 0;
    virtual void MarkRouteModified() = 0;
    virtual std::string Localise(const std::string& key) const = 0;
    virtual void SetHidden(bool hidden) = 0;
    virtual void CloseWindow() = 0;
};

// Names and describes a new route ("new" mode: closing in any way confirms)
// or edits the open route's properties ("edit" mode: name, description,
// region, scale, units and thumbnail; cancel puts the name, the session name,
// region, scale and units back). The name boxes are live: each frame writes
// them to the route and the session. Confirming on a locked route opens the
// unlock request instead and writes nothing.
class DlgNewMap
{
public:
    struct Scale
    {
        const char* key;
        float ratio;
    };
    static constexpr std::array<Scale, 11> kScales = {{{"$conv_scale_real", 1.0f},
                                                       {"$conv_scale_g", 22.5f},
                                                       {"$conv_scale_half", 24.0f},
                                                       {"$conv_scale_#1", 32.0f},
                                                       {"$conv_scale_o", 48.0f},
                                                       {"$conv_scale_s", 64.5f},
                                                       {"$conv_scale_oo", 76.2f},
                                                       {"$conv_scale_ho", 87.1f},
                                                       {"$conv_scale_tt", 120.0f},
                                                       {"$conv_scale_n", 160.0f},
                                                       {"$conv_scale_z", 220.0f}}};
    using Callback = std::function<void(DlgNewMap&)>;

    DlgNewMap(WorldEditor& editor, NewMapServices& services, Callback callback, bool isNew);

    void RenderFrame();
    void OnChildEvent(const std::string& id, int32_t code);
    void OnThumbnailCaptured(const Zel::Bitmap* image);
    void Close();
    // Escape in edit mode.
    void OnKey(int32_t key);

    // The boxes and lists the user edits.
    void SetNameText(const std::string& t) { m_name = t; }
    void SetSessionNameText(const std::string& t) { m_sessionName = t; }
    void SetDescriptionText(const std::string& t) { m_description = t; }
    // Picks a row of "RSPC" (-1: none); code 108 follows as the list reports it.
    void SelectRegion(int32_t row);
    void SetScaleIndex(int32_t index);

    const std::string& GetTitle() const { return m_title; }
    const std::string& GetNameText() const { return m_name; }
    const std::string& GetSessionNameText() const { return m_sessionName; }
    const std::string& GetDescriptionText() const { return m_description; }
    const std::string& GetRegionDescription() const { return m_regionDescription; }
    const std::vector<NewMapServices::Region>& GetRegions() const { return m_regions; }
    KUID GetSelectedRegion() const;
    bool IsImperialOn() const;
    bool IsMetricOn() const;
    const RouteThumbnail::Padded& GetThumbnail() const { return m_thumbnail; }
    bool IsThumbnailChanged() const { return m_thumbnailChanged; }
    bool IsClosed() const { return m_closed; }
    bool IsHidden() const { return m_hidden; }

    // The values the last confirm remembered for the next new route.
    static KUID GetRememberedRegion();
    static void ForgetRemembered();

private:
    void Apply();
    void Cancel();
    void CloseWindow();

    WorldEditor& m_editor;
    NewMapServices& m_services;
    Callback m_callback;
    bool m_new;
    std::string m_title;
    // The snapshot cancel restores.
    CXString m_snapshotName, m_snapshotSessionName;
    KUID m_snapshotRegion;
    int32_t m_snapshotScale = 0, m_snapshotUnits = 0;
    std::string m_name, m_sessionName, m_description, m_regionDescription;
    std::vector<NewMapServices::Region> m_regions;
    int32_t m_regionRow = -1;
    RouteThumbnail::Padded m_thumbnail;
    bool m_thumbnailChanged = false;
    bool m_hidden = false;
    bool m_applied = false;
    bool m_closed = false;
    std::shared_ptr<int> m_alive = std::make_shared<int>(0);
};
