/*
 * Runs the editing of one object's name, layers and script page, from opening to accept or cancel.
 * The constructor records the undo state and takes a snapshot; OnChildEvent then collects choices
 * in members, while the subject's name and layers stay untouched until accept. Accept passes the
 * route lock test and ValidateName, which also gathers undo flags, before ApplyChanges writes the
 * result and calls Close. Any other Close puts the snapshot back and drops the undo step.
 * m_restoreOnClose tells the two endings apart, and m_undo says whether a recorded step is still
 * open.
 */
#include "properties/DlgProperties.h"

#include "graph/LayerTable.h"
#include "module/WorldEditor.h"

namespace
{
// The search goes on behind the inserted name, so a name that itself contains the field is not
// expanded again and the loop ends. In "Move to $(LAYER_NAME)!" the field is at 8; with "Trees"
// the search resumes at 13, the "!".
std::string ReplaceLayerName(std::string text, const std::string& name)
{
    const std::string field = "$(LAYER_NAME)";
    for (size_t at = text.find(field); at != std::string::npos; at = text.find(field, at + name.size()))
        text.replace(at, field.size(), name);
    return text;
}
constexpr int32_t kLayerMode = 10;
} // namespace

DlgProperties::DlgProperties(WorldEditor* editor, const LayerTable* layers, PropertiesSubject& subject,
                             PropertiesServices& services, const std::string& name, Callback callback,
                             bool notifyOnCancel)
    : m_editor(editor), m_layers(layers), m_subject(subject), m_services(services), m_callback(std::move(callback)),
      m_notifyOnCancel(notifyOnCancel), m_name(name)
{
    m_services.PrepareWorld();
    m_propertyClass = m_subject.IsPropertyObject();
    if (m_editor && m_editor->GetUndoHistory() && HasPlaceable())
    {
        m_services.RecordUndoState();
        m_undo = true;
    }
    ++m_pageBuilds;
    TakeSnapshot();
    // Without an editor the rows are shown for anything but a rule. When hidden, the chosen layers
    // stay kNoLayer, so m_layerRows must be tested before they are used.
    m_layerRows = HasPlaceable() && !(m_editor && !m_editor->IsModeAllowed(kLayerMode));
    if (m_layerRows)
        FillLayerLists();
    m_title = m_services.Localise("$prop_title_lbl");
}

DlgProperties::~DlgProperties() = default;

void DlgProperties::FillLayerLists()
{
    m_layerEntries.clear();
    m_boundEntries.clear();
    const PropertiesSubject::Kind kind = m_subject.GetKind();
    const bool placed = kind == PropertiesSubject::kMapObject || kind == PropertiesSubject::kStretch;
    const uint8_t current = placed ? m_subject.GetLayer() : kNoLayer;
    // The counter is an int, as a uint8_t would wrap from 255 to 0 and never reach 256.
    if (m_layers)
        for (int i = 0; i < 256; ++i)
        {
            const uint8_t id = uint8_t(i);
            if (GetLayerKind(id) == 0 || !m_layers->HasLayer(id))
                continue;
            const KUID mark = m_layers->IsLocked(id) ? KUID(-1, -2, 127) : KUID();
            m_layerEntries.push_back({m_layers->GetLayerName(id), id, mark});
            // In the bound list the subject's own layer stands for no binding and gets that text.
            m_boundEntries.push_back(
                {id == current ? m_services.Localise("$prop_bound_layer_none") : m_layers->GetLayerName(id), id, mark});
        }
    // Starting from the subject's own layers, rows left alone compare as unchanged in
    // ApplyChanges.
    m_chosenLayer = current;
    m_chosenBound = placed ? m_subject.GetBoundLayer() : kNoLayer;
}

void DlgProperties::TakeSnapshot()
{
    m_snapshot = TagContainer();
    m_hasSnapshot = false;
    m_savedState.reset();
    // A copy of its own: the script may go on changing the soup it gave.
    TagContainer given;
    if (m_propertyClass && m_subject.GetProperties(given))
    {
        m_snapshot = TagContainer::MakeNew();
        m_snapshot.CopyFrom(given);
        m_hasSnapshot = true;
    }
    if (m_subject.GetKind() == PropertiesSubject::kMapObject)
    {
        m_savedState = std::make_unique<CXStreamDynamicBuffer>();
        m_subject.SaveSessionState(*m_savedState);
    }
}

void DlgProperties::RestoreProperties()
{
    if (!m_propertyClass || !m_hasSnapshot)
        return;
    // The session state goes in first and only once; the properties are set over it. If
    // SetProperties fails, the snapshot is kept.
    if (m_savedState)
    {
        m_savedState->Seek(0, 0);
        m_subject.LoadSessionState(*m_savedState);
        m_savedState.reset();
    }
    if (m_subject.SetProperties(m_snapshot))
    {
        m_snapshot = TagContainer();
        m_hasSnapshot = false;
    }
}

