/*
 * Keeps, draws and sorts the rows of a drop-down list, shown as text lines, lines with thumbnails
 * or square tiles. Pointer handling sets hoveredEntry first; letting go makes it selectedEntry and
 * closes the owner's list, and drawing marks both rows. The list owns its entries through plain
 * pointers, so both of those pointers must be cleared before an entry is deleted. A drag carries
 * copies with an ownership of their own. The owner may be null, and ratings and descriptions are
 * fetched when first needed and kept in the entry.
 */
#include "droplist/DLEntryList.h"

#include "droplist/IDropList.h"

#include "draw/DrawTarget2D.h"
#include "draw/JUITexture.h"
#include "grids/AssetCellServices.h"
#include "element/ElementProperties.h"
#include "element/UIWindowSystem.h"
#include "fonts/TTFont.h"
#include "text/TTFontPath.h"

#include "assetapi/KOBAssetInfo.h"
#include "dbtasks/KOBDatabaseStatus.h"
#include "kuid/KUIDGenerator.h"
#include "strings/InterfaceTextDB.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <mutex>

// Heights are rounded up to whole units: a font height of 12.5 gives rows of 13 and a header and
// trailing space of 3.
DLEntryList::DLEntryList(float fontHeight) : m_fontHeight(fontHeight)
{
    rowHeight = std::ceil(fontHeight);
    headerLength = std::ceil(0.2f * fontHeight);
    trailingSpace = headerLength;
    horizontal = false;
    removeOnDropAnywhere = true;
    dragMoves = false;
    SetFocusable(true, false);
    // The new badge is asked for once, at once, so that rows find it ready.
    AssetCellServices::Get().HasImage(AssetCellServices::Image::Thumbnail, kNewBadge, 32, false);
}

DLEntryList::~DLEntryList()
{
    // A drag still in progress holds copies of rows.
    if (DLDragData<DLEntry>* record = GetDragRecord())
        ReleaseDragItems(*record);
    DeleteAllEntries();
}

namespace dlentrylist {

// Three kinds of trouble fold into one flag, so an asset whose dependencies are missing or faulty
// looks the same as one that is faulty itself.
void TakeStatus(DLEntry& entry, const KOBAssetInfo& info)
{
    entry.faulty = (info.status[1] & (KOBAssetInfo::kFaulty | KOBAssetInfo::kMissingDependencies |
                                      KOBAssetInfo::kFaultyDependencies)) != 0;
    entry.isNew = (info.flagsD & KOBAssetInfo::kNewlyInstalled) != 0;
    entry.notInstalled = !info.IsLocal();
}

} // namespace dlentrylist

// Bit 1 of options marks the user's own assets with kind 1, and bit 2 disables those of others.
// With options 3 an own asset is marked and enabled, another is unmarked and disabled. An invalid
// info gives null and adds no row. The list keeps ownership of the returned entry.
DLEntry* DLEntryList::AddAsset(const KOBAssetInfo& info, int32_t value, int32_t options)
{
    if (!info.valid)
        return nullptr;
    // A built-in asset is not the user's own, even when its user id matches.
    const bool own = (info.kuid.userId == -2 || info.kuid.userId == KUIDGenerator::GetUserId()) && !info.IsBuiltIn();
    auto* entry = new DLEntry();
    entry->name = Zel::PString(info.name.Text() ? info.name.Text() : "");
    entry->asset = info.kuid;
    entry->value = value;
    entry->kind = (options & 1) && own ? 1 : 0;
    entry->disabled = (options & 2) && !own;
    dlentrylist::TakeStatus(*entry, info);
    InsertAt(entry, RowCount());
    return entry;
}

uint8_t DLEntryList::Rating(DLEntry& entry)
{
    // 254 stands for a rating not looked up yet, so the database is asked once per entry. An entry
    // without an asset gets 255, which differs from the favourite's 5.
    if (entry.rating == 254)
        entry.rating = entry.asset.IsNull() ? 255 : KOBGetAssetRating(entry.asset);
    return entry.rating;
}

