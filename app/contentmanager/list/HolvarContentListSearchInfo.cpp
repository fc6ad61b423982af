/*
 * Turns an asset record into the text of one list cell. GetCellText picks a field by column id and
 * hands status, size and dates on to StatusText, SizeText and DateText. The constructor fills
 * m_texts, which the later calls index by Text and just read. Values with nothing sensible to show
 * come out as placeholders such as "-", not as errors.
 */
#include "list/HolvarContentListSearchInfo.h"

#include "filters/KOBCategoryTables.h"
#include "restrictions/KOBAssetInfo.h"
#include "strings/InterfaceTextDB.h"

#include <cstdio>
#include <ctime>

namespace {

// Indexes both kKeys and m_texts, so a new entry needs its key at the same position in kKeys, and
// tTextCount must not outgrow m_texts.
enum Text
{
    tUnknownAsset,
    tOpenForEdit,
    tModified,
    tBase,
    tThirdParty,
    tInstalledText,
    tBuiltIn,
    tInstalledFromTsy,
    tNotInstalled,
    tAvailable,
    tUnknownLocation,
    tObsolete,
    tMissingDeps,
    tFaultyDeps,
    tFaulty,
    tDisabled,
    tPayware,
    tUndefined,
    tTextCount
};

constexpr const char* kKeys[tTextCount] = {
    "$holvarcontent_status_unknown_asset",
    "$holvarcontent_status_open_for_edit",
    "$holvarcontent_status_modified",
    "$holvarcontent_status_base",
    "$holvarcontent_status_third_party",
    "$holvarcontent_status_installed",
    "$holvarcontent_status_built_in",
    "$holvarcontent_status_installed_from_tsy",
    "$holvarcontent_status_not_installed",
    "$holvarcontent_status_available_for_download",
    "$holvarcontent_status_unknown_location",
    "$holvarcontent_status_obsolete",
    "$holvarcontent_status_missing_dependencies",
    "$holvarcontent_status_faulty_dependencies",
    "$holvarcontent_status_faulty",
    "$holvarcontent_status_disabled",
    "$holvarcontent_status_payware",
    "$holvarcontent_undefined",
};

constexpr const char* kMonths[12] = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN",
                                     "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};

bool IsPayware(const KOBAssetInfo& r)
{
    return (r.status[2] & KOBAssetInfo::kPaywareMarks) != 0;
}

} // namespace

HolvarContentListSearchInfo::HolvarContentListSearchInfo()
{
    for (int i = 0; i < tTextCount; ++i)
        m_texts[i] = InterfaceTextDB::GetString(kKeys[i], true).TextOrEmpty();
}

// Each limit still belongs to the smaller unit: 1024 gives "1024B", 1536 gives "1.5KB", 1048576
// gives "1024.0KB" and 1572864 gives "1.5MB".
std::string HolvarContentListSearchInfo::SizeText(uint64_t size)
{
    if (size == 0 || size == 4294967295u)
        return "-";
    char text[64];
    if (size <= 1024)
        std::snprintf(text, sizeof text, "%lluB", static_cast<unsigned long long>(size));
    else if (size <= 1048576)
        std::snprintf(text, sizeof text, "%0.1fKB", double(float(double(size) / 1024.0)));
    else
        std::snprintf(text, sizeof text, "%0.1fMB", double(float(double(size) / 1048576.0)));
    return text;
}

std::string HolvarContentListSearchInfo::DateText(int64_t seconds, bool withTime)
{
    if (seconds == 0)
        return "-";
    // 1 January 3001.
    if (seconds >= 32535216000LL)
        return "nil";
    const time_t when = time_t(seconds);
    // localtime_r fills this local struct, so calls on different threads share no result buffer;
    // when it fails it returns null and the cell shows "-".
    struct tm local;
    if (!localtime_r(&when, &local))
        return "-";
    // tm_mon counts from 0 and tm_year from 1900: day 5, month 2, year 124 gives "05-MAR-2024".
    char text[64];
    if (withTime)
        std::snprintf(text, sizeof text, "%02d-%s-%04d %02d:%02d:%02d", local.tm_mday, kMonths[local.tm_mon],
                      local.tm_year + 1900, local.tm_hour, local.tm_min, local.tm_sec);
    else
        std::snprintf(text, sizeof text, "%02d-%s-%04d", local.tm_mday, kMonths[local.tm_mon], local.tm_year + 1900);
    return text;
}

