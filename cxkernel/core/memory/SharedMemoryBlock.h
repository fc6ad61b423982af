#pragma once

#include "text/ZelString.h"

#include <cstdint>

// One named block of memory shared between processes: a file of the given
// size, mapped. The name is the file's path; the file is made with mode 0600
// (and grown to the size) when missing, and opened with its content when
// present. A file that belongs to another user, or is not a plain file, is
// refused.
class SharedMemoryBlock
{
public:
    SharedMemoryBlock(const char* name, int32_t size, bool writable);
    ~SharedMemoryBlock();
    SharedMemoryBlock(const SharedMemoryBlock&) = delete;
    SharedMemoryBlock& operator=(const SharedMemoryBlock&) = delete;

    bool Map();
    // False (with what is left kept) when the view or the file cannot be let go.
    bool Unmap();

    void* View() const { return m_view; }
    int32_t Size() const { return m_size; }
    // The open file behind the mapping, -1 when none.
    int Descriptor() const { return m_file; }

private:
    void* m_view = nullptr;
    Zel::String m_name;
    int32_t m_size;
    int m_file = -1;
    bool m_writable;
};
