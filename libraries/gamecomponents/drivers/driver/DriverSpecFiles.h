#pragma once

#include "kuid/KUID.h"
#include "text/CXString.h"

class TagContainer;

// What a driver-character asset's configuration names for the figure and the
// interface: the face texture, a file inside the asset ("face-texture"), and
// the mesh asset of the figure ("mesh"). A face texture that names no file
// inside the asset (an absolute path, a drive, "." or "..") is refused: the
// text comes from downloaded content.
struct DriverSpecFiles
{
    CXString faceTexture;
    KUID figureMesh = KUID::Null();

    static DriverSpecFiles Read(const TagContainer& config);
};