// Joins up to three parts: the asset's standing, at most one problem, and the payware mark. No
// separator is added between them, so any spacing has to come from the localised texts.
std::string HolvarContentListSearchInfo::StatusText(const KOBAssetInfo& r) const
{
    if (!r.valid)
        return "-";
    const bool local = r.IsLocal();
    const bool builtIn = r.IsBuiltIn();
    const bool tsy = r.IsOnTessary();
    std::string text;
    // The first match wins. Local payware gets the installed text only if it is also built in or
    // on the Tessary, since other local assets have already matched third party. Past the test for
    // local and tsy no local record is left, so the remaining cases describe assets that are not
    // installed.
    if (r.status[1] & KOBAssetInfo::kOpenForEdit)
        text = m_texts[tOpenForEdit];
    else if (r.IsLocallyModified())
        text = m_texts[tModified];
    else if (local && (r.status[0] & KOBAssetInfo::kInBaseContentSet))
        text = m_texts[tBase];
    else if (local && !tsy && !builtIn)
        text = m_texts[tThirdParty];
    else if (local && IsPayware(r))
        text = m_texts[tInstalledText];
    else if (builtIn)
        text = m_texts[tBuiltIn];
    else if (local && tsy)
        text = m_texts[tInstalledFromTsy];
    else if (IsPayware(r))
        text = m_texts[tNotInstalled];
    else if (tsy)
        text = m_texts[tAvailable];
    else
        text = m_texts[tUnknownLocation];

    // Shows just the first problem in this order: an obsolete asset with missing dependencies
    // reads as obsolete, and a local one both faulty and disabled reads as faulty.
    if (r.status[0] & KOBAssetInfo::kObsolete)
        text += m_texts[tObsolete];
    else if (r.status[1] & KOBAssetInfo::kMissingDependencies)
        text += m_texts[tMissingDeps];
    else if (r.status[1] & KOBAssetInfo::kFaultyDependencies)
        text += m_texts[tFaultyDeps];
    else if (r.status[1] & KOBAssetInfo::kFaulty)
        text += m_texts[tFaulty];
    else if (local && !(r.flagsE & KOBAssetInfo::kEnabled))
        text += m_texts[tDisabled];
    if (IsPayware(r))
        text += m_texts[tPayware];
    return text;
}

std::string HolvarContentListSearchInfo::GetCellText(const KOBAssetInfo& r, int32_t column) const
{
    char text[64];
    switch (column) {
    // For a record that is not valid, the name and status cells use substitutes; the other columns
    // format whatever the record holds.
    case kName:
        return r.valid ? std::string(r.name.View()) : m_texts[tUnknownAsset];
    case kStatus:
        return StatusText(r);
    case kAssetId:
        return r.kuid.ToString().TextOrEmpty();
    case kAuthor:
        return r.authorName.TextOrEmpty();
    // The step through uint32_t turns a size of -1 into 4294967295, which SizeText shows as "-".
    case kFileSize:
        return SizeText(uint64_t(uint32_t(r.size)));
    case kModified:
        return DateText(r.modified, true);
    case kInstalled:
        return DateText(r.installed, true);
    case kUploaded:
        return DateText(r.listed, false);
    case kBuild:
        std::snprintf(text, sizeof text, "%0.1f", double(r.build));
        return text;
    case kType:
        return r.categoryClass.IsEmpty() ? std::string() : std::string(KOBGetCategoryDisplayName(r.categoryClass.View()));
    default:
        return m_texts[tUndefined];
    }
}

// Returns a key to be looked up, not the title itself. The table must keep the order of Column; an
// id outside 0 to 9 gets the undefined key.
const char* HolvarContentListSearchInfo::ColumnTitleKey(int32_t column)
{
    static constexpr const char* kTitles[kColumnCount] = {"$holvarcontent_column_name",
                                                          "$holvarcontent_column_status",
                                                          "$holvarcontent_column_assetid",
                                                          "$holvarcontent_column_authorname",
                                                          "$holvarcontent_column_filesize",
                                                          "$holvarcontent_column_modification_date",
                                                          "$holvarcontent_column_installation_date",
                                                          "$holvarcontent_column_upload_date",
                                                          "$holvarcontent_column_build_version",
                                                          "$holvarcontent_column_type"};
    return column >= 0 && column < kColumnCount ? kTitles[column] : "$holvarcontent_undefined";
}
