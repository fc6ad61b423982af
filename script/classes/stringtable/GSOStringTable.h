#pragma once

#include "containers/TagContainer.h"
#include "spec/SpecReference.h"
#include "text/ZelPString.h"
#include "values/GSObject.h"

#include <string>

namespace GSRuntime {
class GSClass;
class GSContext;
class GSStack;
} // namespace GSRuntime

// The native half of a script StringTable: an asset's "string-table" and,
// for an interface language other than the default, that language's table.
// GetString substitutes "$0" to "$9" with ten parameters the script sets.
// The tables are read through their handles at each call, so they follow
// the configuration as it is then. Holding a spec keeps one use of it. Used
// on the script thread of its context.
class GSOStringTable : public GSRuntime::GSObject
{
public:
    static constexpr int kParamCount = 10;

    GSOStringTable(GSRuntime::GSContext* context, const TagContainer& defaultTable, const TagContainer& localisedTable);
    GSOStringTable(GSRuntime::GSContext* context, SpecReference spec);
    GSOStringTable(GSRuntime::GSContext* context, SpecReference spec, const TagContainer& config);
    ~GSOStringTable() override;

    static void RegisterNatives();
    static bool LoadScriptClasses();
    static GSRuntime::GSClass* ScriptClass();

    // The current language's table tag ("string-table" for the default),
    // read from the interface texts once.
    static Zel::PString LanguageTag();
    // For tests: the tag read again at the next use.
    static void ResetLanguageTag();

    // The text of the key with the parameters substituted.
    std::string Lookup(const char* key) const;
    // "$d" markers replaced by the parameters, "$$" by '$'; inserted texts
    // are not searched again.
    static std::string Substitute(std::string text, const Zel::PString* params);

    void SetParam(int index, const char* text) { params[index] = Zel::PString(text ? text : ""); }

    SpecReference spec;
    TagContainer localisedTable;
    TagContainer defaultTable;
    Zel::PString params[kParamCount];

private:
    void TakeTables(const TagContainer& config);

    void NativeGetLanguage(GSRuntime::GSStack* stack);
    void NativeClearParams(GSRuntime::GSStack* stack);
    void NativeSetParam(GSRuntime::GSStack* stack);
    void NativeGetString(GSRuntime::GSStack* stack);
};
