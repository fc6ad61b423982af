#pragma once

#include <memory>

#include "kuid/KUID.h"

class EngineSpec;
class TagContainer;

// The engine specs the trains can find by KUID (a saved car names the spec its air
// was saved with). It stands where the program's spec manager will: specs are made
// here from an asset's configuration, read once, and shared. Thread-safe.
namespace EngineSpecCache {

// A spec for the configuration: a steam spec when it holds a "steam" container.
// Registered under the KUID, replacing an earlier one; read at once.
std::shared_ptr<EngineSpec> Make(const KUID& kuid, const TagContainer& config, float buildNumber);
std::shared_ptr<EngineSpec> Find(const KUID& kuid);
void Remove(const KUID& kuid);
void Clear();

} // namespace EngineSpecCache
