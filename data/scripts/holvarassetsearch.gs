//
// holvarassetsearch.gs: searches of the content database. A search is filter
// codes with text values; the matches come back as Asset objects.
//

include "asset.gs"

// Posts "HolvarAssetSearch", "AsyncResult" to itself when its results are in.
game class AsyncHolvarAssetSearchObject isclass GameObject
{
  public native Asset[] GetResults(void);
};

game class HolvarAssetSearch isclass GameObject
{
  public native Asset[] SearchAssets(int type, string value);
  public native void AsyncSearchAssets(int type, string value, AsyncHolvarAssetSearchObject search);
  public native Asset[] SearchAssets(int[] types, string[] values);
  public native void AsyncSearchAssets(int[] types, string[] values, AsyncHolvarAssetSearchObject search);
  // Sort keys: 0 name, 1 KUID, 2 creator, 3 build, 4 installation date.
  public native Asset[] SearchAssetsSorted(int type, string value, int sortBy, bool ascending);
  public native void AsyncSearchAssetsSorted(int type, string value, int sortBy, bool ascending, AsyncHolvarAssetSearchObject search);
  public native Asset[] SearchAssetsSorted(int[] types, string[] values, int sortBy, bool ascending);
  public native void AsyncSearchAssetsSorted(int[] types, string[] values, int sortBy, bool ascending, AsyncHolvarAssetSearchObject search);
  // The featured assets of the content service that the filter accepts, in
  // the service's order, at most limit of them (no bound when negative).
  public native void AsyncSearchFeaturedAssets(int[] types, string[] values, int sortBy, bool ascending, int limit, AsyncHolvarAssetSearchObject search);
  public native AsyncHolvarAssetSearchObject NewAsyncSearchObject(void);
};
