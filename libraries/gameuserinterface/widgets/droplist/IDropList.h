#pragma once

#include "droplist/DLEntryList.h"
#include "listdraw/ListDrawing.h"
#include "scroll/IScrollBar.h"

#include "controls/IButton.h"

#include "bus/NuMessageRecipient.h"
#include "kuid/KUID.h"
#include "text/ZelPString.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class IDropList;

// Who fills a drop list when it is first used (the dialog that owns it).
class DropListFiller
{
public:
    virtual ~DropListFiller() = default;
    virtual void OnFillElement(uint32_t elementId, IDropList* list) = 0;
};

// The in-game drop-down list: a box with one text (the picked entry's name,
// or what was typed) over a list of entries that opens below it (or above,
// "listup") when pressed. Typed text selects the best-matching entry (a
// prefix match beats an inner one); Enter restores the picked name and ends
// editing (108, when the text changed, before 109); Ctrl+C, Ctrl+X and
// Ctrl+V copy, cut and paste through the interface clipboard, on key-down
// only, and a paste within 0.2 s of the last is ignored. A bound KUID,
// integer or float is kept in step with the selection or the typed number
// once a frame (Draw). The scroll bar and the entry list are siblings of the
// box under the parent given at construction; the box owns them.
//
// One thread drives it (the interface's); it takes no lock.
class IDropList : public IElement, public NuMessageRecipient
{
public:
    static constexpr uint32_t kTypeId = 0x6965444C; // 'ieDL'
    // An upward list ends this far above the box.
    static constexpr float kUpwardGap = 6.0f;

    IDropList(IElement* parent, DropListFiller* owner, float fontHeight = 15.0f);
    ~IDropList() override;

    // Filling and selection.
    DLEntryList& GetEntryList() { return *m_list; }
    IScrollBar* GetScrollBarElement() const { return m_scrollBar.get(); }
    void RequestRefill() { m_refillPending = true; }
    void ApplyPendingRefill();
    bool SelectKUID(const KUID& kuid);
    bool SelectValue(int32_t value);
    bool SelectText(const std::string& text);
    void SetTextAndMatch(const std::string& text);
    bool MatchText(const std::string& text);
    void SelectFirst();
    void SelectLast();
    void SelectNext();
    void SelectPrevious();
    KUID GetSelectedKUID() const;
    int32_t GetSelectedValue(int32_t defaultValue) const;
    int32_t GetSelectedKind(int32_t defaultValue) const;
    Zel::PString GetSelectedName() const;
    void SetDisplayText(const Zel::PString& text) { m_text = text.TextOrEmpty(); }
    const std::string& GetDisplayText() const { return m_text; }
    void Layout(float listHeight, float barWidth);
    // How far the list opens below (or above) the box; 0 never opens it.
    float GetListHeight() const { return m_listHeight; }
    void SetListHeight(float listHeight);
    // Rows with asset images: the row height and the image's size (0 by 0: none).
    void ShowAssetImages(float rowHeight, float imageWidth, float imageHeight);
    // Shows the step buttons (width a, height b) either side of the box.
    void SetListButtons(float width, float height);
    IButtonAttached* GetBackButton() const { return m_back.get(); }
    IButtonAttached* GetForwardButton() const { return m_forward.get(); }
    void UpdateScrollBar();
    float GetRowOffset(const DLEntry* entry) const;
    bool InsertChar(uint32_t code);
    void DeleteLastChar();
    void SetListOpen(bool open) { m_listOpen = open; }
    bool IsListOpen() const { return m_listOpen; }
    bool IsTextSelected() const { return m_textSelected; }
    void SetTextSelected(bool on) { m_textSelected = on; }
    float GetOpenFraction() const { return m_openFraction; }
    // The box text as last drawn (cut to the box, with the caret) and whether it was cut.
    const std::string& GetDrawnText() const { return m_drawnText; }
    bool IsTextTruncated() const { return m_textTruncated; }

