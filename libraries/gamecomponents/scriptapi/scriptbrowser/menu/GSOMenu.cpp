/*
 * Builds pop-up menus for scripts as a tag tree in m_soup. The natives read and check their script
 * arguments and then call the plain C++ methods, which edit that tree through MenuSoup.
 * SubdivideItems rebuilds the tree: it lists the visible entries, empties the soup and puts copies
 * back, sorted and perhaps grouped. LoadScriptClasses stores the class that the constructor gives
 * to new menus, so a menu made before it gets no script class.
 */
#include "menu/GSOMenu.h"

#include "args/GSNativeArgs.h"
#include "context/GSGameObject.h"
#include "context/HolvarScriptContext.h"
#include "kuids/GSOKUID.h"
#include "library/GSMachine.h"
#include "menu/MenuSoup.h"
#include "natives/GSNativeFunction.h"
#include "stack/GSStack.h"
#include "startup/GSScriptStartup.h"

#include <atomic>
#include <cstdio>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

using GSRuntime::GSStack;

namespace GSOMenuLocal {

std::atomic<GSRuntime::GSClass*> g_class{nullptr};
std::atomic<size_t> g_registered{0};

using Method = void (GSOMenu::*)(GSStack*);

struct Entry
{
    const char* signature;
    Method method;
};

// The signature is the key of the native table, so its spelling, AddSeperator included, has to
// agree with what scripts declare and call.
const Entry kNatives[] = {
    {"$void@Menu::AddItem(string,GameObject,string,string)", &GSOMenu::NativeAddItem},
    {"$void@Menu::AddItem(string,GameObject,string,string,KUID)", &GSOMenu::NativeAddItemWithIcon},
    {"$void@Menu::AddSubmenu(string,Menu)", &GSOMenu::NativeAddSubmenu},
    {"$void@Menu::AddSeperator()", &GSOMenu::NativeAddSeperator},
    {"$int@Menu::CountItems()", &GSOMenu::NativeCountItems},
    {"$void@Menu::SubdivideItems(bool)", &GSOMenu::NativeSubdivideItems},
};
static_assert(sizeof kNatives / sizeof kNatives[0] == GSOMenu::kNativeCount);

constexpr int32_t kMaxRun = 28;

struct MenuEntry
{
    TagContainer item;
    std::string label;
    bool submenu = false;
};

// The visible children in order.
std::vector<MenuEntry> Entries(const TagContainer& soup)
{
    std::vector<MenuEntry> out;
    if (!soup.IsAssigned())
        return out;
    for (uint64_t i = 0; i < soup.GetTagCount(); ++i) {
        // Keys that start with a dot are not entries, such as the ".dir" mark that tells a submenu
        // from an item.
        const char* key = soup.GetTagName(i).TextOrEmpty();
        if (!key[0] || key[0] == '.')
            continue;
        TagContainer item = soup.GetSoupAt(i);
        if (!MenuSoup::IsVisibleItem(item))
            continue;
        out.push_back({item, MenuSoup::GetName(item), item.GetBool(Zel::PString(".dir"), false)});
    }
    return out;
}

// Adds a copy of the entry's item under the next key, its label kept; the key used.
Zel::PString AddCopy(TagContainer& soup, const TagContainer& item)
{
    // A fresh copy for each use, since SubdivideItems may copy one item twice, to the top level
    // and then into a group.
    TagContainer copy;
    copy.CopyFrom(item);
    MenuSoup::AddChild(soup, copy, nullptr);
    // The new key is the last item key (".dir" may follow it).
    for (uint64_t i = soup.GetTagCount(); i-- > 0;) {
        Zel::PString key = soup.GetTagName(i);
        if (key.TextOrEmpty()[0] != '.')
            return key;
    }
    return Zel::PString();
}

} // namespace GSOMenuLocal

GSOMenu::GSOMenu(GSRuntime::GSContext* context)
{
    if (GSRuntime::GSClass* cls = ScriptClass(); cls && context)
        SetScriptClass(cls, context);
}

GSOMenu::~GSOMenu() = default;

