#include "UtilCommandReply.h"

#include "datanode/CXMemoryTextReader.h"
#include "log/ZelLogChannel.h"
#include "paths/CXFileSystem.h"
#include "results/ResultsLog.h"
#include "streams/CXStreamFile.h"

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
        // The first line always; further lines while any remain (CR, LF,
        // CR LF and LF CR each end a line once).
        CXMemoryTextReader reader;
        reader.InitFromString(CXString::Make(entry.text.View().data(), entry.text.View().size()));
        CXTextBuilder line;
        bool first = true;
        while (reader.ReadLine(line) || first) {
            reply += std::string(PrefixOf(entry.level)) + subject + " : " + std::string(line.View()) + "\r\n";
            first = false;
        }
    }
    log.Unlock();
    reply += "OK (" + std::to_string(errors) + " Errors, " + std::to_string(warnings) + " Warnings)\r\n";
    return CXString::Make(reply.data(), reply.size());
}

bool WriteCommandOutputFile(const CXString& path, const char* bytes, uint64_t length)
{
    // What a killed run left beside the target goes first.
    CXFileSystem::RemoveStaleTemporaries(path, ".", ".tmp");
    CXStreamFile file;
    bool done = file.OpenFreshBeside(path, ".", ".tmp", CXStreamFile::kModeWriteFresh);
    const CXString written = file.Path();
    if (done) {
        done = file.Write(bytes, length) == length;
        done = file.Close() == CXResultOK && done;
        done = done && CXFileSystem::ReplaceWithBackup(path, written) == CXResultOK;
        if (!done)
            CXFileSystem::Delete(written);
    }
    if (!done)
        Zel::LogWarning("WriteCommandOutputFile> cannot write '%s'", path.Text());
    return done;
}