DLEntry* DLEntryList::AddEntry(const Zel::PString& name, int32_t value, const KUID& asset, int32_t kind, bool disabled,
                               bool atFront)
{
    auto* entry = new DLEntry();
    entry->name = name;
    entry->value = value;
    entry->asset = asset;
    entry->kind = kind;
    entry->disabled = disabled;
    if (!asset.IsNull()) {
        KOBAssetInfo info;
        if (KOBGetAssetInfo(asset, info, kKOBInfoHealth | kKOBInfoDependencies))
            dlentrylist::TakeStatus(*entry, info);
        else
            entry->faulty = true;
    }
    if (atFront && !rows.empty())
        InsertAt(entry, 0);
    else
        InsertAt(entry, RowCount());
    return entry;
}

// The two row pointers are cleared first, since they would otherwise point at deleted entries.
void DLEntryList::DeleteAllEntries()
{
    selectedEntry = nullptr;
    hoveredEntry = nullptr;
    for (DLEntry* entry : rows)
        delete entry;
    rows.clear();
}

// Tiles and the thumbnail view exclude each other: setting either one, even to false, turns the
// other off. The row height follows the mode, and in tile mode it is also the tile's width.
float DLEntryList::SetTileMode(bool on)
{
    m_tileMode = on;
    m_thumbnailView = false;
    rowHeight = on ? kTileSize : std::ceil(m_fontHeight);
    return rowHeight;
}

void DLEntryList::SetThumbnailView(bool on)
{
    m_tileMode = false;
    m_thumbnailView = on;
    rowHeight = on ? kThumbnailRowHeight : std::ceil(m_fontHeight);
}

float DLEntryList::ImageWidth() const
{
    if (m_thumbnailView)
        return kThumbnailWidth;
    // Width and height each check the other measure, so an icon size of 32 by 0 counts as no image
    // and takes no space.
    return owner && owner->iconHeight > 0.0f ? owner->iconWidth : 0.0f;
}

float DLEntryList::ImageHeight() const
{
    if (m_thumbnailView)
        return kThumbnailHeight;
    return owner && owner->iconWidth > 0.0f ? owner->iconHeight : 0.0f;
}

// The match is exact, including case, and the first such row wins. When none matches, the earlier
// selection stays.
bool DLEntryList::SelectByName(const Zel::PString& name)
{
    for (DLEntry* entry : rows) {
        if (std::string(entry->name.TextOrEmpty()) == name.TextOrEmpty()) {
            selectedEntry = entry;
            return true;
        }
    }
    return false;
}

int32_t DLEntryList::GetTileColumns() const
{
    // A list narrower than a tile still has one column.
    const float across = std::floor((right - left) / rowHeight);
    // The upper bound also turns away infinity, and NaN fails the first comparison, so a row
    // height of zero gives one column instead of an undefined cast. A width of 200 with tiles of
    // 64 gives 3.
    return across >= 1.0f && across < 1.0e6f ? int32_t(across) : 1;
}

// Losing the pointer drops the hover and ends a drag at an empty point, without picking a row.
void DLEntryList::ReleasePointer(uint64_t pointer)
{
    hoveredEntry = nullptr;
    pointerOverStar = false;
    EndDrag(pointer, UIPoint{}, 0);
    pressState = kIdle;
    IElement::ReleasePointer(pointer);
}

void DLEntryList::OnPointerUp(uint64_t pointer)
{
    // A drag ends where the pointer lets go (the release comes here, not as
    // a button report) and picks nothing; a press that did not drag is over.
    if (pressState == kDragging) {
        const UIWindowSystem* system = GetWindowSystem();
        EndDrag(pointer, system ? FromScreenToChild(system->GetPointerPosition()) : UIPoint{}, 0);
        pressState = kIdle;
        return;
    }
    if (pressState == kPressed)
        pressState = kIdle;
    // A choice needs a hovered, enabled row that a press has marked through pointerInList.
    if (!pointerInList || !hoveredEntry || hoveredEntry->disabled)
        return;
    if (favouriteButtons && pointerOverStar) {
        // The star switches between 5 and 0; a rating of 3 becomes 5. Returning here keeps the
        // list open and the selection unchanged. Entries without an asset change in memory alone.
        hoveredEntry->rating = Rating(*hoveredEntry) == 5 ? 0 : 5;
        if (!hoveredEntry->asset.IsNull())
            KOBSetAssetRating(hoveredEntry->asset, hoveredEntry->rating);
        return;
    }
    if (owner)
        owner->SetListOpen(false);
    selectionChanged = true;
    selectedEntry = hoveredEntry;
}

