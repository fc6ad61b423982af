/*
 * Shows one level of a menu as rows, follows the pointer with the highlight and opens sub-menus.
 * Pointer moves, button events and routed releases end in OnCellPressed, which moves the highlight
 * and measures how long the pointer has rested on an item; a release then tells the owner, which
 * reads the highlighted item back. An opened sub-menu is a ContextualMenu whose messages return
 * through m_subMenuPipe to HandleMessage. The list holds no reference on it, so m_subMenu has to
 * be cleared on each way the sub-menu can close. Row, header and icon sizes are taken from the
 * interface level when a soup is set.
 */
#include "menu/IMenuList.h"

#include "menu/ContextualMenu.h"

#include "clock/AppClock.h"
#include "draw/DisplayInterface.h"
#include "draw/JUITexture.h"
#include "element/UIServices.h"
#include "grids/AssetCellServices.h"
#include "element/UIWindowSystem.h"
#include "fonts/FontManager.h"
#include "listdraw/ListDrawing.h"
#include "text/TTFontPath.h"

#include "bus/NuMessageData.h"

#include <algorithm>
#include <string>

namespace IMenuListDetail {

const Zel::PString& NameKey()
{
    static const Zel::PString key(".name");
    return key;
}

// Sizes that change together with the interface level; kLevels is indexed by Level().
struct LevelSizes
{
    float rowHeight;
    float headerLength;
    float iconSize;
};

constexpr LevelSizes kLevels[3] = {{20.0f, 4.0f, 16.0f}, {30.0f, 4.0f, 24.0f}, {40.0f, 20.0f, 30.0f}};

int32_t Level()
{
    // The clamp keeps the index inside the three entries of kLevels.
    return std::clamp(UIScaleMode::Get(), 0, 2);
}

// Compares identity, not content: two items with equal texts differ, and an unassigned container
// matches nothing, not even another unassigned one. Hilite relies on this to clear all rows.
bool Same(const TagContainer& a, const TagContainer& b)
{
    return a.IsAssigned() && b.IsAssigned() && a.GetChunkHandle() == b.GetChunkHandle();
}

// Texts are laid out at three times their drawn size.
constexpr float kTextScale = 3.0f;

} // namespace IMenuListDetail

using namespace IMenuListDetail;

IMenuList::IMenuList(UIWindowSystem* system, NuMessageRecipient* owner)
    : m_system(system),
      m_owner(owner),
      m_marks(std::make_unique<ListDrawing::AssetTextures>(KUID(570470, 100005, 0))),
      m_elements(std::make_unique<ListDrawing::AssetTextures>(KUID(30501, 12021, 0)))
{
    // Makes this list the receiving end, so what a connected sub-menu broadcasts arrives in
    // HandleMessage.
    m_subMenuPipe.localEnd = this;
    AddColumn(2000.0f, std::string());
    dragEnabled = false;
    endMargin = 0.0f;
    ApplyLevel();
}

IMenuList::~IMenuList()
{
    CloseSubMenu();
}

float IMenuList::MenuRowHeightForLevel()
{
    return kLevels[Level()].rowHeight;
}

void IMenuList::ApplyLevel()
{
    m_level = Level();
    rowHeight = kLevels[m_level].rowHeight;
    headerLength = kLevels[m_level].headerLength;
    m_iconSize = kLevels[m_level].iconSize;
}

// Goes by the child's ".name" alone, where MenuSoup::CountItems also tests the tag's key.
// Separators count, so an item whose single child is "-" still has a sub-menu.
std::vector<TagContainer> IMenuList::CountedItems(const TagContainer& soup)
{
    std::vector<TagContainer> items;
    for (uint64_t i = 0; i < soup.GetTagCount(); ++i) {
        TagContainer item = soup.GetSoupAt(i);
        if (!item.IsAssigned())
            continue;
        const Zel::PString name = item.GetString(NameKey());
        if (name.Length() > 0 && name.Text()[0] != '.')
            items.push_back(item);
    }
    return items;
}

bool IMenuList::IsSeparator(const TagContainer& item)
{
    const Zel::PString name = item.GetString(NameKey());
    return name.Length() == 1 && name.Text()[0] == '-';
}

void IMenuList::SetSoup(const TagContainer& soup)
{
    // The open sub-menu belongs to a row that is about to be deleted.
    CloseSubMenu();
    ApplyLevel();
    SetRoot(soup);
    // Without expansion the rows stay at depth 0, whatever ".view_status" the items carry.
    Rebuild(false);
    // A menu shows its visible items only; a highlight from an earlier showing goes.
    auto hidden = std::remove_if(rows.begin(), rows.end(), [](ITreeNode* node) {
        if (MenuSoup::IsVisibleItem(node->item))
            return false;
        delete node;
        return true;
    });
    // The tail is erased but not deleted: remove_if leaves stale copies there. Rows A, hidden, B
    // become A, B, B, and the last pointer is the B that is still in use; the hidden node was
    // deleted in the predicate.
    rows.erase(hidden, rows.end());
    for (ITreeNode* node : rows)
        if (MenuSoup::IsHilited(node->item))
            MenuSoup::SetHilited(node->item, false);
    m_openItem = TagContainer();
    m_openTime = -1.0;
}

