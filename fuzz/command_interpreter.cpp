// The command interpreter's line parser: blanks part parameters, double quotes hold
// them together and $(...) references expand to the KUIDs of named logs and set
// expressions over them. Whatever the line, the split ends, gives the program path
// first, and splits a line without quotes or references exactly at its blanks.

#include "FuzzSupport.h"
#include "UtilCommandContext.h"
#include "kuid/KUID.h"
#include "results/HolvarPropertyAssetID.h"
#include "results/ResultsLog.h"
#include "text/CXTextBuilder.h"

#include <string>
#include <vector>

VFUZZ_QUIET_INITIALIZE()

namespace {

void AddAsset(ResultsLog& log, int32_t user, int32_t content)
{
    CXTextBuilder text;
    text.AppendText("asset");
    HolvarPropertyAssetID* subject = new HolvarPropertyAssetID(Zel::PString(), KUID(user, content, 0));
    log.AddEntry(ResultsLevelSuccess, subject, text, nullptr);
    subject->Release();
}

std::vector<std::string> Blanks(const std::string& line)
{
    std::vector<std::string> words;
    std::string word;
    for (const char c : line) {
        if (c == ' ' || c == '\t') {
            if (!word.empty())
                words.push_back(word);
            word.clear();
        } else {
            word.push_back(c);
        }
    }
    if (!word.empty())
        words.push_back(word);
    return words;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 4096)
        return 0;
    const std::string line(reinterpret_cast<const char*>(data), size);
    ResultsLog results;
    UtilCommandContext context(&results);
    // Two named logs for references to find: $(a), $(b), $(a+b), $(a-b) ...
    AddAsset(context.NamedLog(CXString("a")), 1, 2);
    AddAsset(context.NamedLog(CXString("a")), 3, 4);
    AddAsset(context.NamedLog(CXString("b")), 3, 4);
    const std::vector<CXString> parameters = context.SplitCommandLine(CXString("vosk"), line.c_str());
    VFUZZ_CHECK(!parameters.empty() && parameters[0].EqualsText("vosk"));
    const std::string text = line.substr(0, line.find('\0'));
    if (text.find('"') == std::string::npos && text.find("$(") == std::string::npos) {
        const std::vector<std::string> words = Blanks(text);
        VFUZZ_CHECK(parameters.size() == words.size() + 1);
        for (size_t i = 0; i < words.size(); ++i)
            VFUZZ_CHECK(std::string(parameters[i + 1].View()) == words[i]);
    }
    return 0;
}