// The drag is pointed at the owner, so the drop-down as a whole becomes the drop target and not
// this inner list. Without allowDrop the target is left alone.
bool DLEntryList::OnDragOver(UIPoint, ListDragData* drag)
{
    if (owner && owner->allowDrop && drag)
        drag->target = owner;
    return true;
}

void DLEntryList::AcceptDrop(DragData* drag)
{
    if (owner && owner->allowDrop)
        DisplayListX<DLEntry>::AcceptDrop(drag);
}

IElement* DLEntryList::GetFocusTarget()
{
    return owner ? static_cast<IElement*>(owner) : this;
}

// DrawCell may have cut the stored descriptions to fit the old width. Emptying them makes
// Description fetch the whole text again.
void DLEntryList::OnScreenResize()
{
    for (DLEntry* entry : rows)
        entry->description = Zel::PString();
}

void DLEntryList::Draw(DisplayInterface& display)
{
    if (const UIWindowSystem* system = GetWindowSystem()) {
        const UIPoint screen{system->Width(), system->Height()};
        if (screen.x != m_screen.x || screen.y != m_screen.y) {
            // A negative stored width means that no draw has happened yet, so the first draw
            // records the size without treating it as a change.
            if (m_screen.x >= 0.0f)
                OnScreenResize();
            m_screen = screen;
        }
    }
    if (owner)
        owner->UpdateScrollBar();
    if (owner && owner->GetScrollBarElement()) {
        IScrollBar* bar = owner->GetScrollBarElement();
        // The width is read before the edges move, so the bar keeps it while being set against the
        // list's right edge.
        const float width = bar->Width();
        bar->right = right;
        bar->left = right - width;
    }
    if (owner && owner->GetStandardTexture().GetEntryCount() > 0) {
        JUITexture image;
        image.group = &owner->GetStandardTexture();
        image.textureIndex = 7;
        // A list that is permanently shown uses a 16 by 16 piece of the image. A drop-down uses
        // ten rows of it: from 0 when it opens upward, from 6 when it opens downward.
        if (owner->listAlways) {
            image.sourceWidth = image.sourceHeight = 16;
            image.insetLeft = image.insetTop = owner->noEditDisplay ? 10 : 8;
            image.insetRight = image.insetBottom = 8;
        } else {
            image.sourceY = owner->opensUpward ? 0 : 6;
            image.sourceWidth = 16;
            image.sourceHeight = 10;
            image.insetLeft = image.insetRight = 10;
            image.insetTop = image.insetBottom = 5;
        }
        display.PushState();
        // The context is set for this one draw and cleared again, so no pointer to the display
        // stays behind.
        JUITexture::SetDrawContext(&display);
        JUITexture::Draw(image,
                         UIClipRect{int32_t(left) - 4, int32_t(top), int32_t(right) + 4, int32_t(bottom) + 5}, 1.0f);
        JUITexture::SetDrawContext(nullptr);
        display.PopState();
    }
    // The rows come after the frame, which would otherwise cover them.
    DisplayListX<DLEntry>::Draw(display);
}

bool DLEntryList::OnMouseButton(uint64_t pointer, UIPoint point, uint32_t flags)
{
    DisplayListX<DLEntry>::OnMouseButton(pointer, point, flags);
    IScrollBar* bar = owner ? owner->GetScrollBarElement() : nullptr;
    // When rows cannot be dragged, a press above or below the list scrolls it by a step of 0.3
    // instead.
    if (pointerInList && owner && !owner->allowDrag && bar) {
        if (point.y < top)
            bar->StepBack(0.3f);
        else if (point.y > bottom)
            bar->StepForward(0.3f);
    }
    // With dragging allowed the row is selected on the press, because FillDragData carries
    // selected rows and a release that ends a drag picks nothing. Leaving kIdle stops further
    // reports of the same press from notifying the owner again.
    if (owner && owner->allowDrag && !GetDragRecord() && (flags & UIMouse::kLeftDown) && pressState == kIdle) {
        pressState = kPressed;
        if (hoveredEntry && !hoveredEntry->disabled) {
            selectedEntry = hoveredEntry;
            OnChildEvent(owner, UIEvent::kValueChanged);
        }
    }
    return true;
}

