/*
 * Holds the choice of one source and a list of targets, filters what may enter it and turns it
 * into one replacement call on the services. Drops and button events change this state. Go sorts
 * the source into a kind, collects the targets that fit it in m_matched and passes control to Run,
 * at once or after the user agrees to a partial replacement. Run relies on m_sourceKind and
 * m_matched as Go left them.
 */
#include "replace/DlgReplace.h"

#include <algorithm>

DlgReplace::DlgReplace(ReplaceServices& services) : m_services(services)
{
}

// A refusal also shows a warning, but not within 30 seconds of the last one: refusals at 100 and
// 120 seconds give one message, and one at 131 gives a second. The first refusal warns at once
// because m_lastWarning starts at -1.0e9.
bool DlgReplace::IsReplaceableAsset(const KUID& kuid)
{
    const ReplaceServices::Asset asset = m_services.Describe(kuid);
    bool refused = asset.kind == ReplaceServices::Kind::SceneryWithTrack ||
                   asset.kind == ReplaceServices::Kind::Vehicle;
    if (asset.kind == ReplaceServices::Kind::Spline)
        refused = asset.isBridge || asset.raisedOrLowered || asset.linksSplines;
    if (!refused)
        return true;
    const double now = m_services.Now();
    if (now - m_lastWarning > kWarningInterval)
    {
        m_lastWarning = now;
        m_services.ShowMessage(m_services.Localise("$dlgreplace_invalid_assets_warn"));
    }
    return false;
}

bool DlgReplace::IsEnabled(const std::string& id) const
{
    if (id == "CLRS")
        return HasSource();
    if (id == "CLRT")
        return !m_targets.empty();
    if (id == "_GO_")
        return HasSource() && !m_targets.empty();
    if (id == "TRSC")
        return m_keepEnabled;
    return true;
}

void DlgReplace::SetSource(const KUID& kuid)
{
    // The old source goes before the new asset is checked, so a refused asset leaves the dialog
    // with no source.
    m_sourceEntry = KUID::Null();
    m_sourceIsTexture = false;
    const ReplaceServices::Asset asset = m_services.Describe(kuid);
    if (asset.kind == ReplaceServices::Kind::Texture)
    {
        m_sourceEntry = kuid;
        m_sourceIsTexture = true;
        m_keepEnabled = true;
        return;
    }
    if (!IsReplaceableAsset(kuid))
        return;
    m_sourceEntry = kuid;
    m_keepEnabled = false;
    m_keepTransform = false;
}

void DlgReplace::AddTarget(const KUID& kuid)
{
    if (!IsReplaceableAsset(kuid))
        return;
    // A repeated target would make the set m_matched smaller than m_targets, and Go would then ask
    // about a mismatch.
    if (std::find(m_targets.begin(), m_targets.end(), kuid) == m_targets.end())
        m_targets.push_back(kuid);
}

void DlgReplace::ClearSource()
{
    m_sourceEntry = KUID::Null();
    m_sourceIsTexture = false;
    m_keepEnabled = false;
    m_keepTransform = false;
}

void DlgReplace::ClearTargets()
{
    m_targets.clear();
}

void DlgReplace::DragOut(const std::string& list, const KUID& kuid)
{
    if (list == "SRCE" && m_sourceEntry == kuid)
        ClearSource();
    else if (list == "TRGT")
        m_targets.erase(std::remove(m_targets.begin(), m_targets.end(), kuid), m_targets.end());
}

void DlgReplace::Drop(const std::string& list, const KUID& kuid)
{
    if (kuid.IsNull())
        return;
    if (list == "SRCE")
        SetSource(kuid);
    else if (list == "TRGT")
        AddTarget(kuid);
}

void DlgReplace::SelectArea(int32_t row)
{
    m_areaRow = row;
    // The row must be stored first, since this event derives m_areaToolShown from m_areaRow.
    OnChildEvent("AREA", 108);
}

void DlgReplace::SetKeepTransform(bool on)
{
    if (m_keepEnabled)
        m_keepTransform = on;
}

void DlgReplace::OnChildEvent(const std::string& id, int32_t code)
{
    if (code == 1)
    {
        if (id == "CLRS")
            ClearSource();
        else if (id == "CLRT")
            ClearTargets();
        else if (id == "_GO_")
            Go();
        else if (id == "TRSC")
            SetKeepTransform(!m_keepTransform);
        else if (id == "SELA")
        {
            m_selectArea = !m_selectArea;
            m_services.SelectAreaTool(m_selectArea);
        }
    }
    else if (code == 108 && id == "AREA")
        m_areaToolShown = m_areaRow == 2;
    else if (code == 102 && id == "AREA")
        m_selectArea = false;
}

void DlgReplace::Go()
{
    if (!HasSource() || m_targets.empty())
        return;
    m_matched.clear();
    // 3 means no usable kind. It stays when the source fits none of the tests below; then no
    // target matches and Run does nothing.
    m_sourceKind = 3;
    const ReplaceServices::Asset source = m_services.Describe(m_sourceEntry);
    using Kind = ReplaceServices::Kind;
    const bool sourceTrackside = source.kind == Kind::Trackside;
    if (source.kind == Kind::Texture)
        m_sourceKind = 0;
    else if (source.kind == Kind::Spline)
        m_sourceKind = 1;
    else if (source.kind == Kind::MapObject || sourceTrackside)
        m_sourceKind = 2;
    for (const KUID& target : m_targets)
    {
        const ReplaceServices::Asset asset = m_services.Describe(target);
        bool match = false;
        if (m_sourceKind == 0)
            match = asset.kind == Kind::Texture;
        else if (m_sourceKind == 1)
            match = asset.kind == Kind::Spline && asset.isTrack == source.isTrack;
        else if (m_sourceKind == 2)
            match = (asset.kind == Kind::MapObject || asset.kind == Kind::Trackside) &&
                    (asset.kind == Kind::Trackside) == sourceTrackside;
        // Targets are handed on with version 0, so user 12, content 500, version 3 goes in as 12,
        // 500, 0.
        if (match)
            m_matched.insert(KUID(target.userId, target.contentId, 0));
    }
    // With a scenery source, one scenery target and one trackside target, m_matched holds 1 of 2,
    // so the user is asked, and a yes replaces the scenery target only. The callback captures
    // this, so the dialog must still exist when the answer comes.
    if (m_matched.size() == m_targets.size())
        Run();
    else
        m_services.AskYesNo(m_services.Localise("$dlgreplace_mismatch_asset_warn"), [this](bool yes) {
            if (yes)
                Run();
        });
}

void DlgReplace::Run()
{
    // Rows 0, 1 and 2 become areas 1, 2 and 3; any other row becomes 0, which ends the call.
    const int32_t area = m_areaRow == 2 ? kAreaCustom : m_areaRow == 1 ? kAreaSection : m_areaRow == 0 ? kAreaRoute : 0;
    if (area == kAreaNone || m_sourceKind == 3 || m_matched.empty())
        return;
    // Every kind of replacement is refused on a locked route and recorded
    // as one undo step.
    if (m_services.IsRouteLocked())
        return;
    m_services.SetBusyCursor(true);
    m_services.BeginUndoStep();
    if (m_sourceKind == 0)
        m_services.ReplaceTextures(m_matched, m_sourceEntry, m_keepTransform, area);
    else if (m_sourceKind == 1)
        m_services.ReplaceSplines(m_matched, m_sourceEntry, area);
    else
        m_services.ReplaceObjects(m_matched, m_sourceEntry, area);
    m_services.EndUndoStep();
    m_services.SetBusyCursor(false);
}
