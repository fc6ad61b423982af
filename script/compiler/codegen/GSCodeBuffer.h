#pragma once
// Bytecode being emitted: the bytes, the expression-stack depth the code
// reaches (each opcode adds its stack effect) and an observer told of every
// opcode before it is written (function bodies build their line tables so).

#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

#include "interp/GSOpcodes.h"
#include "pools/GSByteBuffer.h"

namespace GSCompiler {

// The instruction set is the runtime's.
using namespace GSRuntime;

class GSCodeBuffer
{
public:
    GSCodeBuffer() { bytes.Init(1024); }

    uint32_t Offset() const { return bytes.Position(); }
    bool Empty() const { return bytes.Size() == 0; }

    void Op(uint8_t op)
    {
        Begin(op);
        bytes.WriteU8(op);
    }
    void Op16(uint8_t op, uint16_t a)
    {
        Begin(op);
        bytes.WriteU8(op);
        bytes.WriteU16(a);
    }
    void Op16x2(uint8_t op, uint16_t a, uint16_t b)
    {
        Begin(op);
        bytes.WriteU8(op);
        bytes.WriteU16(a);
        bytes.WriteU16(b);
    }
    void Op32(uint8_t op, uint32_t a)
    {
        Begin(op);
        bytes.WriteU8(op);
        bytes.WriteU32(a);
    }
    void OpF32(uint8_t op, float a)
    {
        Begin(op);
        bytes.WriteU8(op);
        bytes.WriteF32(a);
    }
    // Writes a 32-bit value at an earlier position and comes back to the end.
    void Patch32(uint32_t at, uint32_t value)
    {
        const uint32_t end = bytes.Position();
        bytes.Seek(at);
        bytes.WriteU32(value);
        bytes.Seek(end);
    }
    void Adjust(int32_t delta)
    {
        depth += delta;
        if (depth > maxDepth)
            maxDepth = depth;
    }

    // Each call instruction's offset and what it leaves on the stack (0
    // nothing, 1 a value, 2 a reference): the loader verifies the caller by them.
    void CallSite(uint32_t result) { callSites.push_back({bytes.Position(), result}); }

    GSByteBuffer bytes;
    std::vector<std::pair<uint32_t, uint32_t>> callSites;
    std::function<void(uint32_t, uint8_t)> observer;
    int32_t depth = 0;
    int32_t maxDepth = 0;

private:
    void Begin(uint8_t op)
    {
        if (observer)
            observer(bytes.Position(), op);
        Adjust(GSStackEffect(op));
    }
};

} // namespace GSCompiler