void GSOMenu::RegisterNatives()
{
    static std::once_flag once;
    std::call_once(once, [] {
        GSMachine& machine = GSMachine::Get();
        for (const GSOMenuLocal::Entry& e : GSOMenuLocal::kNatives) {
            if (machine.FindNative("Menu", e.signature))
                continue;
            machine.AddNative(new GSRuntime::GSCPPNativeFunction<GSOMenu>("Menu", e.signature, e.method));
            ++GSOMenuLocal::g_registered;
        }
        // Libraries' system menus take a Menu's soup through the script context.
        HolvarScriptContext::SetMenuSoupReader([](GSRuntime::GSObjectReference* object, TagContainer& soup) {
            // Another kind of object, or null, gives false and leaves soup as it was.
            auto* menu = dynamic_cast<GSOMenu*>(object);
            if (menu)
                soup = menu->GetSoup();
            return menu != nullptr;
        });
    });
}

size_t GSOMenu::CountRegistered()
{
    return GSOMenuLocal::g_registered.load();
}

bool GSOMenu::LoadScriptClasses()
{
    GSRuntime::GSClass* cls = nullptr;
    const bool found = GSFindScriptClass("Menu.gsl", "Menu", cls);
    GSOMenuLocal::g_class.store(cls);
    return found;
}

GSRuntime::GSClass* GSOMenu::ScriptClass()
{
    return GSOMenuLocal::g_class.load();
}

void GSOMenu::AddItem(const char* label, uint32_t node, const char* major, const char* minor, const KUID* icon)
{
    TagContainer item = MenuSoup::AddItem(m_soup);
    MenuSoup::SetName(item, label);
    MenuSoup::SetID(item, "native-command");
    item.SetString(Zel::PString("major"), Zel::PString(major ? major : ""));
    item.SetString(Zel::PString("minor"), Zel::PString(minor ? minor : ""));
    // The node id is stored as a signed number, so a reader has to cast it back to uint32_t.
    item.SetInt(Zel::PString("game-object"), int32_t(node));
    if (icon && !icon->IsNull())
        MenuSoup::SetIcon(item, icon->ToString().TextOrEmpty());
}

void GSOMenu::AddSubmenu(const char* label, const TagContainer& menu)
{
    // Copying before the child is added also covers a menu added to itself: the submenu then holds
    // the items from before the call.
    TagContainer copy;
    if (menu.IsAssigned())
        copy.CopyFrom(menu);
    else
        copy = TagContainer::MakeNew();
    MenuSoup::AddChild(m_soup, copy, label);
}

void GSOMenu::AddSeparator()
{
    TagContainer item = MenuSoup::AddItem(m_soup);
    MenuSoup::SetName(item, "-");
}

int32_t GSOMenu::CountItems() const
{
    return MenuSoup::CountItems(m_soup);
}

