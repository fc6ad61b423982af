#pragma once

#include "containers/TagContainer.h"

class CXStream;

// A container stored inside another file as a complete binary container
// image ("BCS$", 16-byte header with the body length at offset 12, body).
void KOBWriteContainerImage(CXStream& stream, const TagContainer& container);
// Reads one image at the stream's position; the body length is checked
// against the bytes the stream still holds before anything is allocated. An
// image without body gives an empty container. False (the stream's error set
// for a damaged body) when it cannot be read; the container is then null.
bool KOBReadContainerImage(CXStream& stream, TagContainer& container);
