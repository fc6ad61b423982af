#pragma once

#include "html/HTMLBuffer.h"
#include "values/GSObject.h"

namespace GSRuntime {
class GSClass;
class GSContext;
class GSStack;
} // namespace GSRuntime

// The native half of a script HTMLBuffer: HTML text a script assembles with
// plain and escaped appends. The empty flag says whether any escaped text
// went in since the buffer was made or cleared; printed text does not count.
// Used on the script thread of its context.
class GSOHTMLBuffer : public GSRuntime::GSObject, public HTMLBuffer
{
public:
    explicit GSOHTMLBuffer(GSRuntime::GSContext* context);

    static void RegisterNatives();
    static bool LoadScriptClasses();
    static GSRuntime::GSClass* ScriptClass();

    // Line ends as "<br>" (a CR LF or LF CR pair counts once), '&', '<' and
    // '>' as entities, every other byte unchanged.
    static std::string EscapeText(const char* text);

    bool empty = true;

private:
    void NativeClear(GSRuntime::GSStack* stack);
    void NativeIsEmpty(GSRuntime::GSStack* stack);
    void NativeAsString(GSRuntime::GSStack* stack);
    void NativePrint(GSRuntime::GSStack* stack);
    void NativeEscape(GSRuntime::GSStack* stack);
};
