//
// ProductQueue.gs: a queue of products in an industry or vehicle.
//

include "gs.gs"
include "asset.gs"
include "productfilter.gs"

class ProductQueue isclass GSObject
{
  public native int GetQueueSize(void);
  // Never below the units held.
  public native void SetQueueSize(int newSize);
  public native int GetQueuePerHour(void);
  public native void SetQueuePerHour(int rate);
  // 0 while a queue this one conflicts with holds anything.
  public native int GetQueueSpace(void);
  // Units of the products the filter accepts; null counts every unit.
  public native int CountProductMatching(ProductFilter filter);
  // Moves up to amount units of the source the filter (null: any) and this queue's filter accept;
  // without commit only says how many would move.
  public native int TransferProductFrom(ProductQueue source, ProductFilter filter, int amount, bool commit);
  public native int DestroyProductMatching(ProductFilter filter, int amount);
  public native int CreateProduct(Asset product, int amount);
  // The queue's own filter: changing it changes what transfers bring.
  public native ProductFilter GetProductFilter(void);
  public native void SetProductFilter(ProductFilter filter);
  // One element per product, in the order first added.
  public native Asset[] GetProductList(void);
  public native Asset GetProductCategory(void);
  public native string GetQueueName(void);
};
