/*
 * Draws saved screenshots as square tiles and runs the scroll bar beside them. The list owns the
 * bar but attaches it to the parent element, so Close and the destructor both detach it through
 * DetachScrollBar. In each Draw the rows are painted first, with DrawCell doing one tile, and the
 * bar is then placed against the list's current edges. Upload progress comes from a process-wide
 * source that may be absent, and DrawCell asks it about every half second, on a time that Draw
 * moves on.
 */
#include "screenshot/IScreenshotList.h"

#include "scroll/IScrollBar.h"

#include "clock/AppClock.h"
#include "draw/DisplayInterface.h"
#include "draw/DrawTarget2D.h"
#include "element/UIWindowSystem.h"
#include "strings/InterfaceTextDB.h"
#include "text/TTFontPath.h"

#include <atomic>
#include <cmath>

namespace iscreenshotlist {

// A borrowed pointer: Set neither deletes the old object nor takes over the new one. The atomic
// covers the exchange of the pointer, not the lifetime of what it points to, so the installer has
// to keep that alive while lists draw.
std::atomic<ScreenshotUploads*> g_uploads{nullptr};

// u1 and v1 end the texture region at the picture's edge, which keeps the padding out of sight.
// The skin is reset only after a bind that succeeded.
void TexturedQuad(DisplayInterface& display, TextureGroup* group, int32_t slot, const IRect2& r, float u1, float v1)
{
    DrawTarget2D* target = display.GetTarget();
    if (!group || !target || !target->BindSkin(*group, slot))
        return;
    display.AddVertex(r.left, r.top, 0, 0, 1, 1, 1, 1);
    display.AddVertex(r.right, r.top, u1, 0, 1, 1, 1, 1);
    display.AddVertex(r.right, r.bottom, u1, v1, 1, 1, 1, 1);
    display.AddVertex(r.left, r.bottom, 0, v1, 1, 1, 1, 1);
    display.FlushPolygon(true);
    target->ResetSkin(*group);
}

} // namespace iscreenshotlist

ScreenshotUploads* ScreenshotUploads::Get() { return iscreenshotlist::g_uploads.load(); }
void ScreenshotUploads::Set(ScreenshotUploads* uploads) { iscreenshotlist::g_uploads.store(uploads); }

// 100 gives 128, 128 stays 128, and zero or less gives 1. The bound of 1 << 30 ends the loop
// before the shift could overflow.
int32_t ScreenshotListEntry::PaddedSize(int32_t size)
{
    int32_t padded = 1;
    while (padded < size && padded < (1 << 30))
        padded <<= 1;
    return padded;
}

// A picture of 320 by 200 gets a texture size of 512 by 256, so uMax is 0.625 and vMax 0.78125.
// Without a texture or with an empty size the defaults stay, and the tile shows its frame alone.
// The texture is borrowed, not freed with the entry.
ScreenshotListEntry::ScreenshotListEntry(const std::string& file, int32_t pictureWidth, int32_t pictureHeight,
                                         TextureGroup* pictureTexture)
    : path(file)
{
    if (!pictureTexture || pictureWidth <= 0 || pictureHeight <= 0)
        return;
    texture = pictureTexture;
    textureWidth = PaddedSize(pictureWidth);
    textureHeight = PaddedSize(pictureHeight);
    uMax = float(pictureWidth) / float(textureWidth);
    vMax = float(pictureHeight) / float(textureHeight);
}

IScreenshotList::IScreenshotList(IElement* parent)
    : m_parent(parent), m_scrollBar(std::make_unique<IScrollBar>(true)), m_background(KUID(30501, 12021, 0)),
      m_spinner(KUID(30501, 543332, 0)), m_refreshTime(AppClock::Get() + 0.5)
{
    AddColumn(1000.0f);
    // DrawCell and PictureRect have their offsets written for a tile of 100, so a change here has
    // to be made there too.
    rowHeight = 100.0f;
    headerLength = 2.0f;
    endMargin = 2.0f;
    multiSelect = false;
    IScrollBar& bar = *m_scrollBar;
    bar.SetAssetImage(KUID(-1, 6255, 127));
    bar.SetFocusTarget(this);
    bar.SetVisible(false);
    bar.SetEmbedded(true);
    bar.left = right - 18.0f;
    bar.top = top + 3.0f;
    bar.right = right - 2.0f;
    bar.bottom = bottom - 3.0f;
    if (m_parent)
        IElement::AttachChild(m_parent, &bar);
    DisplayListX::SetScrollBar(&bar);
}

