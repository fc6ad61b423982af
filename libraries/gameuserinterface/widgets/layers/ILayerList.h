#pragma once

#include "list/DisplayListX.h"
#include "listdraw/ListDrawing.h"

#include "text/ZelPString.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class IEditBox;
class IScrollBar;
class KeyBindingTable;
class LayerTable;
class UndoItemRefList;

// One row of a layer list: a layer of the world's layer table (ids 0..63
// route layers, 128..191 session layers), its flags as the table keeps them
// (4 hidden, 2 locked, other bits carried unchanged) and its name.
struct LayerEntry
{
    static constexpr uint8_t kHidden = 0x04;
    static constexpr uint8_t kLocked = 0x02;

    uint8_t id = 0;
    uint8_t flags = 0;
    Zel::PString name;
    // Another row with a different id has the same name.
    bool duplicate = false;
    // A drag copy that a list has taken into its rows.
    bool dropped = false;
};

// The owner's side of a layer list: it validates, confirms and performs
// moves and checks names. ValidateMove has told the user why when it answers
// false; MoveLayer records its own undo step.
class LayerListInterface
{
public:
    virtual ~LayerListInterface() = default;
    virtual bool ValidateMove(uint8_t from, uint8_t to) = 0;
    virtual bool NeedsMoveWarning(uint8_t from, uint8_t to) = 0;
    virtual void SelectLayer(uint8_t id) = 0;
    // Rebuilds the lists and their states from the world.
    virtual void Refresh() = 0;
    virtual Zel::PString GetLayerName(uint8_t id) = 0;
    virtual bool MoveLayer(uint8_t from, uint8_t to) = 0;
    virtual bool IsLayerNameUsed(const Zel::PString& name) = 0;
};

// What the list asks of the route editor: whether the route is locked,
// offering the user to unlock it when asked.
class LayerListEditor
{
public:
    virtual ~LayerListEditor() = default;
    virtual bool IsRouteLocked(bool ask) = 0;
};

// Where the list opens its warnings (the rename error, mode 1, and the move
// warning, mode 0, which the user may choose not to see again). Show answers
// true while the warning is open; the answer comes later through the
// callback (true: accepted). A warning the user chose not to see again is
// answered at once, accepted, and Show returns false.
class LayerListWarnings
{
public:
    virtual ~LayerListWarnings() = default;
    virtual bool Show(int32_t mode, const std::string& message, const std::string& warningId, bool mayRemember,
                      std::function<void(bool accepted)> answer) = 0;
};

// The object layers of a route (list kind 1) or a session (kind 2) as rows of
// a visibility icon, a lock icon and the name. The icons toggle the row's
// flags, a double click on the name renames it in place, and dragging a row
// moves the layer, also between the route and the session list. The list
// never changes the world by itself: flag and name changes stay in its rows
// (event 108 tells the owner, who reads them back or applies them with
// ApplyToLayerTable), and moves are performed by the interface after it
// validated and, where needed, the user confirmed them. Event 111 reports a
// selection change.
//
// Without a warning host a rename to a used name is refused silently and a
// move that needs confirmation is carried out at once.
//
// One thread drives it (the interface's); it takes no lock.
class ILayerList : public DisplayListX<LayerEntry>
{
public:
    static constexpr int32_t kSelectionChanged = 111;
    enum Part : int32_t
    {
        kNoPart = 0,
        kRowPart = 1,
        kVisibilityIcon = 2,
        kLockIcon = 3,
        kNamePart = 4,
    };

    ILayerList(LayerListEditor* editor, IElement* parent);
    ~ILayerList() override;

    // False when a row with the id exists; a row with the same name makes
    // both duplicates.
    bool AddLayer(uint8_t id, uint8_t flags, const Zel::PString& name);
    bool SelectLayer(uint8_t id);
    bool GetSelectedLayerId(uint8_t& id) const;
    Zel::PString GetSelectedLayerName() const;
    bool HasDuplicateNames() const;
    bool HasLayerNamed(const Zel::PString& name) const;
    // Every row's name and flags into the table, in row order; the touched
    // layers are noted in the undo list when given. Rows whose layer the
    // table does not hold are skipped.
    bool ApplyToLayerTable(LayerTable& table, UndoItemRefList* undo);
    void UpdateDuplicateFlags();
    void FinishRename();
    void DeleteAllEntries();

