/*
 * Records asset messages as a key with named values, and later builds the display text by putting
 * each value where the key's interface text holds that name in upper case.
 */
#include "assetapi/KOBAssetMessages.h"

#include "results/ResultsLog.h"
#include "text/CXTextBuilder.h"

#include <cctype>
#include <string>

Zel::PString KOBKUIDText(const KUID& kuid)
{
    return kuid.ToString();
}

void KOBReportAsset(ResultsLog* log, int32_t severity, const char* key, const KUID& kuid, const KUID& subject,
                    const char* name1, const char* value1, const char* name2, const char* value2)
{
    if (!log)
        return;
    TagContainer parameters = TagContainer::MakeNew();
    parameters.SetString(TagContainer::MakeTagName("asset_kuid"), KOBKUIDText(kuid));
    // A null value is stored as empty text, so its placeholder is filled with nothing instead of
    // showing in the message.
    if (name1)
        parameters.SetString(TagContainer::MakeTagName(name1), Zel::PString(value1 ? value1 : ""));
    if (name2)
        parameters.SetString(TagContainer::MakeTagName(name2), Zel::PString(value2 ? value2 : ""));
    log->AddEntry(severity, CXString(key), parameters, subject);
}

CXTextBuilder& KOBFormatLogText(CXTextBuilder& out, const char* key, const TagContainer& parameters)
{
    out = CXTextBuilder::InitFromTextTag(key);
    for (uint64_t i = 0; i < parameters.GetTagCount(); ++i) {
        const Zel::PString name = parameters.GetTagName(i);
        std::string field = "$(";
        // The tag "asset_kuid" fills "$(ASSET_KUID)". The cast matters because toupper is
        // undefined for negative values, which bytes from 0x80 up would give as plain char.
        for (const char* c = name.TextOrEmpty(); *c; ++c)
            field.push_back(char(std::toupper(uint8_t(*c))));
        field.push_back(')');
        ResultsLog::ReplaceAll(out, field.c_str(), parameters.GetString(name).TextOrEmpty());
    }
    return out;
}