IScreenshotList::~IScreenshotList()
{
    // Done while the bar still exists, since m_scrollBar destroys it after this body has run.
    DetachScrollBar();
    for (ScreenshotListEntry* entry : rows)
        delete entry;
    rows.clear();
}

void IScreenshotList::DetachScrollBar()
{
    // The bar is taken off only if it still hangs on that parent. Clearing m_parent makes a second
    // call harmless, as when the destructor follows Close.
    if (m_parent && m_scrollBar->GetParent() == m_parent)
        m_scrollBar->DetachFromParent();
    m_parent = nullptr;
}

void IScreenshotList::Close()
{
    DetachScrollBar();
    IElement::Close();
}

void IScreenshotList::SetSelected(int32_t row, bool select)
{
    // An unchanged state returns here, so event 111 isn't sent for selecting a row that is already
    // selected.
    if (row < 0 || row >= RowCount() || select == IsSelected(row))
        return;
    DisplayListX::SetSelected(row, select);
    OnChildEvent(this, 111);
}

void IScreenshotList::RemoveAt(int32_t row)
{
    if (row < 0 || row >= RowCount())
        return;
    // The pointer is fetched before the base drops the row and deleted afterwards, so the base
    // never handles a freed entry.
    ScreenshotListEntry* entry = rows[size_t(row)];
    DisplayListX::RemoveAt(row);
    delete entry;
}

void IScreenshotList::OnCellPressed(uint64_t pointer, UIPoint point, const ListCell& hit, uint32_t flags)
{
    DisplayListX::OnCellPressed(pointer, point, hit, flags);
    if (hit.item)
        if (UIWindowSystem* system = GetWindowSystem())
            system->ShowToolTip(Zel::PString(hit.item->path.c_str()), ToScreen(point), this);
}

// Fits the picture into the 80-unit square inside the tile, keeping its proportions and centring
// it. At 320 by 200 r is 0.625, so the height is 50 and the picture runs from y + 25 to y + 75. At
// 200 by 400 r is 2, so the width is 40 and it starts at x + 30.
IRect2 IScreenshotList::PictureRect(const ScreenshotListEntry& e, float x, float y)
{
    const float w = float(e.textureWidth) * e.uMax;
    const float h = float(e.textureHeight) * e.vMax;
    const float r = w > 0.0f ? h / w : 1.0f;
    if (r <= 1.0f) {
        const float height = 80.0f * r;
        const float top = y + 10.0f + (80.0f - height) / 2.0f;
        return IRect2(x + 10.0f, top, x + 90.0f, top + height);
    }
    const float width = 80.0f / r;
    const float left = x + 10.0f + (80.0f - width) / 2.0f;
    return IRect2(left, y + 10.0f, left + width, y + 90.0f);
}

void IScreenshotList::Draw(DisplayInterface& display)
{
    display.PushState();
    ListDrawing::FrameRegion(display, m_background.Group(), 7, 0, 0, 16, 8, int32_t(left), int32_t(top) - 1,
                             int32_t(right), int32_t(bottom));
    display.PopState();
    UpdateScrollBar();
    DrawRows(display, false);
    if (!IsHovered())
        AnimateInsertionGap(-1);
    IElement::Draw(display);
    IScrollBar& bar = *m_scrollBar;
    // Repeated every frame because the bar belongs to the parent and has to follow when the list
    // is moved or resized.
    bar.left = right - 18.0f;
    bar.top = top + 3.0f;
    bar.right = right - 2.0f;
    bar.bottom = bottom - 3.0f;
    bar.SetVisible(bar.GetMaximum() - bar.GetMinimum() > bottom - top);
    // Moved on after the rows are drawn, so every tile of this frame sees the same expired time.
    // Moving it in DrawCell would let the first tile use up the poll.
    if (AppClock::Get() > m_refreshTime)
        m_refreshTime = AppClock::Get() + 0.5;
}