    // ---- element and template operations ----
    void Close() override;
    void OnFocusLost() override;
    void FillDragData(DragData* drag) override;
    void Draw(DisplayInterface& display) override;
    bool OnMouseButton(uint64_t pointer, UIPoint point, uint32_t flags) override;
    void OnChildEvent(IElement* source, int32_t code) override;
    bool DrawCell(DisplayInterface& display, bool forDragImage, const ListCell& cell) override;
    void OnCellPressed(uint64_t pointer, UIPoint point, const ListCell& hit, uint32_t flags) override;
    bool OnCellDoubleClicked(uint64_t pointer, UIPoint point, const ListCell& cell) override;
    void SetSelected(int32_t row, bool select) override;
    void RemoveAt(int32_t row) override;
    void EndDrag(uint64_t pointer, UIPoint point, uint32_t flags) override;
    LayerEntry* TakeDroppedItem(LayerEntry* item) override;
    void ReleaseDragItems(DLDragData<LayerEntry>& record) override;

    // ---- owner settings ----
    void SetInterface(LayerListInterface* owner) { m_interface = owner; }
    void SetWarnings(LayerListWarnings* warnings) { m_warnings = warnings; }
    // The key bindings whose keys the icon tooltips name (none: no key text).
    void SetKeyBindings(const KeyBindingTable* bindings) { m_bindings = bindings; }
    void SetListKind(int32_t kind) { m_kind = kind; }
    int32_t GetListKind() const { return m_kind; }
    void SetIconsShown(bool on) { m_iconsShown = on; }
    void SetListLocked(bool on) { m_listLocked = on; }
    bool IsListLocked() const { return m_listLocked; }

    // ---- state, for owners and tests ----
    int32_t GetRenameRow() const { return m_renameRow; }
    IEditBox& GetRenameBox() const { return *m_renameBox; }
    IScrollBar& GetOwnScrollBar() const { return *m_scrollBar; }
    bool IsWarningPending() const { return m_warningPending; }
    int32_t GetHoveredPart() const { return m_hoveredPart; }
    // The part of a row under a point (the HitPart of a press).
    int32_t HitPart(UIPoint point, const ListCell& cell);
    // The icon tooltips: the localised text and the bound key.
    std::string ToolTipText(const char* key, const char* command) const;

private:
    void ConfirmMove(bool confirmed);
    bool ScrollBarShown() const;
    void ShowToolTipAt(const std::string& text, UIPoint point);

    LayerListEditor* m_editor;
    LayerListInterface* m_interface = nullptr;
    LayerListWarnings* m_warnings = nullptr;
    const KeyBindingTable* m_bindings = nullptr;
    std::unique_ptr<IScrollBar> m_scrollBar;
    std::unique_ptr<IEditBox> m_renameBox;
    IElement* m_parent;
    bool m_warningPending = false;
    uint8_t m_moveFrom = 255;
    uint8_t m_moveTo = 255;
    int32_t m_kind = 0;
    int32_t m_hoveredRow = -1;
    int32_t m_hoveredPart = kNoPart;
    int32_t m_renameRow = -1;
    float m_lastScroll = 0.0f;
    bool m_iconsShown = true;
    bool m_listLocked = false;
    ListDrawing::AssetTextures m_visibleIcons;
    ListDrawing::AssetTextures m_lockedIcons;
    ListDrawing::AssetTextures m_elementTextures;
    // Warning answers that arrive after the list is gone find it expired.
    std::shared_ptr<ILayerList*> m_alive;
};

// The layout keyword "layerlist"; the program registers it at start-up with
// the other layout keywords (a list made from a layout has no editor context).
void RegisterLayerListLayoutElements();