// Draws one row from back to front: mark, images, name, status label, description. False means
// nothing was drawn, for a missing entry or one with an empty name.
bool DLEntryList::DrawCell(DisplayInterface& display, bool, const ListCell& cell)
{
    DLEntry* entry = cell.item;
    if (!entry || entry->name.Length() == 0)
        return false;
    // The picked and the hovered rows are marked across the list.
    const float* colour = nullptr;
    static const float kSelected[4] = {0.32f, 0.53f, 0.62f, 1.0f};
    static const float kHovered[4] = {0.25f, 0.42f, 0.5f, 1.0f};
    if (entry == selectedEntry)
        colour = kSelected;
    else if (entry == hoveredEntry)
        colour = kHovered;
    if (colour && !m_tileMode) {
        IScrollBar* bar = owner ? owner->GetScrollBarElement() : nullptr;
        const float barWidth = bar && bar->IsVisible() ? bar->Width() : 0.0f;
        const float d = cell.x + 1.0f;
        const float x0 = d - 2.0f;
        // The mark stops short of a visible scroll bar: with the cell at 0, a list 200 wide and a
        // bar of 16, it runs from -1 to 184.
        const float x1 = d - 1.0f + (right - left) - barWidth;
        const float y0 = cell.y;
        const float y1 = cell.y + rowHeight;
        display.SetTextureMode(false);
        display.AddVertex(x0, y0, 0, 0, colour[0], colour[1], colour[2], colour[3]);
        display.AddVertex(x1, y0, 1, 0, colour[0], colour[1], colour[2], colour[3]);
        display.AddVertex(x1, y1, 1, 1, colour[0], colour[1], colour[2], colour[3]);
        display.AddVertex(x0, y1, 0, 1, colour[0], colour[1], colour[2], colour[3]);
        display.FlushPolygon(true);
        display.SetTextureMode(true);
    }
    if (m_tileMode) {
        DrawTile(display, *entry, cell);
        return true;
    }
    DrawRowImages(display, *entry, cell);
    TTFont* font = GetFont();
    if (!font)
        return true;
    const float listWidth = right - left;
    // An image 32 wide in rows of 20 with star buttons gives an indent of 32 + 2 + 18 = 52.
    const float indent = ImageWidth() + 2.0f + (favouriteButtons ? rowHeight - 2.0f : 0.0f);
    float colourOf[4] = {0.9f, 0.9f, 0.9f, 1.0f};
    // The first state that applies sets the colour, so a disabled row stays grey even when it is
    // faulty or not installed.
    if (entry->disabled)
        colourOf[0] = colourOf[1] = colourOf[2] = 0.35f;
    else if (entry->faulty)
        colourOf[0] = 0.8f, colourOf[1] = 0.3f, colourOf[2] = 0.3f;
    else if (entry->notInstalled)
        colourOf[0] = 0.95f, colourOf[1] = 0.75f, colourOf[2] = 0.36f;
    TTFontPath path(&display, font, colourOf[0], colourOf[1], colourOf[2], colourOf[3]);
    const bool centred = owner ? owner->centred : false;
    // The name sits in the middle of a row taller than the font (rows with images).
    const float textOffset = std::floor(0.5f * m_fontHeight) +
                             std::max(0.0f, std::floor(0.5f * (rowHeight - std::ceil(m_fontHeight))));
    const float ty = std::floor(textOffset + cell.y);
    const float j = centred ? (listWidth - indent) * 0.5f : 5.0f;
    std::string text = DisplayName(*entry);
    // Reset at each draw, so a name that fits again after the list grows no longer gets a tooltip.
    entry->truncated = false;
    const bool labels = owner && owner->statusLabels;
    // Text is drawn at a third of its size, so room is measured in units three times as fine. A
    // list of 200 with an indent of 34 leaves 438, or 288 once 150 are set aside for the status
    // label.
    const double room = double(listWidth - indent - 20.0f) * 3.0 - (labels ? 150.0 : 0.0);
    double width = path.MeasureString(text.c_str(), -1);
    if (width > room) {
        entry->truncated = true;
        // The cut leaves 32 units for the three dots. The truncated flag is what later makes
        // OnCellPressed show the whole name.
        text = std::string(path.TruncateToWidth(text.c_str(), room - 32.0).TextOrEmpty()) + "...";
        width = double(listWidth - indent - 20.0f) * 3.0;
    }
    display.PushState();
    display.Translate(std::floor(indent + cell.x + j), ty);
    display.Scale(1.0f / 3.0f, 1.0f / 3.0f);
    path.DrawString(centred ? float(-width / 2.0) : 0.0f, 0.0f, text.c_str(), false);
    if (labels) {
        const Zel::PString label = StatusLabel(*entry);
        if (entry->isNew) {
            path.SetColour(1, 1, 1, 1);
            const double w = path.MeasureString(label.TextOrEmpty(), -1);
            // The label is centred on the badge drawn by DrawRowImages. For the list of 200 with
            // indent 34, a left-aligned row and its cell at 0, that is 34 + 5 + (288 + 54) / 3 =
            // 153, while the badge spans 136 to 172.
            path.DrawString(float(room + 54.0 - w / 2.0), 0.0f, label.TextOrEmpty(), false);
        } else if (label.Length() > 0) {
            path.DrawString(float(room + 4.0), 0.0f, label.TextOrEmpty(), false);
        }
    }
    if (owner && owner->showDescriptions && !entry->asset.IsNull()) {
        double d = path.MeasureString(Description(*entry).TextOrEmpty(), -1);
        if (room - 6.0 < d) {
            const std::string cut = path.TruncateToWidth(entry->description.TextOrEmpty(), room - 48.0).TextOrEmpty();
            // The shortened text replaces the stored one, so later draws do not cut it again until
            // OnScreenResize empties it.
            entry->description = Zel::PString((cut + "...").c_str());
            d = double(listWidth - indent - 22.0f) * 3.0;
        }
        path.SetColour(0.7f, 0.7f, 0.6f, 1.0f);
        display.Translate(2.0f, float(font->GetLineHeight()) / 3.0f);
        path.DrawString(centred ? float(-d / 2.0) : 0.0f, 0.0f, entry->description.TextOrEmpty(), false);
    }
    display.PopState();
    return true;
}