void DlgProperties::ChooseLayer(uint8_t id)
{
    m_chosenLayer = id;
    OnChildEvent("LYRS", 108);
}

void DlgProperties::ChooseBoundLayer(uint8_t id)
{
    m_chosenBound = id;
    OnChildEvent("BNDL", 108);
}

void DlgProperties::OnLayerChosen()
{
    const uint8_t chosen = m_chosenLayer;
    const PropertiesSubject::Kind kind = m_subject.GetKind();
    if (kind == PropertiesSubject::kMapObject && m_subject.GetLayer() != chosen)
    {
        // With the stretch on layer 5, choosing 3 searches 4 to 255, finds it and puts the choice
        // back; choosing 5 searches 6 to 255 and passes. Layer 255 is left out because adding 1
        // would wrap to 0.
        uint8_t stretchLayer = kNoLayer;
        // An object on the track may not lie below its stretch's layer.
        if ((m_subject.GetObjectFlags() & PropertiesSubject::kFlagAttachedToTrack) && chosen < 255 &&
            m_subject.IsAttachedStretchInLayers(uint8_t(chosen + 1), 255, stretchLayer))
        {
            const std::string name = m_layers ? m_layers->GetLayerName(stretchLayer) : std::string();
            m_services.ShowWarning(ReplaceLayerName(m_services.Localise("$prop_object_layer_warn"), name));
            m_chosenLayer = m_subject.GetLayer();
            return;
        }
    }
    else if (kind == PropertiesSubject::kStretch && m_subject.GetLayer() != chosen)
    {
        // Below layer 0 there is nothing to warn about.
        if (chosen > 0 && m_subject.HasAttachedObjectInLayers(0, uint8_t(chosen - 1)))
        {
            // Only a warning: the choice stands. Choosing 4 looks for attached objects on layers 0
            // to 3.
            const std::string name = m_layers ? m_layers->GetLayerName(chosen) : std::string();
            m_services.ShowWarning(ReplaceLayerName(m_services.Localise("$prop_track_layer_warn"), name));
        }
    }
    m_modified = true;
}

void DlgProperties::OnChildEvent(const std::string& id, int32_t code)
{
    if (m_closed)
        return;
    if (id == "LYRS" && code == 108)
    {
        if (!m_viewOnly)
            OnLayerChosen();
        return;
    }
    if (code == 108 || code == kPageEvent)
        m_modified = true;
    if (id == "NAME" && code == 109)
    {
        OnChildEvent("VW_L", 1);
        return;
    }
    if (id == "VW_L" && (code == 1 || code == 2))
    {
        if (m_viewOnly)
            return;
        if (HasPlaceable() && ChangeTouchesRoute() && m_editor && m_editor->IsLocked(true))
            return;
        // False means a message box is waiting, whose confirmation calls ApplyChanges itself.
        if (ValidateName())
            ApplyChanges();
    }
    else if (id == "VW_R" && (code == 1 || code == 2))
        Close();
}

bool DlgProperties::ChangeTouchesRoute() const
{
    if (!HasPlaceable())
        return false;
    const PropertiesSubject::Kind kind = m_subject.GetKind();
    const uint8_t current = kind == PropertiesSubject::kVertex ? kNoLayer : m_subject.GetLayer();
    const uint8_t chosen = m_layerRows ? m_chosenLayer : current;
    // A move counts if it leaves a kind 1 layer, the route's, or enters a layer of non-zero kind.
    if (chosen != current)
        return GetLayerKind(current) == 1 || GetLayerKind(chosen) != 0;
    // A vertex has no layer, but its superelevation is the route's track.
    if (kind == PropertiesSubject::kVertex)
        return m_modified;
    if (GetLayerKind(current) != 1)
        return false;
    // A route stretch's track condition is saved with the route.
    return m_name != m_subject.GetName() ||
           (m_modified && kind == PropertiesSubject::kMapObject &&
            (m_subject.GetObjectFlags() & PropertiesSubject::kFlagPageIsRoute)) ||
           (m_modified && kind == PropertiesSubject::kStretch && m_subject.HasTrackCondition());
}

