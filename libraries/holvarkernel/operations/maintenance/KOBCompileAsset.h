#pragma once

#include "kuid/KUID.h"
#include "memory/CXAutoReference.h"

#include <memory>

class HolvarAssetAccessor;
class ResultsLog;

// Compiling the scripts of an asset held as files. The specs and the script
// system sit above this layer: they are reached through
// KOBScriptCompileServices, which the program installs. The defaults have
// no script system, so every compilation fails with its message.

// One asset's spec held for a compilation; dropping it gives the use back.
class KOBCompileSpec
{
public:
    virtual ~KOBCompileSpec() = default;
    // Compiles, links and checks the asset's scripts; the compiler's and the
    // checks' messages go to the log. True when the asset names no script.
    virtual bool CompileScripts(ResultsLog& log) = 0;
    // The same check with its messages thrown away.
    virtual bool CheckScripts() = 0;
};

class KOBScriptCompileServices
{
public:
    // What the spec manager already holds for a KUID.
    enum class Cached
    {
        None,
        Base,      // a base spec, handed out in the reference
        WrongType, // a spec of another class
    };

    virtual ~KOBScriptCompileServices() = default;

    // Waits for the core script libraries' check; false when it failed.
    virtual bool WaitForScriptSystem();
    virtual Cached FindCachedSpec(const KUID& kuid, std::unique_ptr<KOBCompileSpec>& out);
    // A spec made from the accessor's files (only a base spec), null when
    // none could be made; its lines go to the thread's log context.
    virtual std::unique_ptr<KOBCompileSpec> CreateSpecForFiles(const KUID& kuid, HolvarAssetAccessor* accessor);

    // The storage the asset's spec is loaded from; the default takes the
    // record's local copy, else its original.
    virtual CXAutoReference<HolvarAssetAccessor> GetAccessorForLoading(const KUID& kuid);

    static KOBScriptCompileServices& Get();
    // Null puts the defaults back; returns the previous ones.
    static KOBScriptCompileServices* Install(KOBScriptCompileServices* services);
};

// Leaves a spec of the asset in the reference (what it held is dropped
// first): the cached one when the spec manager holds it, else one made from
// the accessor's files. A null accessor fails without a message.
bool LoadTemporarySpec(const KUID& kuid, HolvarAssetAccessor* accessor, std::unique_ptr<KOBCompileSpec>& spec,
                       ResultsLog* log);
// Compiles the asset's scripts; every failure leaves one error in the log
// (a compile that reported its own error adds none). The null KUID takes the
// KUID from the configuration's "kuid" tag.
bool KOBCompileAsset(const KUID& kuid, HolvarAssetAccessor* accessor, ResultsLog& log);
// KOBCompileAsset's check without a caller's log.
bool KOBCheckAssetScripts(const KUID& kuid, HolvarAssetAccessor* accessor);