float IMenuList::GetRowHeight(int32_t row) const
{
    const ITreeNode* node = RowAt(row);
    // At row height 20 a separator takes 10; a row number without a node gets the full height.
    return node && IsSeparator(node->item) ? rowHeight * 0.5f : rowHeight;
}

float IMenuList::GetContentLength() const
{
    return headerLength + GetTotalHeight() + trailingSpace;
}

float IMenuList::GetTotalHeight() const
{
    float total = 0.0f;
    for (int32_t i = 0; i < RowCount(); ++i)
        total += GetRowHeight(i);
    return total;
}

float IMenuList::RowTop(int32_t row) const
{
    return headerLength - scrollOffset + RowStart(row);
}

TagContainer IMenuList::GetHilitedItem() const
{
    const int32_t row = GetHighlightedRow();
    return row >= 0 ? RowAt(row)->item : TagContainer();
}

int32_t IMenuList::GetHighlightedRow() const
{
    for (int32_t i = 0; i < RowCount(); ++i)
        if (IsSelected(i))
            return i;
    return -1;
}

// Touches just the rows whose state differs. An unassigned item matches no row and so clears the
// highlight.
void IMenuList::Hilite(const TagContainer& item)
{
    for (int32_t i = 0; i < RowCount(); ++i) {
        const bool on = Same(RowAt(i)->item, item);
        if (on != IsSelected(i))
            SetSelected(i, on);
    }
}

void IMenuList::HighlightRow(int32_t row)
{
    const ITreeNode* node = RowAt(row);
    if (!node || IsSeparator(node->item))
        row = -1;
    // The row test comes first because node may be null when row is -1. A highlighted row that is
    // not m_openItem goes on, so that its sub-menu opens.
    if (row == GetHighlightedRow() && (row < 0 || Same(m_openItem, node->item)))
        return;
    CloseSubMenu();
    const TagContainer item = row >= 0 ? node->item : TagContainer();
    Hilite(item);
    m_openItem = item;
    m_openTime = AppClock::Get();
    if (row >= 0)
        OpenSubMenuAt(row);
}

void IMenuList::OpenSubMenuAt(int32_t row)
{
    const ITreeNode* node = RowAt(row);
    // One sub-menu at a time: callers close the old one before another can open.
    if (!node || m_subMenu || !m_system || CountedItems(node->item).empty())
        return;
    // The sub-menu opens beside the row, level with it.
    const UIPoint corner = ToScreen(UIPoint{right, top + RowTop(row)});
    // Creating the window may take the pointer away from this list; while this is set,
    // ReleasePointer leaves the highlight and the open item alone.
    m_opening = true;
    // The cast gives null when the owner is not a ContextualMenu, and the sub-menu then has no
    // parent to hold or to close with it.
    m_subMenu = ContextualMenu::Create(m_system, corner.x, corner.y, node->item,
                                       dynamic_cast<ContextualMenu*>(m_owner), false, false);
    m_subMenuPipe.ConnectTo(m_subMenu);
    m_opening = false;
}

void IMenuList::CloseSubMenu()
{
    ContextualMenu* sub = m_subMenu;
    if (!sub)
        return;
    // Forgotten and disconnected before it loses the focus, since that may delete the sub-menu and
    // would send its close message back here. A nested call finds null and returns.
    m_subMenu = nullptr;
    m_subMenuPipe.Disconnect();
    sub->OnFocusLost();
}

void IMenuList::OnCellPressed(uint64_t, UIPoint, const ListCell& hit, uint32_t)
{
    const ITreeNode* node = RowAt(hit.row);
    // A separator is no item: nothing is highlighted over it, so it is never chosen.
    const TagContainer item = node && !IsSeparator(node->item) ? node->item : TagContainer();
    Hilite(item);
    const double now = AppClock::Get();
    // The first event on another item restarts the clock, closes the old sub-menu and takes the
    // focus back. Entered at 10.0, an item opens nothing on an event at 10.3 and opens its
    // sub-menu on one at 10.6; with no further event nothing opens, as no timer runs.
    if (!item.IsAssigned() || !Same(item, m_openItem)) {
        m_openItem = item;
        m_openTime = now;
        CloseSubMenu();
        if (GetWindowSystem())
            TakeFocus();
        return;
    }
    if (now - m_openTime > kOpenDelaySeconds)
        OpenSubMenuAt(hit.row);
}

