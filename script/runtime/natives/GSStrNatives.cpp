// The static script class Str: trimming, splitting, converting and searching
// script strings, bound as plain-function natives.
#include "context/GSContext.h"
#include "interp/GSThread.h"
#include "library/GSMachine.h"
#include "natives/GSNativeFunction.h"
#include "stack/GSStack.h"
#include "values/GSArray.h"
#include "values/GSString.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>

namespace GSRuntime {

namespace {

// Form feed is not in this set, so it counts as part of a word.
constexpr const char* kWhitespace = " \t\r\n\v";

GSString* StringArg(GSStack* stack, int i)
{
    return GSString::FromReference(GSNativeArg(stack, i));
}

// Each character of the set is a separator on its own; the set is not matched as a whole. A null
// or empty argument selects whitespace.
const char* SetArg(GSStack* stack, int i)
{
    GSString* set = StringArg(stack, i);
    return set && !set->text.IsEmpty() ? set->text.Text() : kWhitespace;
}

// Reads an optional sign and digits after leading whitespace and stops at the first other
// character: "12abc" gives 12, "abc" gives 0. Values out of range are clamped, so "3000000000"
// gives 2147483647.
int32_t ToInt32(const std::string& text)
{
    errno = 0;
    const long long v = std::strtoll(text.c_str(), nullptr, 10);
    if (v > INT32_MAX)
        return INT32_MAX;
    if (v < INT32_MIN)
        return INT32_MIN;
    return int32_t(v);
}

// Like ToInt32 it takes the longest numeric prefix, so "1.5x" gives 1.5 and text without a number
// gives 0.
float ToFloat(const std::string& text)
{
    return float(std::strtod(text.c_str(), nullptr));
}

// Changes the script's string object in place and pushes nothing. With the set "x", "xxab" has its
// first kept character at 2 and becomes "ab"; a string made only of set characters becomes empty.
void TrimLeft(GSContext*, GSStack* stack)
{
    GSString* s = StringArg(stack, 1);
    if (!s || s->text.IsEmpty())
        return;
    const char* set = SetArg(stack, 2);
    const std::string text(s->text.Text(), s->text.Length());
    // The search must finish before the text is assigned, because set may point into this same
    // string when a script passes it for both parameters.
    const size_t keep = text.find_first_not_of(set);
    const std::string rest = keep == std::string::npos ? std::string() : text.substr(keep);
    s->text.AssignTextN(rest.data(), int32_t(rest.size()));
}

void TrimRight(GSContext*, GSStack* stack)
{
    GSString* s = StringArg(stack, 1);
    if (!s || s->text.IsEmpty())
        return;
    const char* set = SetArg(stack, 2);
    const std::string text(s->text.Text(), s->text.Length());
    const size_t keep = text.find_last_not_of(set);
    // keep is the index of the last character to stay, so the length is keep + 1: "ab  " gives
    // keep 1 and a length of 2.
    const std::string rest = keep == std::string::npos ? std::string() : text.substr(0, keep + 1);
    s->text.AssignTextN(rest.data(), int32_t(rest.size()));
}

// A null or empty string pushes nothing, whereas text without digits pushes 0.
void ToIntNative(GSContext*, GSStack* stack)
{
    GSString* s = StringArg(stack, 1);
    if (!s || s->text.IsEmpty())
        return;
    stack->PushInt(ToInt32(std::string(s->text.Text(), s->text.Length())));
}

void ToFloatNative(GSContext*, GSStack* stack)
{
    GSString* s = StringArg(stack, 1);
    if (!s || s->text.IsEmpty())
        return;
    stack->PushFloat(ToFloat(std::string(s->text.Text(), s->text.Length())));
}

// Shared body of ToUpper and ToLower, working in place. Only the ASCII letters change; other
// bytes, including those of multi-byte characters, stay as they are, and the length never changes.
void ChangeCase(GSStack* stack, bool upper)
{
    GSString* s = StringArg(stack, 1);
    if (!s || s->text.IsEmpty())
        return;
    char* text = s->MutableText(); // unshared first: strings sharing the text keep theirs
    for (uint32_t i = 0; i < s->text.Length(); ++i) {
        const char c = text[i];
        if (upper && c >= 'a' && c <= 'z')
            text[i] = char(c - 'a' + 'A');
        else if (!upper && c >= 'A' && c <= 'Z')
            text[i] = char(c - 'A' + 'a');
    }
}

void ToUpper(GSContext*, GSStack* stack)
{
    ChangeCase(stack, true);
}

void ToLower(GSContext*, GSStack* stack)
{
    ChangeCase(stack, false);
}

// Pushes an array even for a null string, in which case it is empty. Runs of separators produce no
// empty tokens: ",a,,b" split at "," gives "a" at index 0 and "b" at index 1.
void Tokens(GSContext* context, GSStack* stack)
{
    GSArray* array = new GSArray(context, true);
    GSString* s = StringArg(stack, 1);
    if (s) {
        const char* set = SetArg(stack, 2);
        const std::string text(s->text.Text(), s->text.Length());
        size_t at = 0;
        int64_t index = 0;
        for (;;) {
            at = text.find_first_not_of(set, at);
            if (at == std::string::npos)
                break;
            // The character at position at is not a separator, so end lies beyond it; each round
            // therefore advances and the loop ends.
            size_t end = text.find_first_of(set, at);
            if (end == std::string::npos)
                end = text.size();
            GSString* token = new GSString(context, text.data() + at, uint32_t(end - at));
            array->SetReference(index++, token->GetInstance(), false, nullptr);
            at = end;
        }
    }
    stack->PushNewArray(array);
}

// Takes the first whitespace-separated word off the string; false for a null
// or empty string (nothing is pushed then).
bool Unpack(GSStack* stack, std::string& word)
{
    GSString* s = StringArg(stack, 1);
    if (!s || s->text.IsEmpty())
        return false;
    const std::string text(s->text.Text(), s->text.Length());
    const size_t start = text.find_first_not_of(kWhitespace);
    // Only whitespace was left: the string is emptied, yet the result is true with an empty word,
    // so UnpackInt pushes 0 and UnpackString an empty string.
    if (start == std::string::npos) {
        word.clear();
        s->text.Clear();
        return true;
    }
    size_t end = text.find_first_of(kWhitespace, start);
    if (end == std::string::npos)
        end = text.size();
    word = text.substr(start, end - start);
    // The separator stays at the front of the rest and is skipped by the next call: "10 20" yields
    // "10" and leaves " 20".
    const std::string rest = text.substr(end);
    s->text.AssignTextN(rest.data(), int32_t(rest.size()));
    return true;
}

// Repeated calls walk through a list: "3 4" pushes 3, then 4, and after that nothing, since the
// string is empty. A word that is not a number is still consumed and pushes 0.
void UnpackInt(GSContext*, GSStack* stack)
{
    std::string word;
    if (Unpack(stack, word))
        stack->PushInt(ToInt32(word));
}

void UnpackFloat(GSContext*, GSStack* stack)
{
    std::string word;
    if (Unpack(stack, word))
        stack->PushFloat(ToFloat(word));
}

void UnpackString(GSContext* context, GSStack* stack)
{
    std::string word;
    if (Unpack(stack, word))
        stack->PushValue((new GSString(context, word.data(), uint32_t(word.size())))->GetInstance());
}

// Pushes a result in every case, with -1 for a null string, a start out of range or no match. A
// start equal to the length is allowed.
void Find(GSContext*, GSStack* stack)
{
    GSString* text = StringArg(stack, 1);
    GSString* pattern = StringArg(stack, 2);
    const int32_t start = GSNativeArgInt(stack, 3);
    int64_t result = -1;
    if (text && pattern && start >= 0 && uint32_t(start) <= text->text.Length()) {
        // An empty pattern matches at the start position itself, so searching "abc" for "" from 3
        // gives 3.
        if (pattern->text.IsEmpty()) {
            result = start;
        } else {
            const uint32_t found = text->text.FindText(pattern->text.Text(), uint32_t(start));
            result = found == Zel::String::NotFound ? -1 : int64_t(found);
        }
    }
    stack->PushInt(result);
}

} // namespace

// Signature and function are paired by hand: the parameter indexes a function reads and the type
// it pushes must agree with the text beside it.
void GSRegisterStrNatives()
{
    GSMachine& m = GSMachine::Get();
    const char* c = "Str";
    m.AddNative(new GSCNativeFunction(c, "$void@Str::TrimLeft(string,string)", TrimLeft));
    m.AddNative(new GSCNativeFunction(c, "$void@Str::TrimRight(string,string)", TrimRight));
    m.AddNative(new GSCNativeFunction(c, "$int@Str::ToInt(string)", ToIntNative));
    m.AddNative(new GSCNativeFunction(c, "$float@Str::ToFloat(string)", ToFloatNative));
    m.AddNative(new GSCNativeFunction(c, "$void@Str::ToUpper(string)", ToUpper));
    m.AddNative(new GSCNativeFunction(c, "$void@Str::ToLower(string)", ToLower));
    m.AddNative(new GSCNativeFunction(c, "$string[]@Str::Tokens(string,string)", Tokens));
    m.AddNative(new GSCNativeFunction(c, "$int@Str::UnpackInt(string)", UnpackInt));
    m.AddNative(new GSCNativeFunction(c, "$float@Str::UnpackFloat(string)", UnpackFloat));
    m.AddNative(new GSCNativeFunction(c, "$string@Str::UnpackString(string)", UnpackString));
    m.AddNative(new GSCNativeFunction(c, "$int@Str::Find(string,string,int)", Find));
}

} // namespace GSRuntime
