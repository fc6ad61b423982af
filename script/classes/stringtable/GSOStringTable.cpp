#include "stringtable/GSOStringTable.h"

#include "args/GSNativeArgs.h"
#include "startup/GSScriptStartup.h"

#include "index/AssetIndex.h"
#include "interp/GSThread.h"
#include "library/GSMachine.h"
#include "natives/GSNativeFunction.h"
#include "stack/GSStack.h"
#include "strings/InterfaceTextDB.h"

#include <atomic>
#include <cstdio>
#include <mutex>

using namespace GSRuntime;

namespace {

std::atomic<GSClass*> g_tableClass{nullptr};
std::mutex g_languageMutex;
Zel::PString g_languageTag;
bool g_languageRead = false;

const char* const kDefaultTag = "string-table";

// An interface text, or empty when the table has none.
std::string InterfaceText(const char* key)
{
    const Zel::PString text = InterfaceTextDB::GetString(key, false);
    if (text.IsNull() || text.CompareText(key) == 0)
        return std::string();
    return text.TextOrEmpty();
}

} // namespace

Zel::PString GSOStringTable::LanguageTag()
{
    std::lock_guard<std::mutex> hold(g_languageMutex);
    if (!g_languageRead) {
        g_languageRead = true;
        std::string tag = InterfaceText("$main_stringtable_language");
        for (char& c : tag)
            if (c >= 'A' && c <= 'Z')
                c = char(c - 'A' + 'a');
        g_languageTag = Zel::PString(tag.empty() ? kDefaultTag : tag.c_str());
    }
    return g_languageTag;
}

void GSOStringTable::ResetLanguageTag()
{
    std::lock_guard<std::mutex> hold(g_languageMutex);
    g_languageRead = false;
}

GSOStringTable::GSOStringTable(GSContext* ctx, const TagContainer& defaults, const TagContainer& localised)
    : defaultTable(defaults)
{
    if (LanguageTag().CompareText(kDefaultTag) != 0)
        localisedTable = localised;
    for (Zel::PString& p : params)
        p = Zel::PString("");
    SetScriptClass(g_tableClass.load(), ctx);
}

GSOStringTable::GSOStringTable(GSContext* ctx, SpecReference held) : spec(std::move(held))
{
    for (Zel::PString& p : params)
        p = Zel::PString("");
    if (spec)
        TakeTables(spec->GetConfig());
    SetScriptClass(g_tableClass.load(), ctx);
}

GSOStringTable::GSOStringTable(GSContext* ctx, SpecReference held, const TagContainer& config) : spec(std::move(held))
{
    for (Zel::PString& p : params)
        p = Zel::PString("");
    TakeTables(config);
    SetScriptClass(g_tableClass.load(), ctx);
}

GSOStringTable::~GSOStringTable() = default;

void GSOStringTable::TakeTables(const TagContainer& config)
{
    const Zel::PString tag = LanguageTag();
    defaultTable = config.GetSoup(Zel::PString(kDefaultTag));
    if (tag.CompareText(kDefaultTag) != 0)
        localisedTable = config.GetSoup(tag);
}

GSClass* GSOStringTable::ScriptClass()
{
    return g_tableClass.load();
}

bool GSOStringTable::LoadScriptClasses()
{
    GSClass* cls = nullptr;
    const bool found = GSFindScriptClass("StringTable.gsl", "StringTable", cls);
    g_tableClass.store(cls);
    return found;
}

std::string GSOStringTable::Substitute(std::string text, const Zel::PString* values)
{
    size_t p = text.find('$');
    while (p != std::string::npos && p + 1 < text.size()) {
        const char next = text[p + 1];
        if (next == '$') {
            text.erase(p, 1);
            p = text.find('$', p + 1);
        } else if (next >= '0' && next <= '9') {
            const char* inserted = values[next - '0'].TextOrEmpty();
            text.replace(p, 2, inserted);
            p = text.find('$', p + std::char_traits<char>::length(inserted));
        } else {
            p = text.find('$', p + 1);
        }
    }
    return text;
}

std::string GSOStringTable::Lookup(const char* key) const
{
    if (!key || !*key)
        return std::string();
    std::string lower(key);
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    const Zel::PString name(lower.c_str(), uint32_t(lower.size()));
    std::string text;
    if (localisedTable.IsAssigned() && localisedTable.HasTag(name)) {
        text = localisedTable.GetString(name).TextOrEmpty();
    } else if (KOBGetSettingString("interface", "language").CompareText("00") == 0) {
        text = "$" + lower;
    } else if (defaultTable.IsAssigned()) {
        text = defaultTable.GetString(name).TextOrEmpty();
    }
    return Substitute(std::move(text), params);
}

void GSOStringTable::NativeGetLanguage(GSStack* stack)
{
    const std::string language = InterfaceText("$main_language");
    stack->PushString(context, language.empty() ? "english" : language.c_str());
}

void GSOStringTable::NativeClearParams(GSStack* stack)
{
    (void)stack;
    for (Zel::PString& p : params)
        p = Zel::PString("");
}

void GSOStringTable::NativeSetParam(GSStack* stack)
{
    const int32_t index = GSNativeArgInt(stack, 1);
    Zel::PString value;
    if (index < 0 || index >= kParamCount) {
        char text[96];
        std::snprintf(text, sizeof text, "StringTable.SetParam> index (%d) out of range (0..9)", index);
        GSAssert(false, text);
        return;
    }
    if (!GSNativeArgs(stack).GetString(2, value, true))
        return;
    params[index] = value;
}

void GSOStringTable::NativeGetString(GSStack* stack)
{
    Zel::PString key;
    if (!GSNativeArgs(stack).GetString(1, key, true))
        return;
    stack->PushString(context, Lookup(key.TextOrEmpty()).c_str());
}

void GSOStringTable::RegisterNatives()
{
    using F = GSCPPNativeFunction<GSOStringTable>;
    GSMachine& m = GSMachine::Get();
    const char* c = "StringTable";
    m.AddNative(new F(c, "$string@StringTable::GetLanguage()", &GSOStringTable::NativeGetLanguage));
    m.AddNative(new F(c, "$void@StringTable::ClearParams()", &GSOStringTable::NativeClearParams));
    m.AddNative(new F(c, "$void@StringTable::SetParam(int,string)", &GSOStringTable::NativeSetParam));
    m.AddNative(new F(c, "$string@StringTable::GetString(string)", &GSOStringTable::NativeGetString));
}
