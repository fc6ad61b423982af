#pragma once

#include "containers/TagContainer.h"
#include "kuid/KUID.h"

class ResultsLog;
class CXTextBuilder;

// A "$kob_" message about an asset: "asset_kuid" is always set; the other
// parameters come in name / value pairs. Nothing without a log.
void KOBReportAsset(ResultsLog* log, int32_t severity, const char* key, const KUID& kuid, const KUID& subject,
                    const char* name1 = nullptr, const char* value1 = nullptr, const char* name2 = nullptr,
                    const char* value2 = nullptr);
// The key's interface text with each "$(NAME)" filled from the soup's tags.
CXTextBuilder& KOBFormatLogText(CXTextBuilder& out, const char* key, const TagContainer& parameters);
// The KUID's text, "<kuid:u:c>" or "<kuid2:u:c:v>".
Zel::PString KOBKUIDText(const KUID& kuid);
