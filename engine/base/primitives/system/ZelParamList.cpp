/*
 * Reads switch text into a linked list of settings and converts their values for readers. Parse
 * cuts the text into a sign, a name and a value, then finds the entry for the lower-cased name or
 * appends one, so a name has at most one entry. The readers use the same search and convert the
 * text anew at each call. Item reading keeps its position inside the entry, so SetItemDelimiters
 * has to come before NextItem.
 */
#include "system/ZelParamList.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <strings.h>

namespace Zel {

namespace {

const char kDefaultSettings[] =
    " +InputKeyboard=Default,Win32,DirectX +InputMouse=Default,Win32,DirectX "
    "+InputJoystick=Default,DirectX,Win32 +Input=Win32,DirectX +Render=OpenGL,DirectX "
    "+Network=Native -Sound=DirectX -Movie=DirectShow -ShowRenderAPI -ShowFPS -Disable3dfxSplash "
    "-aAllocIgnore=FastDynamicArray;FastDynamicArrayObj;Str;Bitmap;HashTable +Log=File:Err "
    "-StencilBits=8 -LogFlush-";

bool IsSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

bool IsSwitchSign(char c)
{
    return c == '+' || c == '-' || c == '/';
}

const char* SkipSpace(const char* s)
{
    while (IsSpace(*s))
        ++s;
    return s;
}

// Changes A to Z only, so the result does not depend on the locale; other bytes pass through.
String Lowered(const char* text, uint32_t length)
{
    std::string lower(text, length);
    for (char& c : lower) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return String(lower.data(), static_cast<int32_t>(lower.size()));
}

} // namespace

ParamList::ParamList() = default;

ParamList::~ParamList()
{
    Clear();
}

const char* ParamList::DefaultSettingsText()
{
    return kDefaultSettings;
}

void ParamList::Clear()
{
    for (ParamEntry* e = m_first; e;) {
        ParamEntry* next = e->next;
        delete e;
        e = next;
    }
    m_first = m_last = nullptr;
    m_count = 0;
}

ParamEntry* ParamList::Find(const char* name) const
{
    if (!name)
        return nullptr;
    const size_t length = std::strlen(name);
    for (ParamEntry* e = m_first; e; e = e->next) {
        if (e->name.Length() == length && strncasecmp(e->name.Text(), name, length) == 0)
            return e;
    }
    return nullptr;
}

ParamEntry* ParamList::FindOrAppend(const String& lowerName)
{
    if (ParamEntry* e = Find(lowerName.Text()))
        return e;
    auto* e = new ParamEntry;
    e->name = lowerName;
    e->previous = m_last;
    if (m_last) {
        m_last->next = e;
    } else {
        m_first = e;
    }
    m_last = e;
    ++m_count;
    return e;
}

// A new value invalidates an item iteration over the old one.
void ParamList::SetValue(ParamEntry& entry, const String& value)
{
    entry.value = value;
    entry.cursor = nullptr;
}

void ParamList::ParseText(const char* text)
{
    if (text)
        Parse(text);
}

void ParamList::Parse(const char* text)
{
    if (!text)
        return;
    const char* s = text;
    while (*s) {
        s = SkipSpace(s);
        if (!*s)
            break;
        char prefix = 0;
        if (IsSwitchSign(*s))
            prefix = *s++;
        const char* nameStart = s;
        while (*s && !IsSpace(*s) && *s != '+' && *s != '-' && *s != '=')
            ++s;
        const char* nameEnd = s;
        s = SkipSpace(s);

        String value;
        if (*s == '=') {
            s = SkipSpace(s + 1);
            if (*s == '"' || *s == '\'') {
                const char* start = ++s;
                while (*s && *s != '"' && *s != '\'')
                    ++s;
                value = String(start, static_cast<int32_t>(s - start));
                // Without a closing quote the value runs to the end of the text, where there is
                // nothing to step over.
                if (*s)
                    ++s;
            } else {
                // To the end, or up to white space followed by the next switch;
                // trailing white space is not part of the value.
                const char* start = s;
                const char* end = nullptr;
                while (*s) {
                    if (!IsSpace(*s)) {
                        ++s;
                        continue;
                    }
                    const char* after = SkipSpace(s);
                    // White space ends the value only before a switch sign or the end of the text:
                    // "+Path=My Files -X" gives "My Files". A sign inside a word, as in "a-b",
                    // stays in the value.
                    if (!*after || IsSwitchSign(*after)) {
                        end = s;
                        s = after;
                        break;
                    }
                    s = after;
                }
                if (!end)
                    end = s;
                if (end > start)
                    value = String(start, static_cast<int32_t>(end - start));
            }
        } else if ((*s == '+' || *s == '-') && s == nameEnd) {
            // The sign has to touch the name: "-LogFlush-" stores "-", which ReadBool reads as
            // false, while in "-ShowFPS -Sound" the second "-" starts the next switch.
            value = String(s, 1);
            ++s;
        }

        if (nameEnd == nameStart)
            continue; // no name: the value is dropped
        ParamEntry* e = FindOrAppend(Lowered(nameStart, static_cast<uint32_t>(nameEnd - nameStart)));
        // "+Input=Win32 +Input=DirectX" ends as "Win32,DirectX". The test for an empty value
        // avoids a leading comma.
        if (prefix == '+' && !e->value.IsEmpty()) {
            String joined = e->value.ConcatText(",");
            SetValue(*e, joined.ConcatString(value));
        } else {
            SetValue(*e, value);
        }
    }
}

bool ParamList::GetInt(const char* name, int32_t& out, int32_t defaultValue) const
{
    const ParamEntry* e = Find(name);
    if (!e) {
        out = defaultValue;
        return false;
    }
    // atoi gives 0 for text that does not start with a number, so such a value yields 0 and true,
    // not the default.
    out = static_cast<int32_t>(std::atoi(e->value.Text()));
    return true;
}

bool ParamList::GetFloat(const char* name, float& out, float defaultValue) const
{
    const ParamEntry* e = Find(name);
    if (!e) {
        out = defaultValue;
        return false;
    }
    out = static_cast<float>(std::atof(e->value.Text()));
    return true;
}

bool ParamList::ReadBool(const String& value, bool defaultValue)
{
    const char* v = value.Text();
    if (v[0] == '-' || strcasecmp(v, "false") == 0 || strcasecmp(v, "off") == 0 || strcmp(v, "0") == 0)
        return false;
    if (v[0] == '+' || strcasecmp(v, "true") == 0 || strcasecmp(v, "on") == 0 || strcmp(v, "1") == 0)
        return true;
    // A bare switch such as "-ShowFPS" has an empty value and ends here, so naming it flips the
    // reader's default: false becomes true.
    return !defaultValue;
}

bool ParamList::GetBool(const char* name, bool& out, bool defaultValue) const
{
    const ParamEntry* e = Find(name);
    if (!e) {
        out = defaultValue;
        return false;
    }
    out = ReadBool(e->value, defaultValue);
    return true;
}

bool ParamList::GetString(const char* name, String& out) const
{
    const ParamEntry* e = Find(name);
    if (!e)
        return false;
    out = e->value;
    return true;
}

bool ParamList::GetStringOr(const char* name, String& out, const String& defaultValue) const
{
    const ParamEntry* e = Find(name);
    out = e ? e->value : defaultValue;
    return e != nullptr;
}

bool ParamList::SetItemDelimiters(const char* name, const char* delimiters)
{
    ParamEntry* e = Find(name);
    if (!e)
        return false;
    e->delimiters = delimiters;
    // Points into the entry's own text. The position is kept per entry, so two readers of the same
    // name advance each other, and a change of the value ends the walk until this is called again.
    e->cursor = e->value.Text();
    return true;
}

// With "," as delimiter, "Win32, DirectX" first gives "Win32" from a span of 5; the cursor then
// skips the comma and the space, and the next call gives "DirectX". The call after that finds
// length 0 and returns false.
bool ParamList::NextItem(const char* name, String& out)
{
    ParamEntry* e = Find(name);
    if (!e || !e->cursor)
        return false;
    const char* delimiters = e->delimiters.Text();
    const char* start = e->cursor;
    const size_t span = std::strcspn(start, delimiters);
    size_t length = span;
    while (length > 0 && IsSpace(start[length - 1]))
        --length;
    if (length == 0)
        return false;
    out = String(start, static_cast<int32_t>(length));
    const char* next = start + span;
    // strchr also finds the terminating NUL, so without testing *next first the loop would run
    // past the end of the value.
    while (*next && (IsSpace(*next) || std::strchr(delimiters, *next)))
        ++next;
    e->cursor = next;
    return true;
}

// Takes the value literally: signs and quotes are not interpreted, and an existing value is
// replaced, not extended with a comma.
void ParamList::Set(const char* name, const char* value)
{
    if (!name || !*name)
        return;
    ParamEntry* e = FindOrAppend(Lowered(name, static_cast<uint32_t>(std::strlen(name))));
    SetValue(*e, String(value));
}

} // namespace Zel
