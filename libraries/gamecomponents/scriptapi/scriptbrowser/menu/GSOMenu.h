#pragma once

#include "containers/TagContainer.h"
#include "kuid/KUID.h"
#include "values/GSObject.h"

#include <cstddef>
#include <cstdint>

namespace GSRuntime {
class GSClass;
class GSContext;
class GSStack;
} // namespace GSRuntime

// The native side of the script class "Menu": a pop-up menu a script fills
// and hands to what shows it (a browser's popup menu). It is a menu soup
// whose "native-command" items name a message (major, minor) and the game
// object node that receives it when the user picks the item. Those who show
// it take the soup: a shown menu does not keep this object alive, and a
// submenu is a copy that later changes to its source do not reach.
// Script thread of its context.
class GSOMenu : public GSRuntime::GSObject
{
public:
    static constexpr size_t kNativeCount = 6;
    // More top-level entries than this are grouped by first letter.
    static constexpr int32_t kMaxFlat = 24;

    explicit GSOMenu(GSRuntime::GSContext* context = nullptr);
    ~GSOMenu() override;

    static void RegisterNatives();
    static size_t CountRegistered();
    static bool LoadScriptClasses();
    static GSRuntime::GSClass* ScriptClass();

    // Empty labels and majors are the natives' to refuse; icon may be null.
    void AddItem(const char* label, uint32_t node, const char* major, const char* minor, const KUID* icon);
    void AddSubmenu(const char* label, const TagContainer& menu);
    void AddSeparator();
    int32_t CountItems() const;
    // Sorts the entries by label (ignoring case) when asked or when there are
    // more than kMaxFlat, and then gathers them into letter-range submenus
    // ("A - F >") of at most 28 entries, submenus staying on top unless
    // there are more than 10 of them.
    void SubdivideItems(bool sort);

    const TagContainer& GetSoup() const { return m_soup; }
    void SetSoup(const TagContainer& soup) { m_soup = soup; }

    void NativeAddItem(GSRuntime::GSStack* stack);
    void NativeAddItemWithIcon(GSRuntime::GSStack* stack);
    void NativeAddSubmenu(GSRuntime::GSStack* stack);
    void NativeAddSeperator(GSRuntime::GSStack* stack);
    void NativeCountItems(GSRuntime::GSStack* stack);
    void NativeSubdivideItems(GSRuntime::GSStack* stack);

private:
    void ReadItem(GSRuntime::GSStack* stack, bool withIcon);

    TagContainer m_soup; // null for an empty menu
};
