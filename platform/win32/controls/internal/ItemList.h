#pragma once
// The items of a list box or combo box: texts with a value each, the
// selection and the first shown row, and the list messages' rules for them.

#include <string>
#include <vector>

#include "Win32Controls.h"

namespace win32::controls {

class ItemList
{
public:
    struct Item
    {
        std::u16string text;
        LPARAM data = 0;
        bool inSelection = false; // lists that select several items
        bool separator = false;   // a line between groups of items, never chosen
    };

    int Count() const { return static_cast<int>(m_items.size()); }
    bool Valid(int index) const { return index >= 0 && index < Count(); }
    // The index the text went in at; sorted lists keep case-insensitive order.
    int Add(const char16_t* text, bool sorted);
    // At index (-1 appends); LB_ERR past the end.
    int Insert(int index, const char16_t* text);
    // A separator row at index (-1 appends, sorted lists too); LB_ERR past the end.
    int InsertSeparator(int index);
    // An item that may be chosen: there, and no separator.
    bool Selectable(int index) const { return Valid(index) && !At(index).separator; }
    // The item to choose for wanted (clamped to the list): wanted itself, else
    // the next one that may be chosen going in direction (+1 or -1), else the
    // nearest going the other way; -1 when none may be chosen.
    int NearestSelectable(int wanted, int direction) const;
    // The count left, or LB_ERR; the selection follows the items.
    int Delete(int index);
    void Clear();
    // From the item after start (-1: from the first), wrapping, separators
    // never matching; LB_ERR when none.
    int Find(int start, const char16_t* text, bool exact) const;
    // The first item after the selection starting with the character, wrapping.
    int FindByInitial(char16_t c) const;
    // LB_GETTEXT's copy (with its NUL): the length, or LB_ERR.
    LRESULT CopyText(int index, char16_t* buffer) const;

    const Item& At(int index) const { return m_items[static_cast<size_t>(index)]; }
    Item& At(int index) { return m_items[static_cast<size_t>(index)]; }
    std::vector<std::u16string> Texts() const;
    // Which rows are separators.
    std::vector<bool> Separators() const;
    // Which items a list of several selected items has selected.
    std::vector<bool> Selection() const;
    int SelectionCount() const;

    int selected = -1;
    int top = 0;

private:
    std::vector<Item> m_items;
};

} // namespace win32::controls