    // Element operations.
    void SetVisible(bool visible) override;
    void Close() override;
    void OnPointerUp(uint64_t) override {}
    bool OnMouseWheel(float amount) override;
    void OnFocusGained() override { m_focused = true; }
    void OnFocusLost() override;
    void BindKUIDVariable(KUID* variable) override;
    void BindIntVariable(int32_t* variable) override;
    void BindFloatVariable(float* variable) override;
    void SetNumeric(bool, int32_t) override { numeric = true; }
    void SetJustify(int32_t justify) override;
    void ActivatePrimary() override { SelectPrevious(); }
    void ActivateSecondary() override { SelectNext(); }
    void Draw(DisplayInterface& display) override;
    bool OnMouseButton(uint64_t pointer, UIPoint point, uint32_t flags) override;
    bool OnChar(uint32_t codePoint) override;
    bool OnKey(const UIKeyEvent& key) override;
    void OnChildEvent(IElement* source, int32_t code) override;
    // A drag let go over the list ("listdrop"; the entry list makes the
    // drop list the drag's target): the owner's drop handler takes it when
    // one is set (it decides what the list then holds), else the entry list
    // inserts the dragged entries. Nothing without "listdrop".
    void AcceptDrop(DragData* drag) override;
    std::function<void(DragData* drag)> dropHandler;
    // The modifiers of a "droplist" line ("listinfo", "noedit", "integer" ...).
    bool ApplyLayoutLine(const std::string& keyword, const std::string& arguments) override;
    // "dblclick": the element a double-clicked row clicks (the list itself: event 3).
    void SetDoubleClickTarget(IElement* target) override { doubleClickTarget = target; }
    // The element's list, then "text" (the displayed text), "max-chars", and
    // the entry list's "show-only-favs" and "show-fav-buttons".
    void ListProperties(HolvarPropertyList& list) override;

    // The asset name a KUID shows when it is selected (the content
    // database's, through the program's resolver; none by default).
    using AssetNameSource = std::function<std::string(const KUID&)>;
    static void SetAssetNameSource(AssetNameSource source);

    // Options, as the layout keywords set them.
    bool noEditDisplay = false;
    IElement* doubleClickTarget = nullptr;
    bool returnAccepted = true;
    bool noFillRequests = false;
    bool byteLengthLimit = false;
    bool centred = true;
    bool opensUpward = false;
    bool numbersOnly = false;
    bool noSort = false;
    int32_t maxCharacters = 15;
    float minimum = 0.0f;
    float maximum = 100.0f;
    bool noEdit = false;
    bool numeric = false;
    bool periodAllowed = false;
    bool highPrecision = false;
    bool listAlways = false;
    bool allowDrop = false;
    bool allowDrag = false;
    bool exactMatch = false;
    bool listFollowsBox = true;
    float iconWidth = 0.0f;
    float iconHeight = 0.0f;
    // The box's background: the custom textures when the "texture" asset
    // has any, else the standard dialog texture 7; the list draws the
    // standard one too. Empty groups (no resolver, no asset) draw nothing.
    TextureGroup& GetStandardTexture() { return *m_standardTexture.Group(); }
    TextureGroup& GetCustomTexture() { return *m_customTexture->Group(); }
    const KUID& GetCustomTextureKUID() const { return m_customTextureKUID; }
    // The "texture" property: a KUID (parsed strictly) whose asset has no
    // textures becomes the null KUID and the custom textures are emptied.
    void SetCustomTexture(const char* text);

    // Rows show "new", "install" or "view" labels; rows draw their asset's description.
    bool statusLabels = false;
    bool showDescriptions = false;

private:
    void DetachChildren();
    std::array<IElement*, 4> Children() const;
    void DrawText(DisplayInterface& display);
    void ScrollToEntry(const DLEntry* entry);
    void PlaceList();
    int32_t IndexOfSelected() const;
    void SelectRow(int32_t row);

    void DrawBackground(DisplayInterface& display);

    ListDrawing::AssetTextures m_standardTexture{KUID(30501, 12021, 0)};
    std::unique_ptr<ListDrawing::AssetTextures> m_customTexture =
        std::make_unique<ListDrawing::AssetTextures>(KUID::Null());
    KUID m_customTextureKUID;
    std::unique_ptr<IScrollBar> m_scrollBar;
    std::unique_ptr<DLEntryList> m_list;
    std::unique_ptr<IButtonAttached> m_back;
    std::unique_ptr<IButtonAttached> m_forward;
    bool m_buttonsShown = false;
    bool m_spansButtons = false;
    IElement* m_parent;
    DropListFiller* m_owner;
    std::string m_text;
    bool m_listOpen = false;
    bool m_textSelected = false;
    bool m_focused = false;
    bool m_pressLatched = false;
    bool m_refillPending = true;
    float m_openFraction = 0.0f;
    std::string m_drawnText;
    bool m_textTruncated = false;
    float m_fontHeight = 15.0f;
    float m_listHeight = 0.0f;
    KUID* m_boundKUID = nullptr;
    KUID m_lastKUID;
    int32_t* m_boundInt = nullptr;
    int32_t m_lastInt = 0;
    float* m_boundFloat = nullptr;
    float m_lastFloat = 0.0f;
};