void GSOMenu::SubdivideItems(bool sort)
{
    using GSOMenuLocal::MenuEntry;
    std::vector<MenuEntry> entries = GSOMenuLocal::Entries(m_soup);
    const int32_t n = int32_t(entries.size());
    if (n <= kMaxFlat && !sort)
        return;
    // Whole entries are swapped, so item, label and submenu mark stay together. Entries with equal
    // labels may change their order.
    for (int32_t i = 0; i < n; ++i)
        for (int32_t k = i + 1; k < n; ++k)
            if (Zel::PString(entries[size_t(i)].label.c_str())
                    .CompareNoCase(Zel::PString(entries[size_t(k)].label.c_str())) > 0)
                std::swap(entries[size_t(i)], entries[size_t(k)]);

    // The entries still hold the items, so the soup can be emptied and refilled. What Entries
    // skipped is not put back. keys[i] is the new key of entries[i], by which the grouping below
    // removes it.
    m_soup.Reset();
    std::vector<Zel::PString> keys;
    for (const MenuEntry& e : entries)
        keys.push_back(GSOMenuLocal::AddCopy(m_soup, e.item));
    if (n <= kMaxFlat)
        return;

    int32_t submenus = 0;
    for (const MenuEntry& e : entries)
        submenus += e.submenu ? 1 : 0;
    const bool groupAll = submenus > 10;
    int32_t groups = 0, per = 0;
    if (groupAll) {
        // Submenus are grouped like plain items here. For 60 entries, groups = 84 / 25 = 3 and per
        // = (59 + 3) / 3 = 20.
        groups = (n + 24) / 25;
        per = (n - 1 + groups) / groups;
    } else {
        // At most 10 submenus stay at the top here, so room is at least 15 and the division is
        // defined. With 40 entries, 5 of them submenus, plain is 35 and room 20, so groups = 54 /
        // 20 = 2 and per = 36 / 2 = 18.
        const int32_t plain = n - submenus, room = 25 - submenus;
        groups = (plain - 1 + room) / room;
        per = groups > 0 ? (plain - 1 + groups) / groups : 0;
    }
    std::vector<const MenuEntry*> grouped;
    for (size_t i = 0; i < entries.size(); ++i) {
        if (!groupAll && entries[i].submenu)
            continue;
        grouped.push_back(&entries[i]);
        m_soup.RemoveTag(keys[i]);
    }
    const int32_t m = int32_t(grouped.size());
    auto first = [&grouped](int32_t i) { return grouped[size_t(i)]->label.empty() ? '\0' : grouped[size_t(i)]->label[0]; };
    // limit is a running total over all groups. It grows by per even when a group was cut short,
    // so the next group can take up the rest, up to kMaxRun entries.
    int32_t start = 0, j = 0, limit = per;
    while (j < m) {
        ++j;
        if (j < m && j - start < GSOMenuLocal::kMaxRun && j <= limit)
            continue;
        if (j < m) {
            // Moves the end back to where the first letter changes, so that a letter is not split
            // over two submenus. With per = 18 and ten A labels followed by B labels, j stops at
            // 19 and cut goes back to 10. If one letter fills the whole run, j stays where it was.
            int32_t cut = j;
            while (cut > start + 1 && first(cut - 1) == first(cut))
                --cut;
            if (cut > start + 1)
                j = cut;
        }
        TagContainer submenu = TagContainer::MakeNew();
        for (int32_t i = start; i < j; ++i)
            GSOMenuLocal::AddCopy(submenu, grouped[size_t(i)]->item);
        const char a = first(start), b = first(j - 1);
        char label[16];
        if (a == b)
            std::snprintf(label, sizeof label, "%c >", a);
        else
            std::snprintf(label, sizeof label, "%c - %c >", a, b);
        MenuSoup::AddChild(m_soup, submenu, label);
        start = j;
        limit += per;
    }
}

// ---- natives ------------------------------------------------------------------

void GSOMenu::ReadItem(GSStack* stack, bool withIcon)
{
    Zel::PString label, major, minor;
    GSRuntime::GSGameObject* object = nullptr;
    GSNativeArgs args(stack);
    // Stops at the first argument that fails and adds nothing. Only minor may be empty, and object
    // is used below without a check because a null has been refused by then.
    if (!args.GetString(1, label, false) || !args.GetObject(2, object, false) || !args.GetString(3, major, false) ||
        !args.GetString(4, minor, true))
        return;
    KUID icon = KUID::Null();
    if (withIcon && !GSOKUID::ReadArg(stack, 5, icon, true))
        return;
    AddItem(label.TextOrEmpty(), object->nodeId, major.TextOrEmpty(), minor.TextOrEmpty(), &icon);
}

void GSOMenu::NativeAddItem(GSStack* stack)
{
    ReadItem(stack, false);
}

void GSOMenu::NativeAddItemWithIcon(GSStack* stack)
{
    ReadItem(stack, true);
}

void GSOMenu::NativeAddSubmenu(GSStack* stack)
{
    Zel::PString label;
    GSOMenu* other = nullptr;
    GSNativeArgs args(stack);
    if (!args.GetString(1, label, false) || !args.GetObject(2, other, false))
        return;
    AddSubmenu(label.TextOrEmpty(), other->GetSoup());
}

void GSOMenu::NativeAddSeperator(GSStack*)
{
    AddSeparator();
}

void GSOMenu::NativeCountItems(GSStack* stack)
{
    stack->PushInt(CountItems());
}

void GSOMenu::NativeSubdivideItems(GSStack* stack)
{
    // A nonzero argument asks for sorting; with zero, a menu above kMaxFlat is still sorted and
    // grouped.
    SubdivideItems(GSRuntime::GSNativeArgInt(stack, 1) != 0);
}
