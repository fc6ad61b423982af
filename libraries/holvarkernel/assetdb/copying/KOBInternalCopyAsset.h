#pragma once

#include "containers/TagContainer.h"
#include "kuid/KUID.h"
#include "text/CXString.h"

#include <cstdint>

class HolvarAssetAccessor;
class KOBResultsSink;

// Options of KOBInternalCopyAsset.
// Binary form: the configuration is written as "config.chump"; without
// kKOBCopyKeepCompiledTextures the textures are compiled and ".gse" files
// with a ".gs" beside them go.
inline constexpr uint32_t kKOBCopyBinaryForm = 0x02;
// The compiled textures stay as they are (unless the option container holds
// "nobinarytextures").
inline constexpr uint32_t kKOBCopyKeepCompiledTextures = 0x04;
// Fail when not every texture could be compiled.
inline constexpr uint32_t kKOBCopyStrictTextures = 0x08;
// Texture sources: processed before writing, or deleted once compiled.
inline constexpr uint32_t kKOBCopyTextureSources = 0x10;

// Copies one asset from a source storage to a destination storage through a
// fresh temporary folder ("copytempsrc..." in the database's temporary
// folder): the files are taken over, the configuration is written again in
// the form the options ask for, textures are handled, and only then, with
// the destination's path locked, its content is moved aside, the new
// content moved in and the aside copy dropped (or put back when the move
// fails). The destination is untouched by any failure before that.
bool KOBInternalCopyAsset(HolvarAssetAccessor* source, HolvarAssetAccessor* destination, KOBResultsSink* results,
                          uint32_t options, const TagContainer& optionContainer);

// The asset's configuration from its storage: the package's configuration
// cache when the KUID is given and the storage lies in a package that has
// one, else "config.chump" and "config.txt" in the preferred order.
bool KOBReadAssetConfig(const KUID& kuid, HolvarAssetAccessor* storage, TagContainer& out, bool preferBinary);

// Deletes every ".gse" file below the sub path that has a ".gs" file of the
// same name beside it. False when a listing or a deletion fails.
bool KOBRemoveShadowedEncryptedScripts(HolvarAssetAccessor* storage, const CXString& sub);
