#pragma once

#include "PropertyLiveHTML.h"

#include "containers/TagContainer.h"
#include "kuid/KUID.h"
#include "streams/CXStreamDynamicBuffer.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class IBrowser;
class LayerTable;
class WorldEditor;

// The object a properties dialog edits: a map object, a track stretch, a
// track vertex or a session rule, with the script that serves its property
// page (none when its class is no "PropertyObject").
class PropertiesSubject
{
public:
    enum Kind : int32_t
    {
        kMapObject,
        kStretch,
        kVertex,
        kRule,
    };
    static constexpr uint32_t kFlagAttachedToTrack = 1u << 0;
    static constexpr uint32_t kFlagPageIsRoute = 1u << 18;

    virtual ~PropertiesSubject() = default;
    virtual Kind GetKind() const = 0;
    virtual bool IsPropertyObject() const = 0;
    // "$Soup@PropertyObject::GetProperties()" / "$void@PropertyObject::SetProperties(Soup)".
    virtual bool GetProperties(TagContainer& properties) = 0;
    virtual bool SetProperties(const TagContainer& properties) = 0;
    virtual std::string GetName() const = 0;
    virtual void Rename(const std::string& name) = 0;
    // 255 for none (vertices, rules).
    virtual uint8_t GetLayer() const { return 255; }
    virtual uint8_t GetBoundLayer() const { return 255; }
    virtual void SetLayer(uint8_t /*id*/) {}
    virtual void SetBoundLayer(uint8_t /*id*/) {}
    virtual uint32_t GetObjectFlags() const { return 0; }
    // Map objects on the track: whether the stretch they sit on lies in
    // [from, to], and its layer.
    virtual bool IsAttachedStretchInLayers(uint8_t /*from*/, uint8_t /*to*/, uint8_t& /*layer*/) const { return false; }
    // Stretches: whether an attached object lies in [from, to].
    virtual bool HasAttachedObjectInLayers(uint8_t /*from*/, uint8_t /*to*/) const { return false; }
    // Map objects: the per-session state.
    virtual void SaveSessionState(CXStream& /*stream*/) {}
    virtual void LoadSessionState(CXStream& /*stream*/) {}
    // Map objects whose own name is their script name.
    virtual bool HasScriptName() const { return false; }
    // Stretches of a spec with track condition.
    virtual bool HasTrackCondition() const { return false; }
    virtual void SetTrackCondition(float /*condition*/) {}
    // Vertices: applied, linked stretches and neighbours rebuilt.
    virtual void SetSuperelevation(float /*degree*/, float /*limit*/) {}
    // The script behind the property page, building its page into the
    // element; null when the subject has no page. Called where the subject
    // lives; the element outlives the answer.
    virtual std::unique_ptr<PropertyObjectScript> MakePageScript(IBrowser& /*page*/) { return nullptr; }
};

// The world around the dialog: the script router's names, warnings and
// message boxes, the undo step the editor records, the window.
class PropertiesServices
{
public:
    using Confirm = std::function<void()>;
    virtual ~PropertiesServices() = default;
    // Default rules for a session without any; pending delayed initialisations run.
    virtual void PrepareWorld() = 0;
    virtual bool IsScriptNameTaken(const std::string& name) const = 0;
    virtual void ShowWarning(const std::string& text) = 0;
    // A two-button message box; confirm runs only for the first button.
    virtual void ShowMessageBox(const std::string& text, int32_t flags, Confirm confirm) = 0;
    // The subject's state before modification, recorded into a new step.
    virtual void RecordUndoState() = 0;
    virtual void PushUndoStep(bool routeModified, bool sessionModified) = 0;
    virtual void DropUndoStep() = 0;
    virtual std::string Localise(const std::string& key) const = 0;
    virtual void CloseWindow() = 0;
};

// Edits one object's name, layer, bound layer and script property page. Page
// edits reach the object at once, so a snapshot taken at opening goes back on
// cancel. Accept records one undo step whose flags say whether route or
// session changed; a change that touches a locked route asks to unlock instead.
class DlgProperties
{
public:
    static constexpr int32_t kPageEvent = 0x48544D4C; // "HTML"
    static constexpr uint8_t kNoLayer = 255;
    struct LayerEntry
    {
        std::string text;
        uint8_t id;
        KUID kuid; // {-1, -2, 127} for a locked layer
    };
    using Callback = std::function<void(DlgProperties&)>;

    // editor: null for session rules (or outside the editor).
    DlgProperties(WorldEditor* editor, const LayerTable* layers, PropertiesSubject& subject,
                  PropertiesServices& services, const std::string& name, Callback callback, bool notifyOnCancel);
    ~DlgProperties();

    void OnChildEvent(const std::string& id, int32_t code);
    void Close();
    void SetViewOnly(bool viewOnly);

    void SetNameText(const std::string& t) { m_name = t; }
    // Picks an entry of "LYRS" or "BNDL" by layer id; "LYRS" reports code 108.
    void ChooseLayer(uint8_t id);
    void ChooseBoundLayer(uint8_t id);

    // Null when the name box is empty.
    const char* GetResultText() const { return m_name.empty() ? nullptr : m_name.c_str(); }
    const std::string& GetNameText() const { return m_name; }
    const std::vector<LayerEntry>& GetLayerEntries() const { return m_layerEntries; }
    const std::vector<LayerEntry>& GetBoundEntries() const { return m_boundEntries; }
    uint8_t GetChosenLayer() const { return m_chosenLayer; }
    uint8_t GetChosenBoundLayer() const { return m_chosenBound; }
    bool AreLayerRowsShown() const { return m_layerRows; }
    bool IsPageDisabled() const { return !m_propertyClass; }
    bool IsViewOnly() const { return m_viewOnly; }
    bool IsCoverShown() const { return m_viewOnly; }
    bool IsModified() const { return m_modified; }
    bool HasSnapshot() const { return m_hasSnapshot; }
    int32_t GetLeftOverlay() const { return m_viewOnly ? 6 : 5; }
    int32_t GetPageBuilds() const { return m_pageBuilds; }
    const std::string& GetTitle() const { return m_title; }
    bool IsClosed() const { return m_closed; }
    PropertiesSubject& GetSubject() { return m_subject; }

private:
    bool HasPlaceable() const { return m_subject.GetKind() != PropertiesSubject::kRule; }
    void FillLayerLists();
    void TakeSnapshot();
    void RestoreProperties();
    bool ChangeTouchesRoute() const;
    bool ValidateName();
    void ApplyChanges();
    void OnLayerChosen();

    WorldEditor* m_editor;
    const LayerTable* m_layers;
    PropertiesSubject& m_subject;
    PropertiesServices& m_services;
    Callback m_callback;
    bool m_notifyOnCancel;
    bool m_restoreOnClose = true;
    bool m_propertyClass = false;
    TagContainer m_snapshot;
    bool m_hasSnapshot = false;
    std::unique_ptr<CXStreamDynamicBuffer> m_savedState;
    bool m_viewOnly = false;
    bool m_modified = false;
    // The undo step the editor gets: open, its flags, and whether it goes to
    // the history even without a flag.
    bool m_undo = false, m_undoRoute = false, m_undoSession = false, m_undoForce = false;
    std::string m_name, m_title;
    std::vector<LayerEntry> m_layerEntries, m_boundEntries;
    uint8_t m_chosenLayer = kNoLayer, m_chosenBound = kNoLayer;
    bool m_layerRows = true;
    int32_t m_pageBuilds = 0;
    bool m_closed = false;
    std::shared_ptr<int> m_alive = std::make_shared<int>(0);
};
