/*
 * Collects the findings of a validation run and later passes them to a results log. Report is the
 * way in, for single findings as for imported ones, and it filters out repeats and information
 * notes before storing. The handler owns the stored entries as raw pointers, so the methods that
 * drop an entry also delete it.
 */
#include "findings/NIMErrorHandler.h"

#include "containers/TagContainer.h"
#include "fileops/KOBResultsSink.h"
#include "text/CXString.h"

#include <cstdio>
#include <cstring>

namespace NIMLib {

ErrorHandler::~ErrorHandler()
{
    Clear();
}

void ErrorHandler::Clear()
{
    for (ErrorHandlerEntry* entry : m_entries)
        delete entry;
    m_entries.clear();
}

bool ErrorHandler::Report(int32_t level, CXTextBuilder& text, const ConfigTag* tag, const Container* container)
{
    text.Text();
    // The level is not compared, so the first report decides it: a warning repeated as an error
    // with the same text, tag and container stays a warning.
    for (const ErrorHandlerEntry* entry : m_entries) {
        if (entry->tag == tag && entry->container == container && entry->text.View() == text.View())
            return false;
    }
    // Comes after the repeat check, so a note whose text, tag and container match a stored finding
    // still returns false.
    if (level == FindingInformation)
        return true;
    if (m_echo) {
        const char* key = level == FindingMessage   ? "$nim_eh_message"
                          : level == FindingWarning ? "$nim_eh_warning"
                          : level == FindingError   ? "$nim_eh_error"
                                                    : nullptr;
        if (key) {
            CXTextBuilder prefix = CXTextBuilder::InitFromTextTag(key);
            std::fputs(prefix.Text(), stdout);
        } else {
            std::fputs("Debug Message: ", stdout);
        }
        std::fputs(text.Text(), stdout);
        std::fputs("\n", stdout);
        std::fflush(stdout);
    }
    ErrorHandlerEntry* entry = new ErrorHandlerEntry();
    entry->container = container;
    entry->tag = tag;
    entry->text = text;
    entry->level = level;
    m_entries.push_back(entry);
    return true;
}

bool ErrorHandler::ImportEntries(const std::vector<std::pair<int32_t, CXTextBuilder>>& entries, const ConfigTag* tag,
                                 const Container* container)
{
    // The result is inverted on return, so an empty list, or one with only levels outside 0 to 3,
    // gives true.
    bool accepted = false;
    for (const auto& entry : entries) {
        if (entry.first < FindingInformation || entry.first > FindingError)
            continue;
        // Report takes a text it may change, while the list is const, hence the copy.
        CXTextBuilder text = entry.second;
        if (Report(entry.first, text, tag, container))
            accepted = true;
    }
    return !accepted;
}

void ErrorHandler::CopyEntries(std::vector<const ErrorHandlerEntry*>& out) const
{
    // The pointers stay owned by the handler and dangle once Clear or a Remove call deletes their
    // entries.
    out.assign(m_entries.begin(), m_entries.end());
}

void ErrorHandler::RemoveTagEntry(const ConfigTag* tag)
{
    for (auto it = m_entries.begin(); it != m_entries.end(); ++it) {
        if ((*it)->tag == tag) {
            delete *it;
            // Erasing invalidates the iterator, so the loop must not go on after this.
            m_entries.erase(it);
            return;
        }
    }
}

void ErrorHandler::RemoveContainerEntry(const Container* container)
{
    for (auto it = m_entries.begin(); it != m_entries.end(); ++it) {
        if ((*it)->container == container) {
            delete *it;
            m_entries.erase(it);
            return;
        }
    }
}

void ErrorHandler::CopyToResultsLog(KOBResultsSink& log, const KUID* kuid) const
{
    const TagContainer none;
    for (const ErrorHandlerEntry* entry : m_entries) {
        // Debug notes, whose level lies outside 0 to 3, pass this test and reach the log with
        // their level unchanged.
        if (entry->level == FindingMessage)
            continue;
        log.AddEntry(entry->level, entry->text.ToCXString(), none, kuid ? *kuid : KUID::Null());
    }
}

bool ErrorHandler::HasErrorsOrWarnings() const
{
    for (const ErrorHandlerEntry* entry : m_entries) {
        if (entry->level == FindingWarning || entry->level == FindingError)
            return true;
    }
    return false;
}

} // namespace NIMLib