bool IMenuList::OnMouseButton(uint64_t pointer, UIPoint point, uint32_t flags)
{
    const bool inside = IElement::HitTest(point);
    if (inside)
        DisplayListX<ITreeNode>::OnMouseButton(pointer, point, flags);
    // A release is an event where a button was down before and none is down now; letting go of one
    // of two held buttons is not enough.
    const bool released = (flags & (UIMouse::kLeftWasDown | UIMouse::kRightWasDown)) &&
                          !(flags & (UIMouse::kLeftDown | UIMouse::kRightDown));
    if (released && inside)
        SendClicked();
    // Taken even when the point is outside the list.
    return true;
}

bool IMenuList::OnMouseMove(UIPoint point, uint32_t)
{
    if (!IElement::HitTest(point))
        return false;
    ListCell cell;
    // A move is handled like a press, which is how the highlight follows the pointer with no
    // button held.
    if (HitTest(point, cell, 0) != kHitHeader)
        OnCellPressed(0, point, cell, 0);
    return true;
}

void IMenuList::OnPointerUp(uint64_t pointer)
{
    IElement::OnPointerUp(pointer);
    if (!m_system)
        return;
    const UIPoint point = FromScreen(m_system->GetPointerPosition());
    if (!IElement::HitTest(point))
        return;
    ListCell cell;
    // Brings the highlight up to date before "clicked" goes out, because the owner acts on the
    // highlighted item and not on a position.
    if (HitTest(point, cell, 0) != kHitHeader)
        OnCellPressed(pointer, point, cell, 0);
    SendClicked();
}

void IMenuList::ReleasePointer(uint64_t pointer)
{
    if (!m_opening) {
        if (m_openItem.IsAssigned())
            MenuSoup::SetHilited(m_openItem, false);
        m_openItem = TagContainer();
        m_openTime = 0.0;
    }
    DisplayListX<ITreeNode>::ReleasePointer(pointer);
}

void IMenuList::SendClicked()
{
    if (!m_owner)
        return;
    // The owner may close the menu during this call, and without a window system that deletes this
    // list too. Callers must not touch the list afterwards.
    NuMessageDataMouse clicked(NuMessageNames::Clicked(), this, nullptr);
    m_owner->HandleMessage(clicked);
}

void IMenuList::Close()
{
    CloseSubMenu();
    if (m_owner) {
        NuMessageData closed(NuMessageNames::Close(), this);
        m_owner->HandleMessage(closed);
    }
}

int IMenuList::HandleMessage(NuMessageData& message)
{
    if (message.name == NuMessageNames::MenuItemSelected()) {
        if (m_owner)
            m_owner->HandleMessage(message);
        return 0;
    }
    // Sent from the sub-menu's destructor, so the pointer is dropped here without calling anything
    // on it.
    if (message.name == NuMessageNames::Close() && m_subMenu &&
        message.source == static_cast<NuMessageRecipient*>(m_subMenu)) {
        m_subMenu = nullptr;
        return 0;
    }
    return NuMessageRecipient::HandleMessage(message);
}

void IMenuList::Draw(DisplayInterface& display)
{
    // The menu's panel: a nine-slice region of the interface's element textures.
    JUITexture panel;
    panel.group = m_elements->Group();
    if (m_level == 2) {
        panel.textureIndex = 6;
        panel.sourceX = 0;
        panel.sourceY = 144;
        panel.sourceWidth = panel.sourceHeight = 64;
        panel.insetLeft = panel.insetTop = panel.insetRight = panel.insetBottom = 18;
    } else {
        panel.textureIndex = 2;
        panel.sourceX = 0;
        panel.sourceY = 32;
        panel.sourceWidth = 128;
        panel.sourceHeight = 43;
        panel.insetLeft = panel.insetTop = panel.insetRight = panel.insetBottom = 4;
    }
    UIClipRect area;
    area.x0 = int32_t(left);
    area.y0 = int32_t(top);
    area.x1 = int32_t(right);
    area.y1 = int32_t(bottom);
    // JUITexture::Draw takes no display of its own, so the context is set around the call and
    // reset after it. The panel goes first to lie beneath the rows.
    JUITexture::SetDrawContext(&display);
    JUITexture::Draw(panel, area, 1.0f);
    JUITexture::SetDrawContext(nullptr);
    DisplayListX<ITreeNode>::Draw(display);
}

