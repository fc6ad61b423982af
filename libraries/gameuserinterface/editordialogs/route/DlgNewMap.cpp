/*
 * Keeps the state behind the route-properties dialog and moves it between the user's edits and the
 * world's route and session records. The constructor takes a snapshot and fills the text fields;
 * RenderFrame, the units and the scale then write to the records straight away, while region,
 * description and thumbnail wait in the dialog until Apply. Apply commits and calls the callback,
 * Cancel puts the snapshot back, and both end in CloseWindow, which tells the services once. The
 * values confirmed last sit in one process-wide record behind a mutex.
 */
#include "route/DlgNewMap.h"

#include "module/WorldEditor.h"
#include "persistence/RouteInfo.h"
#include "persistence/SessionData.h"

#include <mutex>

namespace
{
// The values confirmed last, for the next new route of the run.
struct Remembered
{
    std::mutex lock;
    KUID region;
    int32_t scale = 0;
    int32_t units = 0;
};
Remembered& GetRemembered()
{
    // Built on the first call; the language makes that safe across threads, so the mutex inside
    // exists before anyone locks it.
    static Remembered r;
    return r;
}
std::string NewMapText(const CXString& s)
{
    // A null text becomes an empty string, because building a std::string from a null pointer is
    // undefined.
    return s.Text() ? std::string(s.Text()) : std::string();
}
} // namespace

KUID DlgNewMap::GetRememberedRegion()
{
    Remembered& r = GetRemembered();
    std::lock_guard<std::mutex> hold(r.lock);
    return r.region;
}

void DlgNewMap::ForgetRemembered()
{
    Remembered& r = GetRemembered();
    std::lock_guard<std::mutex> hold(r.lock);
    r.region = KUID();
    r.scale = 0;
    r.units = 0;
}

DlgNewMap::DlgNewMap(WorldEditor& editor, NewMapServices& services, Callback callback, bool isNew)
    : m_editor(editor), m_services(services), m_callback(std::move(callback)), m_new(isNew)
{
    m_title = m_services.Localise(m_new ? "$nwmp_title" : "$edmp_title");
    m_regions = m_services.ListRegions();
    RouteInfo* info = m_services.GetRouteInfo(true);
    SessionData* session = m_services.GetSessionData(true);
    if (info)
    {
        // The snapshot must be taken before the first RenderFrame, which overwrites the record's
        // name. It keeps the CXString itself, not the text copy the user edits.
        m_snapshotName = info->name;
        m_snapshotRegion = info->region;
        m_snapshotScale = info->workingScale;
        m_snapshotUnits = info->workingUnits;
        m_name = NewMapText(info->name);
        m_description = NewMapText(info->description);
    }
    if (session)
    {
        m_snapshotSessionName = session->name;
        m_sessionName = NewMapText(session->name);
    }
    // A route without a region starts with the one confirmed last. If that is null too, or is not
    // in the list, m_regionRow stays -1 and no region is selected.
    const KUID region = info && !info->region.IsNull() ? info->region : GetRememberedRegion();
    for (size_t i = 0; i < m_regions.size(); ++i)
        if (m_regions[i].kuid == region && !region.IsNull())
            m_regionRow = int32_t(i);
    if (m_new)
        m_regionDescription = m_services.GetAssetDescription(GetSelectedRegion());
    else if (info)
        RouteThumbnail::PadPixels(info->thumbnailWidth, info->thumbnailHeight, info->thumbnailPixels, m_thumbnail);
}

KUID DlgNewMap::GetSelectedRegion() const
{
    return m_regionRow >= 0 && size_t(m_regionRow) < m_regions.size() ? m_regions[size_t(m_regionRow)].kuid : KUID();
}

bool DlgNewMap::IsImperialOn() const
{
    const RouteInfo* info = m_services.GetRouteInfo(false);
    return info && info->workingUnits == 1;
}

bool DlgNewMap::IsMetricOn() const
{
    const RouteInfo* info = m_services.GetRouteInfo(false);
    return info && info->workingUnits == 0;
}

void DlgNewMap::SelectRegion(int32_t row)
{
    // A row outside the list becomes -1, for which GetSelectedRegion answers the null KUID. With 3
    // regions, rows 0 to 2 are kept and 3 turns into -1.
    m_regionRow = row >= 0 && size_t(row) < m_regions.size() ? row : -1;
}

void DlgNewMap::SetScaleIndex(int32_t index)
{
    RouteInfo* info = m_services.GetRouteInfo(false);
    // The working scale is an index into kScales, not a ratio: index 4 stands for 48.0. An index
    // outside 0 to 10 leaves the route's scale as it was.
    if (info && index >= 0 && size_t(index) < kScales.size())
        info->workingScale = index;
}

