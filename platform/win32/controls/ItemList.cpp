/*
 * Holds the rows of a list box together with its single selected index and first visible row, and
 * keeps these two valid as rows come and go. It draws nothing and sends no messages; the control
 * calls it and repaints afterwards. Insertions and deletions shift the selected index so that it
 * stays on the same row, with -1 for none. Searches ignore the case of ASCII letters and skip
 * separators. Failures are reported as LB_ERR, so a window procedure can return the results
 * directly.
 */
#include "internal/ItemList.h"

#include <algorithm>
#include <cstring>

namespace win32::controls {

namespace {

char16_t Fold(char16_t c)
{
    return (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c + 32) : c;
}

// Where one text is the start of the other, the shorter comes first: "Ab" sorts before "abc".
int CompareFolded(const std::u16string& a, const std::u16string& b)
{
    const size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        if (Fold(a[i]) != Fold(b[i]))
            return Fold(a[i]) < Fold(b[i]) ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

// An empty prefix matches any text.
bool StartsWithFolded(const std::u16string& text, const std::u16string& prefix)
{
    if (prefix.size() > text.size())
        return false;
    for (size_t i = 0; i < prefix.size(); ++i) {
        if (Fold(text[i]) != Fold(prefix[i]))
            return false;
    }
    return true;
}

} // namespace

int ItemList::Add(const char16_t* text, bool sorted)
{
    Item item{text ? std::u16string(text) : std::u16string(), 0};
    size_t at = m_items.size();
    if (sorted) {
        at = 0;
        // Passing equal texts as well puts a new item after them, so equal items keep the order in
        // which they were added.
        while (at < m_items.size() && CompareFolded(m_items[at].text, item.text) <= 0)
            ++at;
    }
    m_items.insert(m_items.begin() + static_cast<std::ptrdiff_t>(at), std::move(item));
    // With row 2 selected, an insertion at 1 makes it 3. A value of -1 stays, since at is never
    // negative.
    if (selected >= static_cast<int>(at))
        ++selected;
    return static_cast<int>(at);
}

int ItemList::Insert(int index, const char16_t* text)
{
    // An index of -1 appends, as does one equal to the count.
    if (index < -1 || index > Count())
        return static_cast<int>(LB_ERR);
    const size_t at = index < 0 ? m_items.size() : static_cast<size_t>(index);
    m_items.insert(m_items.begin() + static_cast<std::ptrdiff_t>(at),
                   Item{text ? std::u16string(text) : std::u16string(), 0});
    if (selected >= static_cast<int>(at))
        ++selected;
    return static_cast<int>(at);
}

int ItemList::InsertSeparator(int index)
{
    const int at = Insert(index, u"");
    if (at >= 0)
        At(at).separator = true;
    return at;
}

// Looks from wanted in the given direction first, then back the other way. With a separator at 1
// between two texts, a wanted row of 1 gives 2 going down and 0 going up. The result is -1 if no
// row can be selected.
int ItemList::NearestSelectable(int wanted, int direction) const
{
    if (Count() == 0)
        return -1;
    wanted = std::clamp(wanted, 0, Count() - 1);
    const int step = direction < 0 ? -1 : 1;
    for (int i = wanted; Valid(i); i += step) {
        if (Selectable(i))
            return i;
    }
    for (int i = wanted - step; Valid(i); i -= step) {
        if (Selectable(i))
            return i;
    }
    return -1;
}

int ItemList::Delete(int index)
{
    if (!Valid(index))
        return static_cast<int>(LB_ERR);
    m_items.erase(m_items.begin() + index);
    if (selected == index)
        selected = -1;
    else if (selected > index)
        --selected;
    // Keeps the first visible row inside the shorter list, and at 0 once the list is empty.
    top = std::max(0, std::min(top, Count() - 1));
    return Count();
}

void ItemList::Clear()
{
    m_items.clear();
    selected = -1;
    top = 0;
}

int ItemList::Find(int start, const char16_t* text, bool exact) const
{
    const std::u16string wanted = text ? std::u16string(text) : std::u16string();
    const int n = Count();
    if (n == 0)
        return static_cast<int>(LB_ERR);
    // The search begins after start and wraps round, trying start itself last: with 4 rows and
    // start 1 the order is 2, 3, 0, 1. A start outside the list begins at row 0.
    const int first = (start < 0 || start >= n) ? 0 : start + 1;
    for (int k = 0; k < n; ++k) {
        const int i = (first + k) % n;
        if (m_items[static_cast<size_t>(i)].separator)
            continue;
        const std::u16string& t = m_items[static_cast<size_t>(i)].text;
        if (exact ? CompareFolded(t, wanted) == 0 : StartsWithFolded(t, wanted))
            return i;
    }
    return static_cast<int>(LB_ERR);
}

int ItemList::FindByInitial(char16_t c) const
{
    const char16_t initial[2] = {c, 0};
    // Starting from the selected row makes repeated presses of a letter step through the rows that
    // begin with it.
    return Find(selected, initial, false);
}

LRESULT ItemList::CopyText(int index, char16_t* buffer) const
{
    if (!Valid(index) || !buffer)
        return LB_ERR;
    const std::u16string& t = At(index).text;
    // No size is passed in, so the buffer must have room for the text and a closing null.
    std::memcpy(buffer, t.data(), t.size() * sizeof(char16_t));
    buffer[t.size()] = 0;
    return static_cast<LRESULT>(t.size());
}

std::vector<std::u16string> ItemList::Texts() const
{
    std::vector<std::u16string> out;
    for (const Item& i : m_items)
        out.push_back(i.text);
    return out;
}

std::vector<bool> ItemList::Separators() const
{
    std::vector<bool> out;
    for (const Item& i : m_items)
        out.push_back(i.separator);
    return out;
}

std::vector<bool> ItemList::Selection() const
{
    std::vector<bool> out;
    for (const Item& i : m_items)
        out.push_back(i.inSelection);
    return out;
}

int ItemList::SelectionCount() const
{
    return static_cast<int>(std::count_if(m_items.begin(), m_items.end(), [](const Item& i) { return i.inSelection; }));
}

} // namespace win32::controls
