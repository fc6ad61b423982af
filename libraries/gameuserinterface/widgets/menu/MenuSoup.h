#pragma once

#include "list/DisplayListX.h"

#include "containers/TagContainer.h"
#include "text/ZelPString.h"

#include <cstdint>
#include <string>

// Menus as soups: a menu is a container whose items are child containers
// stored under keys that do not begin with "." (new items take the next
// value of a process-wide counter, so keys never repeat in a process); keys
// that begin with "." are the properties of the menu or item itself
// (".id", ".name", ".caption", ".icon", ".pointer", ".dir", ".view_status",
// ".hilited"). A visible item is a child container whose ".name" is not
// empty and does not begin with ".".
namespace MenuSoup {

// A new item named "untitled"; the parent becomes a directory.
TagContainer AddItem(TagContainer& parent);
// Stores an existing item under the next key (renamed when name is not empty).
TagContainer AddChild(TagContainer& parent, TagContainer& item, const char* name);
int32_t CountItems(const TagContainer& menu);
// The n-th visible item from 0; unassigned when there are fewer.
TagContainer GetItemAt(const TagContainer& menu, int32_t n);
bool IsVisibleItem(const TagContainer& item);

std::string GetName(const TagContainer& item);
void SetName(TagContainer& item, const char* name);
std::string GetID(const TagContainer& item);
void SetID(TagContainer& item, const char* id);
std::string GetCaption(const TagContainer& item);
void SetCaption(TagContainer& item, const char* caption);
std::string GetIcon(const TagContainer& item);
void SetIcon(TagContainer& item, const char* icon);
uint64_t GetPointer(const TagContainer& item);
void SetPointer(TagContainer& item, uint64_t pointer);
bool IsDir(const TagContainer& item);
bool IsHilited(const TagContainer& item);
void SetHilited(TagContainer& item, bool on);
// ".icon" of every visible item of one level.
void SetAllIcons(TagContainer& menu, const char* icon);

} // namespace MenuSoup

// One row of a tree list: an item's container and its depth from 0.
struct ITreeNode
{
    TagContainer item;
    int32_t depth = 0;
};

// A list of the items of a container tree, one row an item, sub-items of an
// expanded item (".view_status") right after it, at most 11 levels deep and
// 8193 rows. The selection is kept in the items (".hilited"). It owns its rows.
class TDBList : public DisplayListX<ITreeNode>
{
public:
    static constexpr int32_t kMaxDepth = 10;
    static constexpr int32_t kMaxRows = 8193;

    ~TDBList() override;

    void SetRoot(const TagContainer& root) { m_root = root; }
    const TagContainer& GetRoot() const { return m_root; }
    void Rebuild(bool expand);
    void DeleteRows();
    void AddSoupItems(int32_t depth, const TagContainer& container, bool expand);

    void SetSelected(int32_t row, bool select) override;
    bool IsSelected(int32_t row) const override;

private:
    TagContainer m_root;
};
