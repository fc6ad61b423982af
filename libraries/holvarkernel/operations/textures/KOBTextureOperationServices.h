#pragma once

#include "copying/KOBOperationServices.h"

// The database's operation services with this installation's texture tools:
// a copy the database installs has its textures compiled from their
// ".texture.txt" descriptions, and the description sources dropped after.
// The program derives from it for package updates; tests and tools that
// install content install it as it is.
class KOBTextureOperationServices : public KOBOperationServices
{
public:
    int32_t CompileTextures(const CXString& folder) override;
    void DeleteTextureSources(const CXString& folder) override;
};
