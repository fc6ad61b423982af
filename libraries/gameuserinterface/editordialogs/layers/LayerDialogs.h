#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class LayerTable;
class WorldEditor;
struct LayerChange;

namespace layerdialogs
{
// Every "$(FIELD)" placeholder of a localised text, as given, replaced.
std::string ReplaceAll(std::string text, const std::string& from, const std::string& to);
} // namespace layerdialogs

// What the layer dialogs need of the world beyond its layer table: the undo
// recording around a change, what a layer holds, the message box and the
// global clock.
class LayerDialogServices
{
public:
    virtual ~LayerDialogServices() = default;
    virtual void BeginUndoStep() = 0;
    // The layer slot as it was, before the change, goes into the open step.
    virtual void RecordLayer(uint8_t id) = 0;
    virtual void EndUndoStep() = 0;
    virtual bool HasObjectsOnLayer(uint8_t id) const = 0;
    virtual bool HasTrackOnLayer(uint8_t id) const = 0;
    // The layer's own track carries objects of the layer or of later layers
    // (road cars on roads left out): deleting or moving the layer changes
    // what those objects stand on.
    virtual bool LayerCarriesLaterObjects(uint8_t layer) const = 0;
    // By a table of order per layer id (negative: not ordered), some track
    // carries an object of a layer ordered before the track's; the first
    // such track's layer goes to stretchLayer.
    virtual bool HasLayerOrderConflict(const std::array<int16_t, 256>& order, uint8_t& stretchLayer) const = 0;
    // The objects and track of a deleted layer go; the rest follow the ids.
    virtual void ApplyLayerChange(const LayerChange& change) = 0;
    virtual void StartMergeIntoLayer(uint8_t id) = 0;
    virtual void ShowMessage(const std::string& text, int32_t style) = 0;
    virtual double Now() const = 0;
    virtual std::string Localise(const std::string& key) const = 0;
};

// Asks for the name and the container (route or session) of a new layer and
// adds it in one undo step; a locked route container asks to unlock instead.
// The layer table refuses taken names, locked and full containers.
class DlgAddLayer
{
public:
    static constexpr int32_t kRoute = 1, kSession = 2;
    static constexpr int32_t kMaxLayers = 64;
    struct Entry
    {
        std::string text;
        int32_t value;
    };

    DlgAddLayer(WorldEditor& editor, LayerDialogServices& services, std::function<void()> closeWindow);

    void OnChildEvent(const std::string& id, int32_t code);
    // A typed character; false when swallowed (the key press that opened it).
    bool OnChar(char32_t c);
    void SetName(const std::string& name);
    // Picks a container row (-1 none) and reports the change.
    void SelectContainer(int32_t row);

    const std::vector<Entry>& GetContainers() const { return m_containers; }
    const std::string& GetName() const { return m_name; }
    const std::string& GetError() const { return m_error; }
    const std::string& GetTitle() const { return m_title; }
    int32_t GetLeftOverlay() const { return m_leftOverlay; }
    bool IsClosed() const { return m_closed; }

private:
    void Accept();
    void Close();

    WorldEditor& m_editor;
    LayerDialogServices& m_services;
    std::function<void()> m_closeWindow;
    double m_created;
    std::vector<Entry> m_containers;
    int32_t m_selected = 0;
    std::string m_name, m_error, m_title;
    int32_t m_leftOverlay = 5;
    bool m_closed = false;
};

// Asks what to do with a layer: delete it with its contents, merge them into
// another layer, or cancel; the opener carries the answer out.
class DlgDeleteLayer
{
public:
    static constexpr int32_t kTracksideShift = 30;
    using Callback = std::function<void(DlgDeleteLayer&)>;

    DlgDeleteLayer(uint8_t layer, const LayerTable& layers, LayerDialogServices& services, Callback callback);

    void OnChildEvent(const std::string& id, int32_t code);

    uint8_t GetLayerId() const { return m_layer; }
    // "DELT", "MRGE" or "CNCL"; empty before a button.
    const std::string& GetResult() const { return m_result; }
    const std::string& GetText() const { return m_text; }
    const std::string& GetWarning() const { return m_warning; }
    const std::string& GetCancelCaption() const { return m_cancelCaption; }
    const std::string& GetTitle() const { return m_title; }
    bool IsShown(const std::string& button) const;
    bool HoldsObjects() const { return m_objects; }
    bool HoldsTrack() const { return m_track; }
    bool IsTracksideWarningShown() const { return m_trackside; }
    // How far the buttons and the window's bottom moved down.
    int32_t GetButtonShift() const { return m_trackside ? kTracksideShift : 0; }
    int32_t GetExtraHeight() const { return m_trackside ? kTracksideShift : 0; }

private:
    uint8_t m_layer;
    Callback m_callback;
    bool m_objects = false, m_track = false, m_trackside = false;
    std::string m_result, m_text, m_warning, m_cancelCaption, m_title;
};

// The layer panel's handling of the delete dialog's answer: "DELT" deletes the
// dialog's own layer (not whichever is current by now) in one undo step,
// "MRGE" starts the merge flow, "CNCL" only refreshes. True when the dialog is
// to close.
bool HandleDeleteLayerResult(WorldEditor& editor, LayerDialogServices& services, const DlgDeleteLayer& dialog);
