// The render option operations of the server interface.
#include "options/RenderOptionsState.h"
#include "server/ServerInterfaceMain.h"

namespace E2 {

// The stages read the options on their own threads and a changed value has
// what was built with the old one rebuilt: the record is applied on the queue
// thread, in order with the other commands, never from the client's thread.
void ServerInterfaceMain::SetRenderOptions(const RenderOptions& options)
{
    const RenderOptions copy = options;
    RunOnQueue([copy] { E2::SetRenderOptions(copy); });
}

void ServerInterfaceMain::GetRenderOptions(RenderOptions& out)
{
    E2::GetRenderOptions(out);
}

} // namespace E2
