#pragma once

#include "text/CXString.h"

class HolvarAssetAccessor;
class W2WorldState;

// Writes a saved game's "config.txt": the existing file's tags (when there
// is one) with "kind" "savegame", "holvar-build" 4.2, "username", "category-
// class" "SG", "parent-asset" (the loaded session, else the route),
// "time-played" ("hh:mm:ss" of game time), the localised "description" and
// "thumbnails" (one 240 x 180 "thumbnail.jpg" entry with a picture, else
// empty). False when neither a session nor a route is loaded, or the file
// could not be written whole.
class SavegameConfigWriter
{
public:
    static bool Write(HolvarAssetAccessor& accessor, W2WorldState& world, const CXString& name, bool hasPicture);
    // "%.2d:%.2d:%.2d" of whole seconds.
    static CXString TimePlayedText(double seconds);
};
