#pragma once

#include "dialog/IGroup.h"

#include "kuid/KUID.h"
#include "text/ZelPString.h"

#include <cstdint>
#include <string>
#include <vector>

class IDropList;

// One installed asset as the picker's search sees it: its category list
// ("RU;RLTM"), its asset group and its status bits.
struct PickerAsset
{
    enum Status : uint32_t
    {
        kLocal = 0x001,
        kLocallyAvailable = 0x002,
        kLocallyEnabled = 0x004,
        kCompatible = 0x008,
        kListingPrivilege = 0x010,
        kObsolete = 0x020,
        kMissingDependencies = 0x040,
        kFaultyDependencies = 0x080,
        kFaulty = 0x100,
    };
    static constexpr uint32_t kRequired = kLocal | kLocallyAvailable | kLocallyEnabled | kCompatible | kListingPrivilege;
    static constexpr uint32_t kExcluded = kObsolete | kMissingDependencies | kFaultyDependencies | kFaulty;

    KUID kuid;
    std::string name;
    std::string categories;
    KUID group;
    uint32_t status = kRequired;
};

// What the picker lists: assets in the category (and, when a group is
// given, in the group) or in the bypass category, installed, enabled,
// compatible and listed, and not obsolete, faulty or missing dependencies.
// A category text may name alternatives ("RU|RLTM"); it matches a category
// of the asset's list (separated by ";", "," or spaces), ignoring case.
struct AssetPickerFilter
{
    std::string category;
    std::string bypass;
    KUID group;
    bool Matches(const PickerAsset& asset) const;
    static bool CategoryMatches(const std::string& categories, const std::string& wanted);
};

// The asset database as the picker searches it; installed by the program.
class AssetPickerCatalogue
{
public:
    virtual ~AssetPickerCatalogue() = default;
    // The matches in the database's order.
    virtual std::vector<PickerAsset> Find(const AssetPickerFilter& filter) = 0;
    // The KUID with its local obsoletion resolved.
    virtual KUID ResolveObsolete(const KUID& kuid) { return kuid; }
    // None installed: the picker lists nothing.
    static AssetPickerCatalogue* Get();
    static void Set(AssetPickerCatalogue* catalogue);
};

// One installed asset chosen from a list that stays open under a 20-pixel
// text line: the assets of a category (optionally of an asset group, with a
// bypass category listed whatever its group), each row with its status
// label and, for a newly installed asset, the new badge. Configured through its
// properties; the list is rebuilt whenever a filter property changes, and
// the drop list's change (event 108) reaches the parent as the picker's.
class IAssetPicker : public IGroup
{
public:
    IAssetPicker();
    ~IAssetPicker() override;

    using IElement::ListProperties; // the element list beside this one
    std::vector<std::string> ListProperties() const;
    std::string GetProperty(const std::string& name) const;
    bool SetProperty(const std::string& name, const std::string& value);

    void Rebuild();
    void Draw(DisplayInterface& display) override;
    void OnChildEvent(IElement* source, int32_t code) override;
    bool IsInputControl(UIPoint) const override { return true; }

    IDropList& GetDropList() const { return *m_list; }
    int32_t GetRebuildCount() const { return m_rebuilds; }
    // The KUIDs listed, in row order.
    std::vector<KUID> ListedAssets() const;

private:
    void LayOut();

    IDropList* m_list;
    Zel::PString m_category;
    Zel::PString m_bypass;
    KUID m_group;
    int32_t m_rebuilds = 0;
};