bool IMenuList::DrawCell(DisplayInterface& display, bool, const ListCell& cell)
{
    const ITreeNode* node = cell.item;
    if (!node)
        return false;
    const TagContainer& item = node->item;
    const float h = GetRowHeight(cell.row);
    const float y = cell.y;
    const float x0 = left, x1 = right;
    const bool large = m_level == 2;
    if (IsSeparator(item)) {
        static const float light[4] = {1.0f, 1.0f, 1.0f, 0.7f}, dark[4] = {0.0f, 0.0f, 0.0f, 0.5f};
        // A quarter of the separator's height down: 2.5 below its top at height 10, or 5 at height
        // 20 in the large interface.
        const float ruleY = y + h * 0.25f;
        if (large)
            ListDrawing::FlatQuad(display, x0 + 5.0f, ruleY, x1 - 5.0f, ruleY + 2.0f, light);
        else
            ListDrawing::FlatQuad(display, x0 + 3.0f, ruleY, x1 - 3.0f, ruleY + 1.0f, dark);
        return true;
    }
    if (MenuSoup::IsHilited(item)) {
        static const float white[4] = {1.0f, 1.0f, 1.0f, 1.0f}, black[4] = {0.0f, 0.0f, 0.0f, 1.0f};
        static const float warm[4] = {0.9f, 0.4f, 0.2f, 0.9f}, cool[4] = {0.32f, 0.53f, 0.62f, 1.0f};
        if (large)
            ListDrawing::FlatQuad(display, x0 + 5.0f, y, x1 - 4.0f, y + h, white);
        else
            ListDrawing::FlatQuad(display, x0 + 3.0f, y, x1 - 3.0f, y + h, black);
        // Starts one unit lower than the quad beneath, which leaves a line of it along the top. In
        // the smaller sizes the black also shows 2 units at the left and 1 at the right.
        ListDrawing::FlatQuad(display, x0 + 5.0f, y + 1.0f, x1 - 4.0f, y + h, large ? warm : cool);
    }

    float x = cell.x + 8.0f;
    const std::string icon = MenuSoup::GetIcon(item);
    if (!icon.empty() && icon != "none") {
        static const float white[4] = {1.0f, 1.0f, 1.0f, 1.0f};
        // Centres the icon: size 16 in a row of 20 leaves 2 units above and below.
        const float iy = y + (h - m_iconSize) * 0.5f;
        // Any other text names an asset whose thumbnail is the icon (loaded in the background in the
        // large interface); the built-in marks stand in when there is none to be had.
        const KUID asset = KUID::Parse(icon.c_str(), false);
        if (!asset.IsNull() && AssetCellServices::IsInstalled()) {
            const float x1i = x + m_iconSize, y1i = iy + m_iconSize;
            const AssetCellServices::Quad quad{{x, x1i, x1i, x}, {iy, iy, y1i, y1i}, {0, 1, 1, 0}, {0, 0, 1, 1}};
            AssetCellServices::Get().DrawImage(display, AssetCellServices::Image::Thumbnail, asset, 32, large, quad,
                                               white);
        } else {
            const int32_t mark = icon == "tick" ? 0 : icon == "cross" ? 1 : 2;
            display.DrawSkinQuad(*m_marks->Group(), mark, x, iy, x + m_iconSize, iy + m_iconSize, white);
        }
        x += m_iconSize + 8.0f;
    }

    TTFont* font = FontManager::Get().GetFont(Zel::PString("swiss12"));
    display.PushState();
    // From here to the matching PopState, positions are multiplied by 3 to land where they would
    // unscaled.
    display.Scale(1.0f / kTextScale, 1.0f / kTextScale);
    TTFontPath text(&display, font);
    const std::string caption = MenuSoup::GetCaption(item);
    double captionWidth = 0.0;
    if (!caption.empty()) {
        captionWidth = text.MeasureString(caption.c_str(), -1) * 0.8 / kTextScale;
        text.SetColour(0.8f, 0.8f, 0.8f, 1.0f);
        display.PushState();
        display.Scale(0.8f, 0.8f);
        // The caption shrinks by a further 0.8, so positions are multiplied by 3 / 0.8 = 3.75: 100
        // becomes 375, and 375 * 0.8 / 3 is 100 again.
        const float cx = (x1 - 5.0f - float(captionWidth)) * kTextScale / 0.8f;
        text.DrawString(cx, (y + h * 0.5f - 2.0f) * kTextScale / 0.8f, caption.c_str(), true);
        display.PopState();
    }
    // The name gets what the caption leaves. With x1 = 160, x = 32 and a caption 40 wide that is
    // 160 - 44 - 40 - 5 = 71 units, passed on as 213 in layout size.
    const double limit = double(x1 - (x + 12.0f)) - captionWidth - 5.0;
    const double dots = text.MeasureString("...", -1) / kTextScale;
    const std::string name =
        ListDrawing::FitWithEllipsis(text, MenuSoup::GetName(item), limit * kTextScale, (limit - dots) * kTextScale);
    text.SetColour(1.0f, 1.0f, 1.0f, 1.0f);
    // The middle of the row is the text's baseline.
    text.DrawString((x + 4.0f) * kTextScale, (y + h * 0.5f) * kTextScale, name.c_str(), true);
    display.PopState();
    return true;
}
