/*
 * Keeps a unit's nodes and texts in two deques, whose elements stay put as more are appended, so
 * the tree can link them by plain pointer until Reset or destruction. The report functions format
 * into a fixed buffer, two of them add file and line through Locate, and all end in Append, which
 * counts the message and passes it to the caller's list.
 */
#include "driver/GSTranslationUnit.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

namespace {
constexpr size_t kMessageBytes = 256;

// The located form is cut to the same 256 bytes as the text it wraps.
void Locate(char (&out)[kMessageBytes], const char* file, int line, const char* text)
{
    // "door.gs", 12 and "bad" give "door.gs(12) : bad".
    std::string located = std::string(file ? file : "") + "(" + std::to_string(line) + ") : " + text;
    // Cutting to 255 characters leaves room for the NUL that the copy below includes.
    if (located.size() >= kMessageBytes)
        located.resize(kMessageBytes - 1);
    std::memcpy(out, located.c_str(), located.size() + 1);
}
} // namespace

GSTranslationUnit::GSTranslationUnit(GSCLibrary* library, GSCompileMessageList* messages, bool primary)
    : m_library(library), m_messages(messages), m_primary(primary)
{
}

void GSTranslationUnit::Reset()
{
    root = nullptr;
    identity1 = identity2 = 0;
    errorCount = warningCount = 0;
    m_nodes.clear();
    m_texts.clear();
    // The old name lived in the text pool just emptied, so the pointer must not be kept.
    m_sourceName = "";
}

GSParseNode* GSTranslationUnit::NewNode(int32_t category, int32_t kind, int32_t subkind, int32_t line)
{
    GSParseNode& node = m_nodes.emplace_back();
    node.category = category;
    node.kind = kind;
    node.subkind = subkind;
    node.line = line;
    return &node;
}

const char* GSTranslationUnit::CopyText(const char* text, size_t length)
{
    // The length is explicit, so the text need not end in a NUL; null gives an empty string.
    return m_texts.emplace_back(text ? text : "", text ? length : 0).c_str();
}

const char* GSTranslationUnit::CopyText(const char* text)
{
    return CopyText(text, text ? std::strlen(text) : 0);
}

void GSTranslationUnit::Append(bool error, bool warning, const char* text)
{
    if (error)
        ++errorCount;
    if (warning)
        ++warningCount;
    // The counts are already raised, so errors still stop a compile that has no list.
    if (!m_messages)
        return;
    GSCompileMessage message;
    message.text = text;
    message.errorMark = error ? 1 : 0;
    message.warningMark = warning ? 1 : 0;
    m_messages->push_back(std::move(message));
}

void GSTranslationUnit::Report(bool error, bool warning, const char* format, ...)
{
    char text[kMessageBytes];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    Append(error, warning, text);
}

void GSTranslationUnit::ReportAtLine(bool error, bool warning, int line, const char* format, ...)
{
    char text[kMessageBytes];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    char located[kMessageBytes];
    Locate(located, m_sourceName, line, text);
    Append(error, warning, located);
}

void GSTranslationUnit::ReportAt(bool error, bool warning, const char* file, int line, const char* format, ...)
{
    char text[kMessageBytes];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    char located[kMessageBytes];
    Locate(located, file, line, text);
    Append(error, warning, located);
}
