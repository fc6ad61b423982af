#pragma once

#include "kuid/KUID.h"
#include "text/CXString.h"

#include <string_view>

class CXTextBuilder;
class KUIDSet;
class TagContainer;

// ';'-separated lists (categories, regions, eras, keywords) as the asset API
// builds and edits them. A list ends at its end or at the first '|'; empty
// items are skipped; items compare exactly. The matchers themselves are the
// index's (filters/KOBMatchListFilter.h); these operations work over them
// and allocate only for their output.

// Appends the text's first token (up to ';' or '|') to the builder, with a
// ';' first when the builder is not empty. Nothing for a null or empty text
// or one starting with ';' or '|'.
void KOBAppendFirstToken(const char* text, CXTextBuilder& builder);
// The text up to its first ';' or '|'.
CXString KOBFirstListToken(const char* text);
// Free text as a list: tab, line ends, space, '"', '\'', '(', ')', ',' and
// '|' separate; other bytes pass with A-Z lowered; a run of separators after
// a word gives one ';', also at the end ("Steam, Loco (UK)" gives
// "steam;loco;uk;"). The index's search-word form drops that trailing ';'.
void KOBNormaliseTagList(const char* text, CXTextBuilder& out);
// out = first plus every item of second that it does not hold yet.
void KOBMergeLists(std::string_view first, const char* second, CXTextBuilder& out);
// As KOBMergeLists with each item of second behind the prefix.
void KOBMergePrefixedList(std::string_view first, const char* second, const char* prefix, CXTextBuilder& out);
// out = the items of first that second does not hold.
void KOBListDifference(std::string_view first, const char* second, CXTextBuilder& out);
// Adds the KUID of every child tag that holds a non-null one.
void KOBCollectKUIDTags(const TagContainer& container, KUIDSet& out);
// Category class of a kind under a list (empty when none); the kind of the
// first class that holds for a list; the class of a legacy code.
CXString KOBLookupKindClass(const char* kind, const char* list);
CXString KOBFindKindForClass(const char* list);
CXString KOBTranslateLegacyCategory(const char* kind, const char* legacyCode);

// The KUIDs an asset {u, n, v} replaces through its "obsolete-table": its
// own older versions (for u >= 0), every version of each other asset it
// names, and for u >= 0 only assets of the same author. The output is
// cleared first.
void KOBGetObsoletedKUIDs(const KUID& kuid, const TagContainer& config, KUIDSet& out);

// Cleans a name read from a config or given by the user: blanks (tab, line
// ends, space) off both ends, then one opening and one closing quotation
// mark; an empty result is the localised "$cm_general_untitled".
CXString KOBTrimAssetName(const char* text);
// Bytes of a quotation mark at the text's start (remaining > 0) or ending
// at its last byte (remaining < 0, position on the last byte); 0 when none.
int32_t KOBQuoteLength(const char* position, int64_t remaining);
