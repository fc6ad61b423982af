#pragma once

#include "memory/DynamicReferenceCount.h"
#include "text/CXString.h"

#include <cstdint>
#include <string>

class KOBAssetInfo;

// What every cell of the content list says, for drawing and for the sort of
// the text columns (which runs on the query thread too): the localised
// texts are looked up once and shared read-only. Counted: the list and each
// of its query threads hold a reference, and the last release frees it.
class HolvarContentListSearchInfo : public DynamicReferenceCount
{
public:
    enum Column : int32_t
    {
        kName = 0,
        kStatus = 1,
        kAssetId = 2,
        kAuthor = 3,
        kFileSize = 4,
        kModified = 5,
        kInstalled = 6,
        kUploaded = 7,
        kBuild = 8,
        kType = 9,
    };
    static constexpr int32_t kColumnCount = 10;

    HolvarContentListSearchInfo();

    std::string GetCellText(const KOBAssetInfo& record, int32_t column) const;
    std::string StatusText(const KOBAssetInfo& record) const;
    // "-" for 0 and 4294967295; "%lluB" up to 1024; KB to 1048576; MB above.
    static std::string SizeText(uint64_t size);
    // "%02d-%s-%04d %02d:%02d:%02d" in local time ("nil" past the year 3000,
    // "-" for 0); without the time when withTime is off.
    static std::string DateText(int64_t seconds, bool withTime);
    // The title key of a column.
    static const char* ColumnTitleKey(int32_t column);

private:
    std::string m_texts[24];
};
