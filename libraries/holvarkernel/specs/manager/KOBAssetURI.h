#pragma once

#include "memory/CXAutoReference.h"
#include "text/CXString.h"

class CXURL;
class HolvarAssetAccessor;

// Files inside assets named by the program's own URLs: a path
// "/asset/<kuid>/file" (prefix in any letter case, KUID in any of its text
// forms) gives the accessor of the asset's files and the file's path inside
// it, lower-cased. An obsolete KUID serves its newest installed replacement;
// unknown, incompatible, disabled and uninstalled assets are refused (faulty
// ones are not: their files are still there to show).
//
// The path comes from web pages, downloaded ones included, so it never
// leaves the asset: a ".." component or an absolute path is refused.
//
// True when the accessor was set. A path without the prefix answers false
// without logging; the lookup's lines go to a log scope titled
// "Locating URI: <url>".
bool KOBLocateAssetURI(const CXURL& url, CXAutoReference<HolvarAssetAccessor>& accessor, CXString& filePath);
bool KOBLocateAssetPath(const CXString& path, const CXString& urlText, CXAutoReference<HolvarAssetAccessor>& accessor,
                        CXString& filePath);