void DlgNewMap::RenderFrame()
{
    if (m_closed)
        return;
    // An empty box writes the localised default name to the route, but m_name stays empty, so the
    // default does not appear in the box as typed text.
    if (RouteInfo* info = m_services.GetRouteInfo(false))
        info->name = CXString(m_name.empty() ? m_services.Localise("$nwmp_name_default").c_str() : m_name.c_str());
    if (SessionData* session = m_services.GetSessionData(false))
        session->name = CXString(m_sessionName.empty() ? m_services.Localise("$nwmp_profile_default").c_str()
                                                       : m_sessionName.c_str());
}

void DlgNewMap::OnChildEvent(const std::string& id, int32_t code)
{
    if (m_closed)
        return;
    RouteInfo* info = m_services.GetRouteInfo(false);
    if (!info)
        return;
    if (code == 1 || code == 2)
    {
        if (id == "SETT" && !m_new)
        {
            m_hidden = true;
            m_services.SetHidden(true);
            // The weak pointer expires with the dialog, and it is tested before "this" is touched.
            // A capture answered after the dialog's destruction is therefore dropped.
            m_services.CaptureThumbnail([this, alive = std::weak_ptr<int>(m_alive)](const Zel::Bitmap* image) {
                // The capture may come back after the dialog went.
                if (!alive.expired())
                    OnThumbnailCaptured(image);
            });
        }
        else if (id == "VW_L")
            Apply();
        else if (id == "VW_R")
        {
            // A new route has no cancel: its right button confirms as the left one does.
            if (m_new)
                Apply();
            else
                Cancel();
        }
        else if (id == "EMPI")
            info->workingUnits = 1;
        else if (id == "METR")
            info->workingUnits = 0;
    }
    else if (code == 108 && id == "RSPC" && m_new)
        m_regionDescription = m_services.GetAssetDescription(GetSelectedRegion());
}

void DlgNewMap::OnKey(int32_t key)
{
    if (key == 27 && !m_new && !m_closed)
        Cancel();
}

void DlgNewMap::OnThumbnailCaptured(const Zel::Bitmap* image)
{
    // The dialog is shown again before the image is looked at, so a failed capture cannot leave it
    // hidden.
    m_hidden = false;
    m_services.SetHidden(false);
    if (!image || m_closed)
        return;
    // The picture is held only in the dialog until Apply. If the conversion or the padding fails,
    // the earlier thumbnail stays.
    std::unique_ptr<Zel::Bitmap> picture = RouteThumbnail::FromCapture(*image);
    RouteThumbnail::Padded padded;
    if (!picture || !RouteThumbnail::Pad(*picture, padded))
        return;
    m_thumbnail = std::move(padded);
    m_thumbnailChanged = true;
}

void DlgNewMap::Apply()
{
    if (m_closed)
        return;
    RouteInfo* info = m_services.GetRouteInfo(true);
    if (!info)
        return;
    // The lock is asked before the region, description or thumbnail is written, and a locked route
    // leaves the dialog open. A new route skips the question.
    if (!m_new && m_editor.IsLocked(true))
        return;
    // Set before the callback runs, so a callback that calls Close does not start a second Apply.
    m_applied = true;
    // Must come before the remembered values are stored, because they take the region back from
    // the route record. The description and the remembered values follow only after it.
    m_services.SetRegion(GetSelectedRegion());
    {
        Remembered& r = GetRemembered();
        std::lock_guard<std::mutex> hold(r.lock);
        r.region = info->region;
        r.scale = info->workingScale;
        r.units = info->workingUnits;
    }
    if (m_thumbnailChanged && m_thumbnail.IsSet())
    {
        RouteThumbnail::StoreInto(m_thumbnail, *info);
        m_services.SetSaveThumbnail(*info);
    }
    info->description = CXString(m_description.c_str());
    m_services.MarkRouteModified();
    if (m_callback)
        m_callback(*this);
    CloseWindow();
}

void DlgNewMap::Cancel()
{
    if (RouteInfo* info = m_services.GetRouteInfo(false))
    {
        info->name = m_snapshotName;
        // SetRegion also applies the region to the world, so it is called only when the region
        // really changed. The description needs no restoring, since only Apply writes it.
        if (info->region != m_snapshotRegion)
            m_services.SetRegion(m_snapshotRegion);
        info->workingScale = m_snapshotScale;
        info->workingUnits = m_snapshotUnits;
    }
    // The name boxes were written every frame: the session's name goes back too.
    if (SessionData* session = m_services.GetSessionData(false))
        session->name = m_snapshotSessionName;
    CloseWindow();
}

void DlgNewMap::Close()
{
    if (m_closed)
        return;
    if (m_new && !m_applied)
    {
        // Apply closes the dialog itself when it succeeds. It returns with the dialog still open
        // when there is no route record, and the window is then closed below without confirming.
        Apply();
        if (m_closed)
            return;
    }
    CloseWindow();
}

void DlgNewMap::CloseWindow()
{
    if (m_closed)
        return;
    // Set before the service call, so a call coming back into the dialog finds it closed and the
    // window is closed only once.
    m_closed = true;
    m_services.CloseWindow();
}