// Besides checking the name, this sets undo flags that ApplyChanges passes on, so it has to run
// first.
bool DlgProperties::ValidateName()
{
    const PropertiesSubject::Kind kind = m_subject.GetKind();
    const bool mapObject = kind == PropertiesSubject::kMapObject;
    if (!mapObject && kind != PropertiesSubject::kStretch)
    {
        // A vertex's page changes the route's track: without a flag its step
        // would be dropped, the change neither undoable nor marking the route.
        if (m_undo && kind == PropertiesSubject::kVertex && m_modified)
            m_undoRoute = true;
        return true;
    }
    if (m_undo && mapObject)
        m_undoSession = true;
    // A stretch's page changes its track condition, saved with its half of the
    // world: without a flag the route or session would not be marked changed.
    if (m_undo && kind == PropertiesSubject::kStretch && m_modified && m_subject.HasTrackCondition())
    {
        if (GetLayerKind(m_subject.GetLayer()) == 2)
            m_undoSession = true;
        else
            m_undoRoute = true;
    }
    if (m_name == m_subject.GetName())
    {
        // The step goes to the history whatever its flags; applying may add some.
        m_undoForce = m_undo;
        return true;
    }
    if (!m_name.empty() && mapObject && m_subject.HasScriptName() && m_services.IsScriptNameTaken(m_name))
    {
        // The box may outlast the dialog: the weak pointer expires with m_alive, so a late
        // confirmation does nothing instead of using a destroyed object.
        m_services.ShowMessageBox(m_services.Localise("$plnr_warn_dup_object_name"), 33, [this, alive = std::weak_ptr<int>(m_alive)] {
            if (!alive.expired() && !m_closed)
                ApplyChanges();
        });
        return false;
    }
    if (m_undo)
    {
        // Layers 128 to 254 mark the session, lower ones the route: a rename on 130 sets the
        // session flag, on 12 the route flag.
        if (m_subject.GetLayer() >= 128 && m_subject.GetLayer() != kNoLayer)
            m_undoSession = true;
        else
            m_undoRoute = true;
    }
    return true;
}

void DlgProperties::ApplyChanges()
{
    const PropertiesSubject::Kind kind = m_subject.GetKind();
    if ((kind == PropertiesSubject::kMapObject || kind == PropertiesSubject::kStretch) && m_layerRows)
    {
        if (m_chosenBound != m_subject.GetBoundLayer())
        {
            m_subject.SetBoundLayer(m_chosenBound);
            if (m_undo)
                m_undoSession = true;
        }
        if (m_chosenLayer != m_subject.GetLayer())
        {
            // Compared before SetLayer, while the old layer can still be read. A change of kind
            // takes the object out of one half of the world and into the other, so both are
            // marked.
            if (m_undo && GetLayerKind(m_chosenLayer) != GetLayerKind(m_subject.GetLayer()))
                m_undoRoute = m_undoSession = true;
            m_subject.SetLayer(m_chosenLayer);
        }
    }
    // The snapshot now takes the accepted page values in place of those from opening, so
    // RestoreProperties below writes the accepted ones back after the layer change. Track
    // condition and superelevation must be read from it before that call, which empties the
    // snapshot on success.
    TakeSnapshot();
    if (kind == PropertiesSubject::kStretch && m_subject.HasTrackCondition() && m_hasSnapshot)
        m_subject.SetTrackCondition(m_snapshot.GetFloat(Zel::PString("track-condition"), 0.0f));
    if (kind == PropertiesSubject::kVertex && m_hasSnapshot)
        m_subject.SetSuperelevation(m_snapshot.GetFloat(Zel::PString("superelevation-degree"), 0.0f),
                                    m_snapshot.GetFloat(Zel::PString("superelevation-limit"), 0.0f));
    RestoreProperties();
    if (m_name != m_subject.GetName() && kind != PropertiesSubject::kVertex)
        m_subject.Rename(m_name);
    if (m_undo)
    {
        if (m_undoRoute || m_undoSession || m_undoForce)
            m_services.PushUndoStep(m_undoRoute, m_undoSession);
        else
            m_services.DropUndoStep();
        m_undo = false;
    }
    // Tells Close to keep the changes and to run the callback even without m_notifyOnCancel.
    m_restoreOnClose = false;
    Close();
}

void DlgProperties::Close()
{
    if (m_closed)
        return;
    if (m_restoreOnClose)
        RestoreProperties();
    // Set before the callback, so that a Close called from there returns at once.
    m_closed = true;
    if (m_callback && (!m_restoreOnClose || m_notifyOnCancel))
        m_callback(*this);
    if (m_undo)
    {
        m_services.DropUndoStep();
        m_undo = false;
    }
    // This comes last, as closing the window may end the dialog; no member is used after it.
    m_services.CloseWindow();
}

void DlgProperties::SetViewOnly(bool viewOnly)
{
    if (viewOnly == m_viewOnly)
        return;
    m_viewOnly = viewOnly;
    ++m_pageBuilds;
}