// The suffix is added for display alone; sorting and SelectByName work on the bare name.
std::string DLEntryList::DisplayName(const DLEntry& entry)
{
    std::string text = entry.name.TextOrEmpty();
    if (entry.kind == 1)
        text += InterfaceTextDB::GetString("$int_droplist_custom_suffix", true).TextOrEmpty();
    else if (entry.kind == 2)
        text += InterfaceTextDB::GetString("$int_droplist_obsolete_suffix", true).TextOrEmpty();
    return text;
}

// New comes before not installed, so an entry that is both reads as new. An enabled, healthy one
// gets the view text; a disabled or faulty one gets an empty label, which DrawCell skips.
Zel::PString DLEntryList::StatusLabel(const DLEntry& entry)
{
    if (entry.isNew)
        return InterfaceTextDB::GetString("$int_droplist_new", true);
    if (entry.notInstalled)
        return InterfaceTextDB::GetString("$int_droplist_install", true);
    if (!entry.disabled && !entry.faulty)
        return InterfaceTextDB::GetString("$int_droplist_view", true);
    return Zel::PString();
}

namespace dlentrylist {
// One source serves all lists, and this lock guards its replacement and copying.
std::mutex g_descriptionLock;
DLEntryList::DescriptionSource g_descriptions;
} // namespace dlentrylist

void DLEntryList::SetDescriptionSource(DescriptionSource source)
{
    std::lock_guard<std::mutex> lock(dlentrylist::g_descriptionLock);
    dlentrylist::g_descriptions = std::move(source);
}

const Zel::PString& DLEntryList::Description(DLEntry& entry)
{
    if (entry.description.Length() > 0 || entry.asset.IsNull())
        return entry.description;
    DescriptionSource source;
    {
        std::lock_guard<std::mutex> lock(dlentrylist::g_descriptionLock);
        // The source is copied under the lock and called after it is let go, so a slow source does
        // not block SetDescriptionSource, and one that calls it cannot deadlock.
        source = dlentrylist::g_descriptions;
    }
    const std::string text = source ? source(entry.asset) : std::string();
    // The placeholder is stored like a real description, so an asset without one does not ask the
    // source at each draw.
    entry.description =
        text.empty() ? InterfaceTextDB::GetString("$int_droplist_no_desc", true) : Zel::PString(text.c_str());
    return entry.description;
}

