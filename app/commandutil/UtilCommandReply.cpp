#include "UtilCommandReply.h"

#include "results/ResultsLog.h"

#include <string>

namespace {

const char* PrefixOf(int32_t level)
{
    switch (level) {
    case ResultsLevelInformation:
        return "; ";
    case ResultsLevelWarning:
        return "! ";
    case ResultsLevelError:
        return "- ";
    case ResultsLevelSuccess:
        return "+ ";
    default:
        return "";
    }
}

} // namespace

CXString FormatResultsLogReply(ResultsLog& log)
{
    std::string reply;
    int32_t errors = 0;
    int32_t warnings = 0;
    log.Lock();
    log.MarkRead();
    const uint32_t count = log.GetEntryCount();
    for (uint32_t i = 0; i < count; ++i) {
        const ResultsLogEntry& entry = log.GetEntry(i);
        if (entry.level == ResultsLevelError)
            ++errors;
        else if (entry.level == ResultsLevelWarning)
            ++warnings;
        const std::string subject = entry.subject ? entry.subject->GetKUID().ToString().TextOrEmpty() : "<NULL>";
        const std::string text(entry.text.View());
        // The first line always; further lines while any remain (CR, LF, CR LF, LF CR).
        size_t at = 0;
        bool first = true;
        while (first || at < text.size()) {
            std::string line;
            while (at < text.size() && text[at] != '\r' && text[at] != '\n')
                line.push_back(text[at++]);
            if (at < text.size()) {
                const char end = text[at++];
                if (at < text.size() && (text[at] == '\r' || text[at] == '\n') && text[at] != end)
                    ++at;
            }
            reply += std::string(PrefixOf(entry.level)) + subject + " : " + line + "\r\n";
            first = false;
        }
    }
    log.Unlock();
    reply += "OK (" + std::to_string(errors) + " Errors, " + std::to_string(warnings) + " Warnings)\r\n";
    return CXString::Make(reply.data(), reply.size());
}
