#pragma once

#include "kuid/KUID.h"
#include "text/CXString.h"

#include <cstdint>

class HolvarAssetAccessor;
class ResultsLog;

// What installing and exporting packages need of the layers around them:
// validating an asset, usage statistics, the online account service's
// author look-up, the host of the content service, and whether the program
// is on its way out. The program installs its own at start-up; the defaults
// validate with the validation library, send no statistics, look authors up
// over HTTPS through the download manager (with a time limit), take the
// prebuilt packages' host and never quit. Tests install fakes.
class KOBPackageServices
{
public:
    // The author check's answers.
    static constexpr int32_t kAuthorUnknown = 0;
    static constexpr int32_t kAuthorKnown = 1;
    // How long one author look-up may take.
    static constexpr int64_t kAuthorLookupMillis = 15000;

    virtual ~KOBPackageServices() = default;

    // Both validation passes over the asset's storage; findings go to the log.
    virtual bool ValidateAsset(const KUID& kuid, HolvarAssetAccessor* storage, ResultsLog* log);
    virtual void SendUsageStatisticsHit(const char* event, const char* text);
    // Negative user ids pass, -2 does not, others are asked of the account
    // service (once per id and process).
    virtual bool IsKnownAuthor(int32_t userId);
    // The content service's web host; empty when unknown (nothing is fetched).
    virtual CXString ServiceHost();
    virtual bool IsQuitting();

    static KOBPackageServices& Get();
    // Null puts the defaults back; returns the previous ones.
    static KOBPackageServices* Install(KOBPackageServices* services);
};

// KOBPackageServices::Get().IsKnownAuthor.
bool KOBIsKnownAuthor(int32_t userId);
// Forgets the authors looked up so far (tests, and a change of account).
void KOBForgetKnownAuthors();
