/*
 * Both overrides open a new accessor rooted at the given folder, pass an empty subfolder to mean
 * that root, and supply no log, so a compile failure shows only in CompileTextures' returned code.
 */
#include "KOBTextureOperationServices.h"

#include "storage/HolvarAssetAccessorFolder.h"
#include "packages/KOBSourceTextures.h"
#include "TextureCompiler.h"

int32_t KOBTextureOperationServices::CompileTextures(const CXString& folder)
{
    const CXAutoReference<HolvarAssetAccessor> accessor = HolvarAssetAccessorFolder::Make(folder, CXString());
    return KOBCompileTexturesInFolder(accessor.Get(), CXString(), {}, nullptr);
}

void KOBTextureOperationServices::DeleteTextureSources(const CXString& folder)
{
    const CXAutoReference<HolvarAssetAccessor> accessor = HolvarAssetAccessorFolder::Make(folder, CXString());
    KOBDeleteSourceTextures(accessor.Get(), CXString(), nullptr);
}
