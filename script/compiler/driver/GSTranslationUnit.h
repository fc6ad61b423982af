#pragma once
// One source file being compiled: its parse tree with the node and text pools
// the tree lives in, its identity words, and its share of the diagnostics.
// Report* format into at most 256 bytes (longer texts are cut), count an
// error or a warning and append to the message list.

#include <cstdint>
#include <deque>
#include <string>

#include "driver/GSCompileMessage.h"
#include "parser/GSParseNode.h"

class GSCLibrary;

class GSTranslationUnit
{
public:
    GSTranslationUnit(GSCLibrary* library, GSCompileMessageList* messages, bool primary);
    GSTranslationUnit(const GSTranslationUnit&) = delete;
    GSTranslationUnit& operator=(const GSTranslationUnit&) = delete;

    // Drops the tree, the pools and the counts; keeps library and messages.
    void Reset();

    GSParseNode* NewNode(int32_t category, int32_t kind, int32_t subkind, int32_t line);
    // A copy of the text in the unit's pool, NUL-terminated.
    const char* CopyText(const char* text, size_t length);
    const char* CopyText(const char* text);

    void SetSourceName(const char* name) { m_sourceName = CopyText(name); }
    const char* SourceName() const { return m_sourceName; }

    void Report(bool error, bool warning, const char* format, ...) __attribute__((format(printf, 4, 5)));
    void ReportAtLine(bool error, bool warning, int line, const char* format, ...)
        __attribute__((format(printf, 5, 6)));
    void ReportAt(bool error, bool warning, const char* file, int line, const char* format, ...)
        __attribute__((format(printf, 6, 7)));

    GSCLibrary* Library() const { return m_library; }
    GSCompileMessageList* Messages() const { return m_messages; }
    bool IsPrimary() const { return m_primary; }

    GSParseNode* root = nullptr;
    uint32_t identity1 = 0;
    uint32_t identity2 = 0;
    int32_t errorCount = 0;
    int32_t warningCount = 0;

private:
    void Append(bool error, bool warning, const char* text);

    GSCLibrary* m_library;
    GSCompileMessageList* m_messages;
    bool m_primary;
    const char* m_sourceName = "";
    std::deque<GSParseNode> m_nodes;
    std::deque<std::string> m_texts;
};
