#pragma once

#include "kuid/KUID.h"
#include "text/CXString.h"
#include "text/ZelPString.h"

#include <cstdint>

class AssetIndex;
class KUIDSet;

// The status of one asset as the database reports it: three status bytes
// filled from its index record. Only what the asset restriction checks read
// is filled here; the full asset information belongs to the database API.
class KOBAssetInfo
{
public:
    // status[0]
    static constexpr uint8_t kUpToDate = 0x01;
    static constexpr uint8_t kObsolete = 0x02;
    static constexpr uint8_t kLocallyModified = 0x04;
    static constexpr uint8_t kLocal = 0x08;
    static constexpr uint8_t kBuiltIn = 0x10;
    static constexpr uint8_t kInBaseContentSet = 0x20;
    static constexpr uint8_t kPristine = 0x80;
    static constexpr uint8_t kUsable = 0x40;
    // status[1]
    static constexpr uint8_t kOnTessary = 0x01;
    static constexpr uint8_t kCataloguedToo = 0x02;
    static constexpr uint8_t kInArchive = 0x04;
    static constexpr uint8_t kOpenForEdit = 0x08;
    static constexpr uint8_t kFaulty = 0x10;
    static constexpr uint8_t kHasWarnings = 0x20;
    static constexpr uint8_t kMissingDependencies = 0x40;
    static constexpr uint8_t kFaultyDependencies = 0x80;
    // status[2]
    static constexpr uint8_t kBuiltInComplete = 0x01;
    static constexpr uint8_t kPermitEdit = 0x08;
    static constexpr uint8_t kPermitCommit = 0x10;
    static constexpr uint8_t kPermitListing = 0x20;
    static constexpr uint8_t kPayware = 0x40;
    // Bit 6 or bit 7: payware as the status letters and the list show it.
    static constexpr uint8_t kPaywareMarks = 0xC0;
    // flagsD
    static constexpr uint8_t kNewlyInstalled = 0x02;
    // flagsE
    static constexpr uint8_t kEnabled = 0x01;
    static constexpr uint8_t kCloneBit = 0x02;
    static constexpr uint8_t kReskin = 0x04;

    KUID kuid;
    uint8_t status[3] = {0, 0, 0};
    // The rest is filled by the asset API's KOBGetAssetInfo (operations).
    CXString name;
    CXString regions;
    CXString keywords;
    uint8_t flagsD = 0;
    int32_t authorId = 0;
    Zel::PString authorName;
    CXString eras;
    int32_t size = -1;
    Zel::PString categoryKey;
    CXString categoryClass;
    uint8_t flagsE = 0;
    uint8_t rating = 255;
    float build = 0.0f;
    int64_t installed = 0;
    int64_t modified = 0;
    int64_t listed = 0;
    KUID parent;
    // The change stamp of the asset's installed files (AssetIndexRec's
    // changeSignature); 0 when it has none.
    int32_t localStamp = 0;
    uint8_t valid = 0;

    bool IsLocal() const { return (status[0] & kLocal) != 0; }
    bool IsLocallyModified() const { return (status[0] & kLocallyModified) != 0; }
    bool IsBuiltIn() const { return (status[0] & kBuiltIn) != 0; }
    bool IsPristine() const { return (status[0] & kPristine) != 0; }
    bool IsOnTessary() const { return (status[1] & kOnTessary) != 0; }

    // Neither the asset nor any version related to it by obsoletion comes
    // with the program or is offered by Tessary. Overwrites this record
    // with the status of the family members it examines.
    bool IsUnofficial();
    // The KUID the asset resolves to, every KUID replaced by that one, and
    // the asset's own KUID.
    void GetObsoletionFamily(KUIDSet& family) const;
};

// Where asset status, dependencies and obsoletion come from. The defaults
// read the process index's records, its dependency table and the filters'
// obsoletion look-up; the database API installs its own. Install returns
// the previous source; null puts the defaults back.
class KOBAssetInfoSource
{
public:
    virtual ~KOBAssetInfoSource() = default;

    static KOBAssetInfoSource& Get();
    static KOBAssetInfoSource* Install(KOBAssetInfoSource* source);

    // False when the database has no record of the KUID.
    virtual bool GetAssetInfo(const KUID& kuid, KOBAssetInfo& info, int32_t options);
    // Adds the recorded dependencies of every KUID of the set.
    virtual void GetDependenciesOfSet(const KUIDSet& kuids, KUIDSet& out);
    // The newest known asset that replaces the KUID, or the KUID itself.
    virtual KUID ResolveObsoletion(const KUID& kuid);
    // Adds every KUID that the table of all known obsoletions maps to kuid.
    virtual void CollectReplacedBy(const KUID& kuid, KUIDSet& out);
};
