/*
 * Answers two questions about one asset and writes the answers as log entries. The status report
 * loads the asset's info, turns its flag bits into a letter string and drops the line if the
 * filter does not match. The upload check opens the asset's files, tests build and payware first,
 * and runs the file validation only if both pass. The return values tell whether the asset could
 * be examined, not whether it passed or matched.
 */
#include "dbtasks/KOBReportAssetStatus.h"

#include "assetapi/KOBAssetHandle.h"
#include "assetapi/KOBAssetInfo.h"
#include "containers/TagContainer.h"
#include "dbtasks/KOBValidateAsset.h"
#include "files/HolvarAssetAccessor.h"
#include "math/CXBuildHundredths.h"
#include "results/HolvarPropertyAssetID.h"
#include "results/ResultsLog.h"
#include "results/VoskLogContext.h"
#include "text/CXTextBuilder.h"

namespace kobassetstatus {

// Every detail but the category key.
constexpr int32_t kAllDetails = -3;
// Compared with the build in hundredths, so 350 is build 3.5. The text "3.5" given to the obsolete
// message has to change along with it.
constexpr int32_t kLowestUploadBuildHundredths = 350;

// Keeps what working out the flags logs (a validation of the asset, say)
// out of the command's reply: the reply is the status line.
class QuietLogScope final : public VoskLogContext
{
public:
    QuietLogScope() : VoskLogContext(CXString("KOBReportAssetStatus"), KUID::Null()) {}
    void Log(int32_t, const char*, const KUID&) override {}
};

// A plain text (never a string-table key: asset names are the user's) about
// the asset.
void Report(ResultsLog* log, int32_t level, const char* text, const KUID& kuid)
{
    if (!log)
        return;
    CXTextBuilder builder;
    builder.AppendText(text);
    // The creator's reference is given up by Release once the entry has been added.
    HolvarPropertyAssetID* subject = new HolvarPropertyAssetID(Zel::PString("AssetID"), kuid);
    log->AddEntry(level, subject, builder, nullptr);
    subject->Release();
}

// The flags and kUpper are matched by position, so a new letter needs the same place in both and a
// new count. The last flag is inverted: U is raised when the up-to-date bit is clear. An
// installed, built-in, up-to-date asset with no other flag gives "eIaBdplmfou".
std::string Letters(const KOBAssetInfo& info)
{
    const bool flags[11] = {
        (info.status[1] & KOBAssetInfo::kOpenForEdit) != 0,
        (info.status[0] & KOBAssetInfo::kLocal) != 0,
        (info.status[1] & KOBAssetInfo::kInArchive) != 0,
        (info.status[0] & KOBAssetInfo::kBuiltIn) != 0,
        (info.status[1] & KOBAssetInfo::kOnTessary) != 0,
        (info.status[2] & KOBAssetInfo::kPaywareMarks) != 0,
        (info.status[0] & KOBAssetInfo::kLocallyModified) != 0,
        (info.status[1] & KOBAssetInfo::kMissingDependencies) != 0,
        (info.status[1] & KOBAssetInfo::kFaulty) != 0,
        (info.status[0] & KOBAssetInfo::kObsolete) != 0,
        (info.status[0] & KOBAssetInfo::kUpToDate) == 0,
    };
    static constexpr char kUpper[] = "EIABDPLMFOU";
    std::string letters;
    for (int i = 0; i < 11; ++i)
        letters.push_back(flags[i] ? kUpper[i] : char(kUpper[i] - 'A' + 'a'));
    return letters;
}

} // namespace kobassetstatus

bool KOBReportAssetStatus(const KUID& kuid, ResultsLog* log, const std::string& filter)
{
    KOBAssetInfo info;
    bool known = false;
    {
        // The inner block ends the quiet scope before anything is reported.
        kobassetstatus::QuietLogScope quiet;
        known = KOBGetAssetInfo(kuid, info, kobassetstatus::kAllDetails);
    }
    if (!known) {
        kobassetstatus::Report(log, ResultsLevelError, "Unknown AssetID.", kuid);
        return false;
    }
    const std::string letters = kobassetstatus::Letters(info);
    // Every filter character must occur in the letters, so "Im" keeps installed assets without
    // missing dependencies, and an empty filter keeps all. A filtered-out asset still returns
    // true, because it is known.
    for (char wanted : filter)
        if (letters.find(wanted) == std::string::npos)
            return true;
    const CXString line =
        CXString::Format("%s : %s : %s", letters.c_str(), info.categoryClass.Text(), info.name.Text());
    kobassetstatus::Report(log, ResultsLevelSuccess, line.Text(), kuid);
    return true;
}

bool KOBCheckAssetForUpload(const KUID& kuid, ResultsLog* log)
{
    KOBAssetHandle handle;
    if (kuid.IsNull() || !KOBAssetHandle::Open(handle, kuid, kKOBOpenQuiet, nullptr) || !handle.IsValid()) {
        kobassetstatus::Report(log, ResultsLevelError, "Unknown AssetID", kuid);
        return false;
    }
    const CXAutoReference<HolvarAssetAccessor> accessor = handle.GetAccessor();
    if (!accessor) {
        kobassetstatus::Report(log, ResultsLevelError, "Could not find asset filepath", kuid);
        return false;
    }
    // Stands in for a null log, so the checks below can write without testing; its findings are
    // then dropped.
    ResultsLog quiet;
    ResultsLog& out = log ? *log : quiet;
    HolvarPropertyAssetID* subject = new HolvarPropertyAssetID(Zel::PString("AssetID"), kuid);
    // Entries made from here on fall under the asset. The matching PopSubject is at the end, so a
    // return added in between would leave the subject on the caller's log.
    out.PushSubject(subject);
    subject->Release();

    KOBAssetInfo info;
    KOBGetAssetInfo(kuid, info, kobassetstatus::kAllDetails);
    const Zel::PString kuidText(kuid.ToString().Text());
    TagContainer parameters = TagContainer::MakeNew();
    parameters.SetString(TagContainer::MakeTagName("asset_kuid"), kuidText);
    // Single precision, as the build is stored: 3.4999 stays below 3.5.
    if (CXBuildHundredths(info.build) < kobassetstatus::kLowestUploadBuildHundredths) {
        parameters.SetString(TagContainer::MakeTagName("lowest_holvarbuild"), Zel::PString("3.5"));
        out.AddEntry(ResultsLevelError, CXString("$kob_upload_asset_obsolete"), parameters, kuid);
    } else if (info.status[2] & KOBAssetInfo::kPayware) {
        out.AddEntry(ResultsLevelError, CXString("$kob_upload_asset_payware"), parameters, kuid);
    } else {
        KOBValidateAssetFiles(kuid, accessor.Get(), out);
    }
    out.PopSubject();
    return true;
}