void DLEntryList::OnCellPressed(uint64_t, UIPoint, const ListCell& hit, uint32_t)
{
    // A point on no row clears the hover, so a release there chooses nothing.
    if (hit.row < 0) {
        hoveredEntry = nullptr;
        return;
    }
    // A name cut short shows whole as the tooltip.
    if (hit.item && hit.item->truncated) {
        if (UIWindowSystem* system = GetWindowSystem())
            system->ShowToolTip(hit.item->name, system->GetPointerPosition(), this);
    }
    pointerInList = true;
    hoveredEntry = hit.item;
}

bool DLEntryList::OnCellDoubleClicked(uint64_t, UIPoint, const ListCell& cell)
{
    if (cell.row < 0 || cell.row >= RowCount())
        return false;
    DLEntry* entry = rows[size_t(cell.row)];
    // A disabled row or a missing target still counts as handled, but nothing is selected.
    if (!owner || !owner->doubleClickTarget || entry->disabled)
        return true;
    selectedEntry = entry;
    owner->SetDisplayText(entry->name);
    // An owner that is its own target gets a double-click event; another element is activated
    // directly.
    if (owner->doubleClickTarget == owner)
        OnChildEvent(owner, UIEvent::kDoubleClick);
    else
        owner->doubleClickTarget->ActivatePrimary();
    return true;
}

// Orders names without regard to case: "abc" comes before "ABD", and "ab" before "abc" because the
// end counts as zero. A null name sorts before others, and two nulls are equal, which std::sort
// needs for a consistent order.
bool DLEntryList::NameLess(const DLEntry* a, const DLEntry* b)
{
    const char* x = a->name.IsNull() ? nullptr : a->name.TextOrEmpty();
    const char* y = b->name.IsNull() ? nullptr : b->name.TextOrEmpty();
    if (!x || !y)
        return !x && y;
    for (;; ++x, ++y) {
        // The cast matters because tolower is undefined for negative values, which bytes above 127
        // give where char is signed.
        const int cx = std::tolower(static_cast<unsigned char>(*x));
        const int cy = std::tolower(static_cast<unsigned char>(*y));
        if (cx != cy)
            return cx < cy;
        if (cx == 0)
            return false;
    }
}

void DLEntryList::SortRows()
{
    // Descending order swaps the arguments instead of negating the result, since negation would
    // put equal names before each other and break std::sort. Rows with equal names may change
    // places.
    if (sortAscending)
        std::sort(rows.begin(), rows.end(), NameLess);
    else
        std::sort(rows.begin(), rows.end(), [](const DLEntry* a, const DLEntry* b) { return NameLess(b, a); });
}

bool DLEntryList::IsSelected(int32_t row) const
{
    return row >= 0 && row < RowCount() && selectedEntry && rows[size_t(row)] == selectedEntry;
}

bool DLEntryList::IsRowDrawn(int32_t row, bool forDragImage) const
{
    if (row < 0 || row >= RowCount())
        return false;
    // The favourites filter may ask the database for a row's rating the first time it is tested.
    if (showOnlyFavourites && Rating(*rows[size_t(row)]) != 5)
        return false;
    return DisplayListX<DLEntry>::IsRowDrawn(row, forDragImage);
}

float DLEntryList::GetRowHeight(int32_t row) const
{
    // A hidden row has height zero, so it leaves no gap.
    return IsRowDrawn(row, false) ? rowHeight : 0.0f;
}

float DLEntryList::GetContentLength() const
{
    if (!m_tileMode)
        return float(rows.size()) * rowHeight + trailingSpace;
    const int32_t columns = GetTileColumns();
    // A partly filled last line counts in full: 10 tiles in 3 columns take 4 lines.
    return std::ceil(float(rows.size()) / float(columns)) * rowHeight;
}

