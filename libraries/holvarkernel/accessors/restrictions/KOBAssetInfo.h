#pragma once

#include "kuid/KUID.h"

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
    // status[1]
    static constexpr uint8_t kOnTessary = 0x01;
    static constexpr uint8_t kOpenForEdit = 0x08;

    KUID kuid;
    uint8_t status[3] = {0, 0, 0};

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
