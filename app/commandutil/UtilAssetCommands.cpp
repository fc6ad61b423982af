/*
 * Offers a command to the five asset families in turn, the first that sets handled deciding the
 * result, and holds the text, log and KUID helpers they share. The helpers work on their arguments
 * alone and keep no state.
 */
#include "UtilAssetCommands.h"

#include "results/HolvarPropertyAssetID.h"
#include "results/ResultsLog.h"
#include "text/CXTextBuilder.h"

#include <cctype>

int32_t DispatchAssetCommand(UtilCommandContext& context, const std::string& key, const std::string& firstKey,
                             int32_t argc, const char* const* argv, bool& handled)
{
    // Cleared here because the loop trusts it after each family, even one that leaves it
    // untouched.
    handled = false;
    using Family = int32_t (*)(UtilCommandContext&, const std::string&, const std::string&, int32_t,
                               const char* const*, bool&);
    static const Family families[] = {&DispatchEditCommand, &DispatchInstallCommand, &DispatchListCommand,
                                      &DispatchKeywordCommand, &DispatchRepairCommand};
    for (Family family : families) {
        const int32_t result = family(context, key, firstKey, argc, argv, handled);
        if (handled)
            return result;
    }
    // A family that did handle the command may also return -1, so only handled tells failure from
    // an unknown name.
    return -1;
}

namespace utilcmd {

std::string Fill(const std::string& text, const char* name, const std::string& value)
{
    const std::string wanted = std::string("$(") + name + ")";
    std::string out;
    size_t at = 0;
    while (at < text.size()) {
        // Keeps text[at + i] in range near the end. Filling "a$(X)b" for the name "x" with "$(x)"
        // gives "a$(x)b", since at jumps past the match and never enters the value.
        bool match = text.size() - at >= wanted.size();
        for (size_t i = 0; match && i < wanted.size(); ++i)
            match = std::tolower(static_cast<unsigned char>(text[at + i])) ==
                    std::tolower(static_cast<unsigned char>(wanted[i]));
        if (match) {
            out += value;
            at += wanted.size();
        } else {
            out.push_back(text[at++]);
        }
    }
    return out;
}

void Add(ResultsLog* log, int32_t level, const std::string& text, const KUID& subject)
{
    if (!log)
        return;
    CXTextBuilder builder;
    builder.AppendText(text.c_str());
    if (subject.IsNull()) {
        log->AddEntry(level, nullptr, builder, nullptr);
        return;
    }
    // Released only after AddEntry, which needs the object alive.
    HolvarPropertyAssetID* about = new HolvarPropertyAssetID(Zel::PString(""), subject);
    log->AddEntry(level, about, builder, nullptr);
    about->Release();
}

std::string Text(const KUID& kuid)
{
    return kuid.ToString().TextOrEmpty();
}

KUID ParseStrict(const char* text)
{
    return KUID::Parse(text ? text : "", true);
}

} // namespace utilcmd
