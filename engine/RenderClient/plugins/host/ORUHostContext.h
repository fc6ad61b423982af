#pragma once

#include "ORUInterface.h"

#include "text/ZelPString.h"

#include <cstdint>

// The program's side of the native interface: the context record it gives
// every party that calls into plug-ins (the library's part first, then the
// context's graphics object), and the allocator, label handler and log
// function it installs in the library.
//
// One process-wide lock guards the handles of every host context; the lazy
// creation of a graphics object and its release are atomic with respect to
// each other.
struct ORUHostContext
{
    static constexpr uint32_t kRecordSize = 56;

    ORUContext library;
    ORUHandle graphics;
    ORUHandle second;

    // Builds the record in the memory (56 bytes from ORUAllocMem with the
    // context tag); a library part of another size than expected is reported
    // on the engine log, and the program's layout is used all the same.
    static ORUHostContext* Create(void* memory);
    // A new record in the library's heap, or null when none is left.
    static ORUHostContext* Allocate();
    // The context's graphics object (made on first use), with one reference for the caller.
    static ORUHandle GetGraphics(ORUHostContext* context);
    // Releases the context's objects; every owner calls it before ending the record.
    static void ReleaseObjects(ORUHostContext* context);
    // Ends the record (ReleaseObjects first).
    static void End(ORUHostContext* context);
    ORUHandle Handle() { return &library.header; }
};
static_assert(sizeof(ORUHostContext) == ORUHostContext::kRecordSize, "the host's context record");

// size + 8 bytes, the size in the first 8; null when there is no memory or
// the block would not fit in memory's range.
void* ORUHostAlloc(uint64_t size);
void ORUHostFree(void* pointer);
// Bytes the host's allocator has handed out and not had back, process-wide.
int64_t ORUHostBytesInUse();
void* ORUHostInternLabel(const char* text);
void ORUHostReleaseLabel(void* pooled);
// The interned text of a label, with one more reference for the caller; null for no label.
Zel::PString ORULabelText(ORUHandle label);
// The message's text to the calling thread's log at level 1.
void ORUHostLogMessage(ORUHandle message);
// Installs the allocator and the label handler in the library (idempotent).
void ORUInstallHostCallbacks();
