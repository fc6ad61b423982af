/*
 * Reads and writes menus kept as nested tag containers, and turns such a container into the rows
 * of a tree list. Tags whose key begins with a dot are an item's properties, the others its child
 * items in tag order. The MenuSoup functions work on the containers directly, while TDBList builds
 * nodes that refer to them. Highlighting is stored in the item itself, so list and soup share one
 * selection state.
 */
#include "menu/MenuSoup.h"

#include <atomic>

namespace menusoup {

std::atomic<int64_t> g_nextKey{0};

// The counter is shared by all menus, so no two calls in a run give the same key until it wraps. A
// number never begins with a dot and so passes IsItemKey.
Zel::PString NextKey()
{
    return Zel::PString(std::to_string(g_nextKey.fetch_add(1)).c_str());
}

const Zel::PString& Name()
{
    static const Zel::PString k(".name");
    return k;
}

std::string Text(const TagContainer& item, const char* key)
{
    return item.IsAssigned() ? item.GetString(Zel::PString(key)).TextOrEmpty() : std::string();
}

void SetText(TagContainer& item, const char* key, const char* text)
{
    // An unassigned item is created by its first text, and a null text is stored as an empty one.
    item.EnsureCreated();
    item.SetString(Zel::PString(key), Zel::PString(text ? text : ""));
}

bool IsItemKey(const Zel::PString& key)
{
    const char* text = key.TextOrEmpty();
    return text[0] != '\0' && text[0] != '.';
}

} // namespace menusoup

namespace MenuSoup {

TagContainer AddItem(TagContainer& parent)
{
    TagContainer item = TagContainer::MakeNew();
    item.SetString(menusoup::Name(), Zel::PString("untitled"));
    return AddChild(parent, item, nullptr);
}

TagContainer AddChild(TagContainer& parent, TagContainer& item, const char* name)
{
    parent.EnsureCreated();
    // Set before the item is stored under its parent; a null or empty name leaves the item's own.
    if (name && name[0])
        SetName(item, name);
    const Zel::PString key = menusoup::NextKey();
    parent.SetSoup(key, item);
    parent.SetBool(Zel::PString(".dir"), true);
    // Hands back the child as the parent holds it, for callers that go on to edit it.
    return parent.GetSoup(key);
}

bool IsVisibleItem(const TagContainer& item)
{
    if (!item.IsAssigned())
        return false;
    const std::string name = GetName(item);
    return !name.empty() && name[0] != '.';
}

int32_t CountItems(const TagContainer& menu)
{
    int32_t count = 0;
    if (!menu.IsAssigned())
        return 0;
    for (uint64_t i = 0; i < menu.GetTagCount(); ++i)
        if (menusoup::IsItemKey(menu.GetTagName(i)) && IsVisibleItem(menu.GetSoupAt(i)))
            ++count;
    return count;
}

TagContainer GetItemAt(const TagContainer& menu, int32_t n)
{
    if (!menu.IsAssigned() || n < 0)
        return TagContainer();
    for (uint64_t i = 0; i < menu.GetTagCount(); ++i) {
        if (!menusoup::IsItemKey(menu.GetTagName(i)))
            continue;
        TagContainer item = menu.GetSoupAt(i);
        // n counts down on visible items alone, since && skips the decrement for hidden ones. For
        // n = 1 over A, a hidden item and B, A lowers n to 0, the hidden one leaves it, and B is
        // returned.
        if (IsVisibleItem(item) && n-- == 0)
            return item;
    }
    return TagContainer();
}

std::string GetName(const TagContainer& item)
{
    return menusoup::Text(item, ".name");
}
void SetName(TagContainer& item, const char* name)
{
    menusoup::SetText(item, ".name", name);
}
std::string GetID(const TagContainer& item)
{
    return menusoup::Text(item, ".id");
}
void SetID(TagContainer& item, const char* id)
{
    menusoup::SetText(item, ".id", id);
}
std::string GetCaption(const TagContainer& item)
{
    return menusoup::Text(item, ".caption");
}
void SetCaption(TagContainer& item, const char* caption)
{
    menusoup::SetText(item, ".caption", caption);
}
std::string GetIcon(const TagContainer& item)
{
    return menusoup::Text(item, ".icon");
}
void SetIcon(TagContainer& item, const char* icon)
{
    menusoup::SetText(item, ".icon", icon);
}

uint64_t GetPointer(const TagContainer& item)
{
    return item.IsAssigned() ? item.GetPointer(Zel::PString(".pointer")) : 0;
}

void SetPointer(TagContainer& item, uint64_t pointer)
{
    item.EnsureCreated();
    item.SetPointer(Zel::PString(".pointer"), pointer);
}

bool IsDir(const TagContainer& item)
{
    return item.IsAssigned() && item.GetBool(Zel::PString(".dir"), false);
}

bool IsHilited(const TagContainer& item)
{
    return item.IsAssigned() && item.GetBool(Zel::PString(".hilited"), false);
}

// Unlike the text setters, this leaves an unassigned item uncreated.
void SetHilited(TagContainer& item, bool on)
{
    if (!item.IsAssigned())
        return;
    item.SetBool(Zel::PString(".hilited"), on);
}

void SetAllIcons(TagContainer& menu, const char* icon)
{
    // Reaches the visible items of this level, not those in sub-menus. Changing an icon does not
    // alter the count, so it is taken once.
    for (int32_t i = 0, n = CountItems(menu); i < n; ++i) {
        TagContainer item = GetItemAt(menu, i);
        SetIcon(item, icon);
    }
}

} // namespace MenuSoup

TDBList::~TDBList()
{
    DeleteRows();
}

// The list owns its nodes: pointers taken from rows are dead after this, and the selection goes
// with them.
void TDBList::DeleteRows()
{
    for (ITreeNode* node : rows)
        delete node;
    rows.clear();
    selection.clear();
}

void TDBList::Rebuild(bool expand)
{
    DeleteRows();
    AddSoupItems(0, m_root, expand);
}

// Adds rows depth first, so an item's children follow it directly. Tags are chosen by key alone,
// which means a row's item may be unassigned or have a hidden name.
void TDBList::AddSoupItems(int32_t depth, const TagContainer& container, bool expand)
{
    if (depth > kMaxDepth || RowCount() >= kMaxRows || !container.IsAssigned())
        return;
    for (uint64_t i = 0; i < container.GetTagCount(); ++i) {
        // Tested for each tag as well, because a nested call may have filled the list.
        if (RowCount() >= kMaxRows)
            return;
        if (!menusoup::IsItemKey(container.GetTagName(i)))
            continue;
        auto* node = new ITreeNode{container.GetSoupAt(i), depth};
        InsertAt(node, RowCount());
        // Goes down just into items marked as open; kMaxDepth bounds the recursion.
        if (expand && node->item.IsAssigned() && node->item.GetBool(Zel::PString(".view_status"), false))
            AddSoupItems(depth + 1, node->item, true);
    }
}

void TDBList::SetSelected(int32_t row, bool select)
{
    // Writes to the item, so the highlight outlives the row and is found again after a Rebuild. A
    // row without a node is ignored.
    if (ITreeNode* node = RowAt(row))
        MenuSoup::SetHilited(node->item, select);
}

bool TDBList::IsSelected(int32_t row) const
{
    const ITreeNode* node = RowAt(row);
    return node && MenuSoup::IsHilited(node->item);
}
