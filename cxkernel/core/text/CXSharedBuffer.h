#pragma once

#include <cstdint>

struct CXSharedBufferKind;

// One heap block shared by every CXString that holds the same text: the
// header words, then the text and one NUL.
struct CXSharedBuffer
{
    // Bits 8-63: number of references; bits 0-7: allocator kind.
    uint64_t header;
    // Bytes of text, not counting the terminator.
    uint64_t length;
    // length + 1 for every buffer the kernel makes.
    uint64_t capacity;

    char* Text() { return reinterpret_cast<char*>(this + 1); }
    const char* Text() const { return reinterpret_cast<const char*>(this + 1); }

    // Header word as one atomic read.
    uint64_t HeaderWord() const;
    uint64_t ReferenceCount() const { return HeaderWord() >> 8; }
    uint32_t Kind() const { return static_cast<uint32_t>(HeaderWord() & 0xFF); }

    // Header word += 256, atomically.
    static void Retain(CXSharedBuffer* block);
    // Header word -= 256, atomically; when no reference is left, the kind's
    // handler frees the block.
    static void Release(CXSharedBuffer* block);

    // A new block of the string kind with one reference, room for capacity
    // bytes of text (at least length + 1) and the length recorded; the text is
    // not written. Raises std::bad_alloc when the size cannot be allocated.
    static CXSharedBuffer* Allocate(uint64_t length, uint64_t capacity);
};

static_assert(sizeof(CXSharedBuffer) == 24);

constexpr uint32_t kCXStringBufferKind = 2;
constexpr uint64_t kCXSharedBufferReference = 256;

using CXSharedBufferReleaseHandler = void (*)(CXSharedBufferKind* slot, CXSharedBuffer* block);

// One slot of the allocator-kind table.
struct CXSharedBufferKind
{
    uint64_t context;
    CXSharedBufferReleaseHandler handler;
};

// 256 slots, allocated zero-filled by the first registration; null before it.
CXSharedBufferKind* CXSharedBufferKindTable();

// Stores {context, handler} in slot kind & 255.
void CXSharedBufferRegisterKind(uint32_t kind, uint64_t context, CXSharedBufferReleaseHandler handler);

// The release handler of the string kind: frees the block as an array.
void CXStringFreeBlock(CXSharedBufferKind* slot, CXSharedBuffer* block);

// Registers the string kind once; start-up calls it, and making a string
// calls it when it has not happened yet.
void CXStringRegisterKind();
