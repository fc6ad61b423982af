#pragma once

#include "kuid/KUID.h"

#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <vector>

// What the replace dialog needs to know of an asset and of the editor that
// carries the replacement out.
class ReplaceServices
{
public:
    enum class Kind
    {
        None,       // no spec, or one of no kind below
        Texture,    // a ground texture
        Spline,     // a spline or track
        MapObject,  // scenery and other map objects
        Trackside,  // a trackside map object
        SceneryWithTrack,
        Vehicle,
    };
    struct Asset
    {
        Kind kind = Kind::None;
        std::string name;
        bool isTrack = false;   // splines: the "istrack" setting
        bool isBridge = false;  // splines: a bridge
        bool raisedOrLowered = false; // splines: a structure above or below the track
        bool linksSplines = false;    // splines: links other spline assets
    };
    virtual ~ReplaceServices() = default;
    virtual Asset Describe(const KUID& kuid) const = 0;
    virtual std::string Localise(const std::string& key) const = 0;
    // The application clock, seconds.
    virtual double Now() const = 0;
    virtual void ShowMessage(const std::string& text) = 0;
    // Yes and No; the answer comes to the callback (true: yes).
    virtual void AskYesNo(const std::string& text, std::function<void(bool)> onAnswer) = 0;
    virtual void SetBusyCursor(bool busy) = 0;
    virtual void SelectAreaTool(bool on) = 0;

    // The editor's replacements; area 1 route, 2 section, 3 selected area.
    virtual bool IsRouteLocked() = 0; // true also asks the user to unlock
    virtual void BeginUndoStep() = 0;
    virtual void EndUndoStep() = 0;
    virtual void ReplaceTextures(const std::set<KUID>& targets, const KUID& source, bool keepTransform,
                                 int32_t area) = 0;
    virtual void ReplaceSplines(const std::set<KUID>& targets, const KUID& source, int32_t area) = 0;
    virtual void ReplaceObjects(const std::set<KUID>& targets, const KUID& source, int32_t area) = 0;
};

// The replace dialog: one source asset replaces every use of the target
// assets on the route, the ground section under the editor or a marked area.
// It collects and checks the choice; the editor does the work, in one undo
// step, and refuses it on a locked route whatever the kind of asset.
class DlgReplace
{
public:
    enum Area : int32_t
    {
        kAreaNone = 0,
        kAreaRoute = 1,
        kAreaSection = 2,
        kAreaCustom = 3,
    };
    static constexpr double kWarningInterval = 30.0;

    explicit DlgReplace(ReplaceServices& services);

    void SetSource(const KUID& kuid);
    void AddTarget(const KUID& kuid);
    void ClearSource();
    void ClearTargets();
    // Drag an entry out of "SRCE" or "TRGT" and drop it outside the list.
    void DragOut(const std::string& list, const KUID& kuid);
    // An asset dropped onto "SRCE" becomes the source, onto "TRGT" a target.
    void Drop(const std::string& list, const KUID& kuid);
    // The area list's selected row (0 route, 1 section, 2 custom).
    void SelectArea(int32_t row);
    void SelectSectionArea() { SelectArea(1); }
    void SetKeepTransform(bool on);
    void ReleaseAreaSelection() { m_selectArea = false; }
    void OnChildEvent(const std::string& id, int32_t code);
    void Go();

    bool IsReplaceableAsset(const KUID& kuid);
    const std::vector<KUID>& GetTargets() const { return m_targets; }
    const KUID& GetSourceEntry() const { return m_sourceEntry; }
    bool HasSource() const { return !m_sourceEntry.IsNull(); }
    // Whether the source is a ground texture ("PRVT" shows it; else "PRVO").
    bool IsSourceTexture() const { return m_sourceIsTexture; }
    bool IsEnabled(const std::string& id) const;
    bool IsAreaToolShown() const { return m_areaToolShown; }
    bool IsAreaToolPressed() const { return m_selectArea; }
    bool IsKeepTransform() const { return m_keepTransform; }
    int32_t GetSourceKind() const { return m_sourceKind; }
    // The area list's selected row (0 route, 1 section, 2 custom).
    int32_t GetAreaRow() const { return m_areaRow; }

private:
    void Run();

    ReplaceServices& m_services;
    KUID m_sourceEntry = KUID::Null();
    bool m_sourceIsTexture = false;
    std::vector<KUID> m_targets;
    std::set<KUID> m_matched;
    int32_t m_sourceKind = 3;
    int32_t m_areaRow = 0;
    bool m_areaToolShown = false;
    bool m_selectArea = false;
    bool m_keepTransform = false;
    bool m_keepEnabled = false;
    double m_lastWarning = -1.0e9;
};
