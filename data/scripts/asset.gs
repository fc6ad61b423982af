//
// asset.gs: an asset of the content database. One object per asset and
// script context, so references compare for identity.
//

include "KUIDList.gs"
include "Soup.gs"
include "StringTable.gs"
include "Image.gs"

final class Asset isclass GSObject
{
  public native KUID GetKUID(void);
  public native string GetLocalisedName(void);
  public native string GetLocalisedDescription(void);
  public native string GetCreatorName(void);
  public native bool IsCreatedByLocalUser(void);
  // Raises an exception when the name is in neither KUID table.
  public native KUID LookupKUIDTable(string name);
  public native Asset FindAsset(string name);
  public native StringTable GetStringTable(void);
  // Locked: scripts read an asset's configuration, never change it.
  public native Soup GetConfigSoup(void);
  public native KUIDList GetDependencyList(void);
  public native bool SupportsHolvarBuildVersion(float build);
  public native Image LoadImage(string path);
  public native bool IsLocallyModified(void);
  public native string GetInfoURL(void);
  public native bool GetIsFavorite(void);
  public native void SetIsFavorite(bool favorite);
  public native Asset GetParent(void);
  public native string GetCategoryEra(void);
  public native string GetCategoryRegion(void);
  public native string GetHumanReadableCategoryRegion(void);
  public native string GetCategoryClass(void);
  public native string GetDateInstalled(void);
  public native bool IsNewlyInstalled(void);
  public native bool GetIsFaulty(void);
  public native bool GetIsMissingDependencies(void);
  public native bool GetHasIncompletePrerequisites(void);
  public native Soup GetSessionRuleData(string name);
  public native bool IsMemberOfAssetGroup(KUID group);
  public native bool HasMatchingAssetGroupsWithinParentGroup(Asset other, KUID parentGroup, bool defaultValue);
  public native bool IsLocal(void);
  public native bool IsBuiltIn(void);
  public native bool IsOnTheTessary(void);
};
