/*
 * Looks texts up through an atomic, replaceable source, or in the interface string tables while
 * none is installed, and fills fields in them.
 */
#include "services/TrainsText.h"

#include <atomic>
#include <cstring>

#include "strings/InterfaceTextDB.h"

namespace {

std::atomic<TrainsText::Source> g_textSource{nullptr};

} // namespace

namespace TrainsText {

std::string Get(const char* key)
{
    if (const Source source = g_textSource.load(std::memory_order_acquire))
        return source(key);
    const Zel::PString text = InterfaceTextDB::GetString(key, false);
    const char* chars = text.Text();
    // A null or empty table text gives the key, and a null key an empty string.
    return chars && *chars ? std::string(chars) : std::string(key ? key : "");
}

Source Install(Source source)
{
    return g_textSource.exchange(source, std::memory_order_acq_rel);
}

void ReplaceAll(std::string& text, const char* field, const std::string& value)
{
    const size_t length = std::strlen(field);
    if (length == 0)
        return;
    // The search resumes behind the inserted value, so a value containing the field cannot loop
    // forever.
    for (size_t at = text.find(field); at != std::string::npos; at = text.find(field, at + value.size()))
        text.replace(at, length, value);
}

} // namespace TrainsText
