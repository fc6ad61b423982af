#pragma once

#include "kuid/KUID.h"

#include <cstdint>
#include <string>
#include <vector>

class KOBAssetInfo;

// The asset contextual menu as a list of entries: which commands it offers
// for a selection and which of them are enabled, from a summary of the
// selected assets' states. The menu target runs the chosen command.
class HolvarContentMenu
{
public:
    struct Summary
    {
        bool anySelected = false;
        bool notBuiltIn = false;
        bool ownUpload = false;
        bool anyInstalled = false;
        bool anyOpenForEdit = false;
        bool anyDisabled = false;
        bool deletable = false;
        bool anyModified = false;
        // Records were read for the selection (the last three entries).
        bool recordsRead = false;
        size_t recordCount = 0;
        std::string firstCategories;
    };

    struct Entry
    {
        std::string command; // "-" for a separator
        const char* textKey = nullptr;
        bool enabled = true;
        bool IsSeparator() const { return command == "-"; }
    };

    // The flags hold when some record is so; localUser -2 means no user id.
    static Summary Summarise(size_t selected, const std::vector<KOBAssetInfo>& records, int32_t localUser);
    static std::vector<Entry> Build(const Summary& summary);
};