int32_t DLEntryList::HitTest(UIPoint point, ListCell& cell, int32_t rowShift) const
{
    if (!m_tileMode)
        return DisplayListX<DLEntry>::HitTest(point, cell, rowShift);
    cell = ListCell{};
    // This test comes first so that both offsets below are not negative and the division has a
    // usable divisor.
    if (!IRect2::HitTest(point) || rowHeight <= 0.0f)
        return kHitEmpty;
    const int32_t columns = GetTileColumns();
    const int32_t gc = int32_t((point.x - left) / rowHeight);
    const int32_t gr = int32_t((point.y - top) / rowHeight);
    // The strip to the right of the last column belongs to no tile: at width 200 with tiles of 64,
    // x = 195 falls in column 3 of 0 to 2.
    if (gc >= columns)
        return kHitEmpty;
    const int64_t index = int64_t(gc) + int64_t(columns) * gr;
    if (index >= RowCount())
        return kHitEmpty;
    cell.item = rows[size_t(index)];
    cell.row = int32_t(index);
    cell.column = 0;
    cell.x = left + float(gc) * rowHeight;
    cell.y = top + float(gr) * rowHeight;
    return kHitCell;
}

void DLEntryList::RemoveAt(int32_t row)
{
    if (row < 0 || row >= RowCount())
        return;
    // The entry is fetched before the base removes the row, since the index no longer leads to it
    // afterwards. Deleting it comes last, once neither pointer refers to it.
    DLEntry* entry = rows[size_t(row)];
    if (entry == selectedEntry) {
        selectedEntry = nullptr;
        if (owner)
            owner->SetDisplayText(Zel::PString());
    }
    if (entry == hoveredEntry)
        hoveredEntry = nullptr;
    DisplayListX<DLEntry>::RemoveAt(row);
    delete entry;
}

void DLEntryList::AdvanceRow(int32_t row, float& position, bool forDragImage) const
{
    if (!m_tileMode) {
        DisplayListX<DLEntry>::AdvanceRow(row, position, forDragImage);
        return;
    }
    const int32_t columns = GetTileColumns();
    // Tiles on one line share a position, and the last column alone moves on: with 3 columns, rows
    // 0 and 1 stay and row 2 adds a tile's height.
    if ((row % columns) + 1 == columns)
        position += rowHeight;
}

// The record gets copies, so a drag stays valid when the rows are deleted meanwhile.
// ReleaseDragItems deletes them; a record of another type is left untouched.
void DLEntryList::FillDragData(DragData* drag)
{
    auto* record = dynamic_cast<DLDragData<DLEntry>*>(drag);
    if (!record)
        return;
    for (int32_t row = 0; row < RowCount(); ++row)
        if (IsSelected(row))
            record->Carry(row, new DLEntry(*rows[size_t(row)]));
}

DLEntry* DLEntryList::TakeDroppedItem(DLEntry* item)
{
    // A dropped item is copied again because the record keeps its own and frees it separately.
    return new DLEntry(*item);
}

void DLEntryList::ReleaseDragItems(DLDragData<DLEntry>& record)
{
    for (DLEntry* item : record.items)
        delete item;
    // Emptying the vector makes a second call harmless, as no deleted pointer remains in it.
    record.items.clear();
}

void DLEntryList::ListProperties(HolvarPropertyList& list)
{
    IElement::ListProperties(list);
    ListOwnProperties(list);
}

// The properties receive the addresses of the members, so they work on the list's own flags and
// not on copies.
void DLEntryList::ListOwnProperties(HolvarPropertyList& list)
{
    AppendElementProperty(list, new ElementBoolProperty(Zel::PString("show-only-favs"), &showOnlyFavourites));
    AppendElementProperty(list, new ElementBoolProperty(Zel::PString("show-fav-buttons"), &favouriteButtons));
}

namespace dlentrylist {

// Corners run from the top left to the right and round to the bottom left, and the 0 to 1 image
// coordinates follow the same order.
AssetCellServices::Quad QuadOf(float x0, float y0, float x1, float y1)
{
    return AssetCellServices::Quad{{x0, x1, x1, x0}, {y0, y0, y1, y1}, {0, 1, 1, 0}, {0, 0, 1, 1}};
}

void FlatQuad(DisplayInterface& display, float x0, float y0, float x1, float y1, const float* c)
{
    display.SetTextureMode(false);
    display.AddVertex(x0, y0, 0, 0, c[0], c[1], c[2], c[3]);
    display.AddVertex(x1, y0, 1, 0, c[0], c[1], c[2], c[3]);
    display.AddVertex(x1, y1, 1, 1, c[0], c[1], c[2], c[3]);
    display.AddVertex(x0, y1, 0, 1, c[0], c[1], c[2], c[3]);
    display.FlushPolygon(true);
    display.SetTextureMode(true);
}

} // namespace dlentrylist

