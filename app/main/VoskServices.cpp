#include "VoskServices.h"
#include "VoskCommandService.h"
#include "VoskToolkitService.h"

#include "containers/BCSChunk.h"
#include "context/GSLog.h"
#include "definitions/ValidationDefinitions.h"
#include "results/VoskLogContext.h"
#include "services/AppContainerService.h"
#include "services/AppValidationService.h"

namespace {

// Configuration containers: the shared null chunk.
class VoskContainerService final : public AppContainerService
{
public:
    void CreateContainerNullChunk() override { BCSChunk::GetNullChunk(); }
};

// Validation definitions: start-up gives the store its folder, the files are
// read at their first use; shutdown frees it after the database has closed.
class VoskValidationService final : public AppValidationService
{
public:
    bool LoadValidationDefinitions(const CXString& resourceFolder) override
    {
        ValidationDefinitions::SetBasePath(resourceFolder);
        return true;
    }
    void FreeValidationDefinitions() override { ValidationDefinitions::Free(); }
};

} // namespace

void InstallVoskServices()
{
    // Kernel log lines go to the thread's log context and the operation log.
    VoskLogContext::InstallKernelSink();
    static VoskValidationService validation;
    AppValidationService::Install(&validation);
    static VoskContainerService containers;
    AppContainerService::Install(&containers);
    static VoskToolkitService toolkit;
    AppToolkitService::Install(&toolkit);
    CageShellServices::Install(&toolkit);
    static VoskCommandService commands;
    AppContentManagerService::Install(&commands);
    // Script messages go to the calling thread's content log.
    GSSetLogCallback(&GSLogToVoskLog);
}
