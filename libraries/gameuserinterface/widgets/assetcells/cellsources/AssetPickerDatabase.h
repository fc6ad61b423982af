#pragma once

#include "assetpicker/IAssetPicker.h"

// The asset pickers' catalogue over the content database: one search of the
// index per rebuild, with the picker's filter as a tree of filter elements:
//
//   (category list matches the category [and the asset is a member of the
//    group, when one is given]) or (category list matches the bypass),
//   and local, locally available, enabled, compatible and listed,
//   and neither obsolete, faulty nor with missing or faulty dependencies.
//
// Each match is checked once more against the record's health (faulty, missing or
// faulty dependencies), which the index's search may leave unworked. Matches come in the KUID order of the search's set, named as the index
// names them. The index's list patterns are exact and case-sensitive (';' all of,
// '|' any of); an empty category matches nothing here (as a pattern it would match all).
class AssetPickerDatabase final : public AssetPickerCatalogue
{
public:
    std::vector<PickerAsset> Find(const AssetPickerFilter& filter) override;
    // The newest installed asset that replaces it (itself when none does).
    KUID ResolveObsolete(const KUID& kuid) override;

    // Installs one process-wide instance (idempotent); the composition root calls it.
    static void InstallForProgram();
};
