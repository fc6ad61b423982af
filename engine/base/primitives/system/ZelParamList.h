#pragma once

#include <cstdint>

#include "text/ZelString.h"

namespace Zel {

// One engine setting: a lower-case name and its text value.
struct ParamEntry
{
    ParamEntry* next = nullptr;
    ParamEntry* previous = nullptr;
    String name;
    String value;
    String delimiters;            // item delimiters, empty until a reader asks for items
    const char* cursor = nullptr; // item cursor inside value, or null
};

// The engine settings: an ordered list of named text values written in switch
// syntax ("+Name=value", "-Name", "-Name-", quoted values), kept in the order
// in which their names first appeared. Names are matched ignoring case.
// Not locked: filled at start-up before readers start.
class ParamList
{
public:
    ParamList();
    ~ParamList();

    ParamList(const ParamList&) = delete;
    ParamList& operator=(const ParamList&) = delete;

    // Adds or changes entries from switch text. A "+" switch whose entry
    // already has a value appends "," and the new value; any other replaces it.
    void Parse(const char* text);
    // As Parse; null parses nothing.
    void ParseText(const char* text);

    ParamEntry* Find(const char* name) const;
    bool Has(const char* name) const { return Find(name) != nullptr; }
    // Absent: out = default and false. Present: the converted value and true.
    bool GetInt(const char* name, int32_t& out, int32_t defaultValue) const;
    bool GetFloat(const char* name, float& out, float defaultValue) const;
    bool GetBool(const char* name, bool& out, bool defaultValue) const;
    // Present: out = value and true; absent: out unchanged and false.
    bool GetString(const char* name, String& out) const;
    // Present: out = value and true; absent: out = default and false.
    bool GetStringOr(const char* name, String& out, const String& defaultValue) const;

    // Items of a value: SetItemDelimiters puts the cursor at the start, and
    // each NextItem returns the text up to the next delimiter.
    bool SetItemDelimiters(const char* name, const char* delimiters);
    bool NextItem(const char* name, String& out);

    // Finds or appends the entry and replaces its value.
    void Set(const char* name, const char* value);
    void Clear();

    int32_t GetCount() const { return m_count; }
    ParamEntry* GetFirst() const { return m_first; }

    // The boolean reading of a value: "-...", "false", "off", "0" are false,
    // "+...", "true", "on", "1" true, anything else the opposite of the default.
    static bool ReadBool(const String& value, bool defaultValue);
    // The built-in settings parsed before the application's.
    static const char* DefaultSettingsText();

private:
    ParamEntry* FindOrAppend(const String& lowerName);
    void SetValue(ParamEntry& entry, const String& value);

    ParamEntry* m_first = nullptr;
    ParamEntry* m_last = nullptr;
    int32_t m_count = 0;
};

} // namespace Zel
