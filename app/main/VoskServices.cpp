#include "VoskServices.h"
#include "VoskCommandService.h"
#include "VoskToolkitService.h"

#include "containers/BCSChunk.h"
#include "context/GSLog.h"
#include "services/AppContainerService.h"

namespace {

// Configuration containers: the shared null chunk.
class VoskContainerService final : public AppContainerService
{
public:
    void CreateContainerNullChunk() override { BCSChunk::GetNullChunk(); }
};

} // namespace

void InstallVoskServices()
{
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