void DLEntryList::DrawTile(DisplayInterface& display, DLEntry& entry, const ListCell& cell)
{
    static const float kWhite[4] = {1, 1, 1, 1};
    static const float kHover[4] = {1, 1, 0.4f, 1};
    static const float kGrey[4] = {0.4f, 0.4f, 0.4f, 1};
    const float g = rowHeight - 8.0f;
    // Selection wins over hover, and a disabled entry gets no hover frame.
    const float* frame = &entry == selectedEntry ? kWhite : (&entry == hoveredEntry && !entry.disabled) ? kHover : nullptr;
    // The frame is a filled square slightly larger than the picture drawn over it. With tiles of
    // 64 it spans 3.5 to 57 and the picture 4 to 56, which leaves a thin rim.
    if (frame)
        dlentrylist::FlatQuad(display, cell.x + 3.5f, cell.y + 3.5f, cell.x + g + 1.0f, cell.y + g + 1.0f, frame);
    if (!entry.asset.IsNull())
        AssetCellServices::Get().DrawImage(display, AssetCellServices::Image::Thumbnail, entry.asset, 32, true,
                                           dlentrylist::QuadOf(cell.x + 4.0f, cell.y + 4.0f, cell.x + g, cell.y + g),
                                           entry.disabled ? kGrey : kWhite);
}

void DLEntryList::DrawRowImages(DisplayInterface& display, DLEntry& entry, const ListCell& cell)
{
    static const float kWhite[4] = {1, 1, 1, 1};
    const float rh = rowHeight;
    float d = cell.x + 1.0f;
    if (favouriteButtons) {
        TextureGroup& group = Rating(entry) == 5 ? *m_favouriteOn.Group() : *m_favouriteOff.Group();
        const int32_t slot = &entry == hoveredEntry && pointerOverStar ? 1 : 0;
        DrawTarget2D* target = display.GetTarget();
        // The second image, for the pointer over the star, is used only if the group has it;
        // otherwise the star is skipped for that draw.
        if (target && group.GetEntryCount() > uint32_t(slot) && target->BindSkin(group, slot)) {
            display.AddVertex(d, cell.y + 1.0f, 0, 0, 1, 1, 1, 1);
            display.AddVertex(d + rh - 2.0f, cell.y + 1.0f, 1, 0, 1, 1, 1, 1);
            display.AddVertex(d + rh - 2.0f, cell.y + rh - 1.0f, 1, 1, 1, 1, 1, 1);
            display.AddVertex(d, cell.y + rh - 1.0f, 0, 1, 1, 1, 1, 1);
            display.FlushPolygon(true);
            target->ResetSkin(group);
        }
        // The shift applies even when no star could be drawn, so images stay in line with the
        // indent in DrawCell.
        d += rh;
    }
    const float w = ImageWidth(), h = ImageHeight();
    if (w > 0.0f && h > 0.0f && !entry.asset.IsNull()) {
        // Centred in the row; asked at no less than its width, so a thumbnail is not blown up.
        const float y = cell.y + std::max(1.0f, std::floor(0.5f * (rh - h)));
        AssetCellServices::Get().DrawImage(display, AssetCellServices::Image::Thumbnail, entry.asset,
                                           std::max(32, int32_t(std::ceil(w))), true,
                                           dlentrylist::QuadOf(d, y, d + w, y + h), kWhite);
    }
    if (owner && owner->statusLabels && entry.isNew) {
        // The badge is placed from the list's right edge and 6 units either side of the first text
        // line's middle, where DrawCell later writes the label over it.
        const float ty = std::floor(std::floor(0.5f * m_fontHeight) + cell.y);
        AssetCellServices::Get().DrawImage(display, AssetCellServices::Image::Thumbnail, kNewBadge, 32, false,
                                           dlentrylist::QuadOf(right - 64.0f, ty - 6.0f, right - 28.0f, ty + 6.0f),
                                           kWhite);
    }
}
