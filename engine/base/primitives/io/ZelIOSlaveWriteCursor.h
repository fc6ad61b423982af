#pragma once

#include <memory>

#include "io/ZelIOSlave.h"

namespace Zel {

// The output side of an LZ-style decoder: writes go to a target slave while
// the last window-size bytes are kept in two history buffers, so that copies
// from recent output rarely have to read the target back.
class IOSlaveWriteCursor : public IOSlave
{
public:
    // A window of 0 keeps no history. A window that cannot be allocated keeps
    // none either.
    IOSlaveWriteCursor(IOSlave* target, uint32_t windowSize);
    ~IOSlaveWriteCursor() override;

    // 0, and the history cleared, when the target takes fewer bytes.
    uint32_t Write(const void* source, uint32_t length) override;
    // Writes again count bytes starting -offset bytes before the end of the
    // output; a distance shorter than the count repeats with that period.
    uint32_t CopyBack(int32_t offset, uint32_t count);

    uint32_t WindowSize() const { return m_window; }

private:
    bool FillFromHistory(uint8_t* chunk, uint32_t distance, uint32_t length) const;

    IOSlave* m_target;
    std::unique_ptr<uint8_t[]> m_history[2];
    uint32_t m_window;
    uint32_t m_fill[2] = {0, 0};
    uint32_t m_current = 0;
};

} // namespace Zel
