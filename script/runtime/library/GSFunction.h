#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace GSRuntime {

class GSClass;
class GSLibrary;
class GSNativeFunction;

// One function of a loaded class, read from its function section. The frame
// fields follow the value stack's layout: frameAdvance = localCount + 4,
// localsOffset = 1 - argumentCount, frameRecordOffset = localCount + 1,
// frameSize = localCount + 4 + the deepest expression depth.
struct GSFunction
{
    struct LineEntry
    {
        uint32_t offset;
        uint32_t line;
    };

    // What a call leaves on the caller's stack.
    static constexpr uint8_t kResultNone = 0;
    static constexpr uint8_t kResultValue = 1;
    static constexpr uint8_t kResultReference = 2;

    // A call instruction of this function: what the caller's code expects of
    // the callee (from the library), and the arguments the verifier found to
    // be plain values (bit k for argument k + 1; bit 63 for all from 64 on).
    struct CallSite
    {
        uint32_t offset;
        uint32_t result;
        uint64_t valueArgs;
    };

    GSClass* cls = nullptr;
    GSLibrary* library = nullptr;
    const char* name = ""; // signature, "$void@Class::Name(int)"
    uint32_t returnType = 0;
    int32_t returnClass = -1;
    uint32_t flags = 0;
    int32_t methodIndex = -1;
    int32_t frameAdvance = 4;
    int32_t localsOffset = 0;
    int32_t frameRecordOffset = 1;
    int32_t frameSize = 4;
    uint32_t argumentCount = 1;
    uint32_t localCount = 0;
    std::vector<uint32_t> referenceLocals;
    std::vector<LineEntry> lines;
    const uint8_t* code = nullptr; // inside the library's file image
    uint32_t codeLength = 0;
    // The code as the loop without a line hook runs it: written once at load,
    // after the code is verified (interp/internal/GSFusedCode.h).
    std::vector<uint8_t> fusedCode;
    std::vector<CallSite> callSites; // ascending by offset

    // From the signature and the reference locals, checked at load.
    uint8_t resultKind = kResultNone;
    uint64_t referenceParams = 0; // bit k: argument k + 1 holds a reference (bit 63: any from 64 on)

    // Bound at link time.
    GSNativeFunction* native = nullptr;
    GSFunction* inherited = nullptr; // same-named function of the first parent that has one
    int32_t inheritedAreaOffset = 0;

    bool IsNative() const { return (flags & 0x2) != 0; }
    bool IsThread() const { return (flags & 0x10) != 0; }
    bool ReturnsValue() const { return returnType != 0; }
    // The source line of a code offset; -1 without a line table.
    int32_t LineAt(uint32_t offset) const;
    // The call site at a code offset, or null.
    const CallSite* SiteAt(uint32_t offset) const
    {
        std::size_t lo = 0, hi = callSites.size();
        while (lo < hi) {
            const std::size_t mid = (lo + hi) / 2;
            if (callSites[mid].offset < offset)
                lo = mid + 1;
            else
                hi = mid;
        }
        return lo < callSites.size() && callSites[lo].offset == offset ? &callSites[lo] : nullptr;
    }
};

} // namespace GSRuntime
