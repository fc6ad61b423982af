/*
 * Backs script HTMLBuffer objects with a native text buffer. LoadScriptClasses has to store the
 * class pointer before buffers are made, because the constructor binds a new object to whatever
 * pointer is stored at that moment. Scripts get a buffer from the static Construct native; the
 * member natives then append to the inherited buffer or read it, and keep the empty flag in step.
 */
#include "html/GSOHTMLBuffer.h"

#include "args/GSNativeArgs.h"
#include "startup/GSScriptStartup.h"

#include "library/GSMachine.h"
#include "natives/GSNativeFunction.h"
#include "stack/GSStack.h"

#include <atomic>

using namespace GSRuntime;

namespace {

std::atomic<GSClass*> g_htmlClass{nullptr};

void Construct(GSContext* context, GSStack* stack)
{
    auto* buffer = new GSOHTMLBuffer(context);
    // An object whose instance stayed 0 has nothing to hand to the script, so it is deleted here
    // and nothing is pushed.
    if (!buffer->instance) {
        delete buffer;
        return;
    }
    stack->PushValue(buffer->instance);
}

} // namespace

GSOHTMLBuffer::GSOHTMLBuffer(GSContext* ctx) : HTMLBuffer(false)
{
    SetScriptClass(g_htmlClass.load(), ctx);
}

GSClass* GSOHTMLBuffer::ScriptClass()
{
    return g_htmlClass.load();
}

bool GSOHTMLBuffer::LoadScriptClasses()
{
    GSClass* cls = nullptr;
    const bool found = GSFindScriptClass("HTMLBuffer.gsl", "HTMLBuffer", cls);
    // Stored even when the lookup fails, so a pointer from an earlier load is replaced either way.
    g_htmlClass.store(cls);
    return found;
}

// Works on a zero-terminated string; a null pointer gives an empty result. Reading p[1] stays in
// bounds because *p is not the terminator. CR LF LF gives two breaks: the first LF is taken with
// the CR, the second stands alone.
std::string GSOHTMLBuffer::EscapeText(const char* text)
{
    std::string out;
    for (const char* p = text; p && *p; ++p) {
        switch (*p) {
        case '\n':
            out += "<br>";
            if (p[1] == '\r')
                ++p;
            break;
        case '\r':
            out += "<br>";
            if (p[1] == '\n')
                ++p;
            break;
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        default:
            out += *p;
        }
    }
    return out;
}

void GSOHTMLBuffer::NativeClear(GSStack* stack)
{
    (void)stack;
    Clear(false);
    empty = true;
}

void GSOHTMLBuffer::NativeIsEmpty(GSStack* stack)
{
    stack->PushInt(empty ? 1 : 0);
}

void GSOHTMLBuffer::NativeAsString(GSStack* stack)
{
    stack->PushString(context, GetText().TextOrEmpty());
}

void GSOHTMLBuffer::NativePrint(GSStack* stack)
{
    Zel::String text;
    if (!GSNativeArgs(stack).GetStringValue(1, text, true))
        return;
    if (text.Length() != 0)
        AppendBytes(text.Text(), text.Length());
}

void GSOHTMLBuffer::NativeEscape(GSStack* stack)
{
    Zel::String text;
    if (!GSNativeArgs(stack).GetStringValue(1, text, true) || text.Length() == 0)
        return;
    // Set only after the length check, so escaping an empty string leaves the flag as it was.
    empty = false;
    const std::string escaped = EscapeText(text.Text());
    AppendBytes(escaped.data(), escaped.size());
}

void GSOHTMLBuffer::RegisterNatives()
{
    using F = GSCPPNativeFunction<GSOHTMLBuffer>;
    GSMachine& m = GSMachine::Get();
    const char* c = "HTMLBuffer";
    m.AddNative(new GSCNativeFunction("HTMLBufferStatic", "$HTMLBuffer@HTMLBufferStatic::Construct()", &Construct));
    m.AddNative(new F(c, "$void@HTMLBuffer::Clear()", &GSOHTMLBuffer::NativeClear));
    m.AddNative(new F(c, "$bool@HTMLBuffer::IsEmpty()", &GSOHTMLBuffer::NativeIsEmpty));
    m.AddNative(new F(c, "$string@HTMLBuffer::AsString()", &GSOHTMLBuffer::NativeAsString));
    m.AddNative(new F(c, "$void@HTMLBuffer::Print(string)", &GSOHTMLBuffer::NativePrint));
    m.AddNative(new F(c, "$void@HTMLBuffer::Escape(string)", &GSOHTMLBuffer::NativeEscape));
}