bool IScreenshotList::DrawCell(DisplayInterface& display, bool, const ListCell& cell)
{
    ScreenshotListEntry* entry = cell.item;
    if (!entry)
        return false;
    const float x = cell.x;
    const float y = cell.y;
    const float a = IsSelected(cell.row) ? 1.0f : 0.2f;
    const float frame[4] = {39 / 255.0f, 75 / 255.0f, 92 / 255.0f, a};
    const float inner[4] = {25 / 255.0f, 42 / 255.0f, 51 / 255.0f, a};
    ListDrawing::FlatQuad(display, x + 5, y + 5, x + 95, y + 95, frame);
    ListDrawing::FlatQuad(display, x + 6, y + 6, x + 94, y + 94, inner);
    if (entry->texture)
        iscreenshotlist::TexturedQuad(display, entry->texture, 0, PictureRect(*entry, x, y), entry->uMax,
                                      entry->vMax);
    const double now = AppClock::Get();
    if (now > m_refreshTime)
        if (ScreenshotUploads* uploads = ScreenshotUploads::Get())
            entry->progress = uploads->GetProgress(entry->path);
    // Still running or not yet begun. Progress starts at -1, so no spinner shows until the source
    // has reported a value above 0.
    if (entry->result == -1) {
        if (entry->progress > 0.0f) {
            const float dim[4] = {0, 0, 0, 0.25f};
            ListDrawing::FlatQuad(display, x + 6, y + 6, x + 94, y + 94, dim);
            display.PushState();
            display.Translate(x + 50.0f, y + 50.0f);
            // One turn a second. Taking the remainder in whole milliseconds before converting to
            // float keeps the motion smooth at large clock values; 12.25 s leaves 250, a quarter
            // turn.
            const int64_t ms = int64_t(now * 1000.0);
            display.Rotate(float(ms % 1000) / 1000.0f * 2.0f * 3.14159265f);
            iscreenshotlist::TexturedQuad(display, m_spinner.Group(), 0, IRect2(-16, -16, 16, 16), 1.0f, 1.0f);
            display.PopState();
        }
        return true;
    }
    const float band[4] = {25 / 255.0f, 42 / 255.0f, 51 / 255.0f, 0.75f};
    ListDrawing::FlatQuad(display, x + 6, y + 42, x + 94, y + 58, band);
    if (TTFont* font = GetFont()) {
        TTFontPath path(&display, font, 1.0f, 1.0f, 0.4f, 1.0f);
        const std::string word = InterfaceTextDB::GetString(ResultKey(entry->result), true).TextOrEmpty();
        display.PushState();
        display.Scale(1.0f / 3.0f, 1.0f / 3.0f);
        const float width = float(path.MeasureString(word.c_str(), -1));
        // The width was measured at full font size, so it is halved only after the tile's middle
        // has been multiplied by 3 to undo the scale.
        path.DrawString((x + 50.0f) * 3.0f - width / 2.0f, (y + 50.0f) * 3.0f, word.c_str(), false);
        display.PopState();
    }
    return true;
}

#include "dialog/LayoutElements.h"

namespace iscreenshotlist {

// The new list is handed out as a raw pointer and not kept here; request.parent becomes the
// element that holds its scroll bar.
IElement* MakeScreenshotList(const LayoutElementRequest& request) { return new IScreenshotList(request.parent); }

} // namespace iscreenshotlist

void RegisterScreenshotLayoutElements() { RegisterLayoutElement("screenshotlist", &iscreenshotlist::MakeScreenshotList); }
