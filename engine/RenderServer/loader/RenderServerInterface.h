#pragma once

#include "manager/RenderFailure.h"
#include "manager/RenderServerManager.h"

namespace Zel {
class ParamList;
}

// The render server interface as the client sees it: one registered factory
// makes the back end's manager, which is then initialised, read for its
// failures and destroyed.
namespace E2 {

using RenderServerFactory = RenderServerManager* (*)();

// Stores the function that makes the back end's manager (before the first load).
void RenderServerSetFactory(RenderServerFactory factory);
RenderServerFactory RenderServerGetFactory();

// Makes the manager through the factory, keeps it as the process-wide one and
// returns its Initialize. The manager stays when Initialize fails, so that its
// failures can still be read. False (with a log line) without a factory or
// when a manager is already there.
bool RenderServerCreate(Zel::ParamList* platformSettings, const RenderServerSettings& settings, void* unused);

// Shuts the manager down and deletes it; false keeps it.
bool RenderServerDestroy();

// The stored manager, or null.
RenderServerManager* RenderServerGetManager();

// The oldest queued failure (the caller owns one reference), or null when none
// is left. Without a manager it returns one "No render server manager." record
// and sets `lastOne`, so that a caller draining failures stops there instead
// of receiving a new record on every call.
RenderIface::RenderFailure* RenderServerGetFailure(bool* lastOne = nullptr);

// Logs "Renderer initialization has failed.", "Details follow:" and then each
// queued failure (type, summary, details, file), releasing each record; stops
// at the "No render server manager." record. Returns how many it logged.
int32_t LogRenderServerFailures();

// The kind's text, or null for a kind outside 0 to 6.
const char* RenderFailureKindText(int32_t kind);

} // namespace E2
