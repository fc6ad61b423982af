#include "menu/IMenuList.h"

#include "menu/ContextualMenu.h"

#include "element/UIWindowSystem.h"
#include "fonts/FontManager.h"
#include "text/TTFontPath.h"

#include "bus/NuMessageData.h"

namespace IMenuListDetail {

const Zel::PString& NameKey()
{
    static const Zel::PString key(".name");
    return key;
}

void Quad(DisplayInterface& display, float x0, float y0, float x1, float y1, const float* c)
{
    display.AddVertex(x0, y0, 0, 0, c[0], c[1], c[2], c[3]);
    display.AddVertex(x1, y0, 1, 0, c[0], c[1], c[2], c[3]);
    display.AddVertex(x1, y1, 1, 1, c[0], c[1], c[2], c[3]);
    display.AddVertex(x0, y1, 0, 1, c[0], c[1], c[2], c[3]);
    display.FlushPolygon(true);
}

} // namespace IMenuListDetail

IMenuList::IMenuList(UIWindowSystem* system, NuMessageRecipient* owner) : m_system(system), m_owner(owner)
{
    m_subMenuPipe.localEnd = this;
}

IMenuList::~IMenuList()
{
    CloseSubMenu();
}

std::vector<TagContainer> IMenuList::CountedItems(const TagContainer& soup)
{
    std::vector<TagContainer> items;
    for (uint64_t i = 0; i < soup.GetTagCount(); ++i) {
        TagContainer item = soup.GetSoupAt(i);
        if (!item.IsAssigned())
            continue;
        const Zel::PString name = item.GetString(IMenuListDetail::NameKey());
        if (name.Length() > 0 && name.Text()[0] != '.')
            items.push_back(item);
    }
    return items;
}

bool IMenuList::IsSeparator(const TagContainer& item)
{
    const Zel::PString name = item.GetString(IMenuListDetail::NameKey());
    return name.Length() == 1 && name.Text()[0] == '-';
}

void IMenuList::SetSoup(const TagContainer& soup)
{
    CloseSubMenu();
    m_soup = soup;
    m_rows = CountedItems(soup);
    m_highlighted = -1;
}

float IMenuList::RowTop(int32_t row) const
{
    float y = 0.0f;
    for (int32_t i = 0; i < row && i < int32_t(m_rows.size()); ++i)
        y += IsSeparator(m_rows[size_t(i)]) ? kSeparatorHeight : kRowHeight;
    return y;
}

float IMenuList::GetTotalHeight() const
{
    return RowTop(int32_t(m_rows.size()));
}

int32_t IMenuList::RowAt(float y) const
{
    float top = 0.0f;
    for (size_t i = 0; i < m_rows.size(); ++i) {
        const float height = IsSeparator(m_rows[i]) ? kSeparatorHeight : kRowHeight;
        if (y >= top && y < top + height)
            return int32_t(i);
        top += height;
    }
    return -1;
}

TagContainer IMenuList::GetHighlighted() const
{
    if (m_highlighted < 0 || m_highlighted >= int32_t(m_rows.size()))
        return TagContainer();
    return m_rows[size_t(m_highlighted)];
}

void IMenuList::HighlightRow(int32_t row)
{
    if (row >= 0 && (row >= int32_t(m_rows.size()) || IsSeparator(m_rows[size_t(row)])))
        row = -1;
    if (row == m_highlighted)
        return;
    CloseSubMenu();
    m_highlighted = row;
    if (row < 0 || !m_system)
        return;
    const TagContainer& item = m_rows[size_t(row)];
    if (CountedItems(item).empty())
        return;
    // The sub-menu opens beside the row, level with it.
    const UIPoint corner = ToScreen(UIPoint{right, top + RowTop(row)});
    m_subMenu = ContextualMenu::Create(m_system, corner.x, corner.y, item, dynamic_cast<ContextualMenu*>(m_owner),
                                       false, false);
    m_subMenuPipe.ConnectTo(m_subMenu);
}

void IMenuList::CloseSubMenu()
{
    ContextualMenu* sub = m_subMenu;
    if (!sub)
        return;
    m_subMenu = nullptr;
    m_subMenuPipe.Disconnect();
    sub->OnFocusLost();
}

bool IMenuList::OnMouseButton(uint64_t, UIPoint point, uint32_t flags)
{
    if (HitTest(point))
        HighlightRow(RowAt(point.y - top));
    const bool released = (flags & (UIMouse::kLeftWasDown | UIMouse::kRightWasDown)) &&
                          !(flags & (UIMouse::kLeftDown | UIMouse::kRightDown));
    if (released && HitTest(point))
        SendClicked();
    return true;
}

void IMenuList::OnPointerUp(uint64_t pointer)
{
    IElement::OnPointerUp(pointer);
    if (!m_system)
        return;
    const UIPoint point = FromScreen(m_system->GetPointerPosition());
    if (!HitTest(point))
        return;
    HighlightRow(RowAt(point.y - top));
    SendClicked();
}

void IMenuList::SendClicked()
{
    if (!m_owner)
        return;
    NuMessageData clicked(NuMessageNames::Clicked(), this);
    m_owner->HandleMessage(clicked);
}

bool IMenuList::OnMouseMove(UIPoint point, uint32_t)
{
    if (!HitTest(point))
        return false;
    HighlightRow(RowAt(point.y - top));
    return true;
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
    if (message.name == NuMessageNames::Close() && m_subMenu &&
        message.source == static_cast<NuMessageRecipient*>(m_subMenu)) {
        m_subMenu = nullptr;
        return 0;
    }
    return NuMessageRecipient::HandleMessage(message);
}

void IMenuList::Draw(DisplayInterface& display)
{
    static const float background[4] = {0.1f, 0.1f, 0.12f, 0.9f};
    static const float highlight[4] = {0.3f, 0.45f, 0.7f, 0.9f};
    static const float line[4] = {0.6f, 0.6f, 0.6f, 1.0f};
    display.PushState();
    display.SetTextureMode(false);
    IMenuListDetail::Quad(display, left, top, right, bottom, background);
    for (size_t i = 0; i < m_rows.size(); ++i) {
        const float y = top + RowTop(int32_t(i));
        if (IsSeparator(m_rows[i]))
            IMenuListDetail::Quad(display, left + 4, y + 3, right - 4, y + 4, line);
        else if (int32_t(i) == m_highlighted)
            IMenuListDetail::Quad(display, left, y, right, y + kRowHeight, highlight);
    }
    display.SetTextureMode(true);
    TTFont* font = FontManager::Get().GetFont(Zel::PString("swiss12"));
    display.Scale(1.0f / 3.0f, 1.0f / 3.0f);
    TTFontPath text(&display, font);
    for (size_t i = 0; i < m_rows.size(); ++i) {
        if (IsSeparator(m_rows[i]))
            continue;
        const float y = top + RowTop(int32_t(i));
        const Zel::PString name = m_rows[i].GetString(IMenuListDetail::NameKey());
        text.DrawString((left + 26.0f + m_iconWidth) * 3.0f, (y + 3.0f) * 3.0f, name.TextOrEmpty(), false);
    }
    display.PopState();
}
