//
// ProductFilter.gs: the products a queue or vehicle accepts.
//

include "gs.gs"
include "asset.gs"

class ProductFilter isclass GSObject
{
  public native void Clear(void);
  public native void CopyFilter(ProductFilter source);
  public native void AppendFilter(ProductFilter source);
  // A new filter that accepts exactly what both accept.
  public native ProductFilter IntersectFilter(ProductFilter other);
  public native void AddProduct(Asset product);
  public native void RemoveProduct(Asset product);
  public native void AddProductCategory(Asset category);
  public native void RemoveProductCategory(Asset category);
  public native bool DoesAcceptProduct(Asset product);
  public native bool DoesAcceptProductCategory(Asset category);
  public native Asset[] GetProducts(void);
  public native Asset[] GetProductCategories(void);
  public native bool IsLocked(void);
};
