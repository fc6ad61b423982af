#pragma once

#include "text/CXString.h"

#include <cstdint>
#include <cstring>
#include <utility>

struct Box2i;

// Kind codes of data-node data. Multi-byte numbers are stored little-endian.
// The value kinds (Vector2, Vector2i, Box2i, CXColor) use the codes of their
// CXValueKind descriptors.
enum : int32_t
{
    DNKindEmpty = 0,
    DNKindFolder = 1, // what folders report; never the kind of stored bytes
    DNKindInt = 2,
    DNKindFloat = 3,
    DNKindString = 4, // the terminating NUL is not counted
    DNKindRaw = 5,
    DNKindCompressed = 6,
    DNKindFloats = 7,
    DNKindBool = 8,
    DNKindInts = 9,
    DNKindInt64 = 10,
};

// A typed datum: shared, never-modified bytes and a kind. Copies share the
// bytes. Two data are equal when kind, length and bytes are; there is no
// conversion in the comparison (DNTranslate converts).
class DNData
{
public:
    DNData() = default;
    DNData(const CXString& bytes, int32_t kind) : m_bytes(bytes), m_kind(kind) {}
    // Takes the bytes over: no count traffic for a text made for this datum.
    DNData(CXString&& bytes, int32_t kind) noexcept : m_bytes(std::move(bytes)), m_kind(kind) {}

    static DNData FromString(const CXString& text) { return DNData(text, DNKindString); }
    static DNData FromText(const char* text) { return DNData(CXString(text), DNKindString); }
    static DNData FromBytes(const CXString& bytes, int32_t kind) { return DNData(bytes, kind); }
    static DNData FromBytes(const void* bytes, uint64_t n, int32_t kind) { return DNData(CXString(bytes, n), kind); }
    static DNData FromBool(bool value);
    static DNData FromInt(int32_t value);
    static DNData FromInt64(int64_t value);
    static DNData FromFloat(float value);
    static DNData FromInts(const int32_t* values, uint64_t n);
    static DNData FromFloats(const float* values, uint64_t n);

    const CXString& Bytes() const { return m_bytes; }
    const char* Data() const { return m_bytes.Text(); }
    uint64_t Length() const { return m_bytes.Length(); }
    int32_t Kind() const { return m_kind; }
    bool HasBytes() const { return !m_bytes.IsEmpty(); }
    // The index-th element of an array of T in the bytes, read with memcpy
    // (the bytes need not be aligned); the caller checks the length.
    template <typename T>
    T ElementAt(uint64_t index) const
    {
        T value;
        std::memcpy(&value, Data() + index * sizeof(T), sizeof(T));
        return value;
    }
    // The empty datum: no bytes, kind 0.
    bool IsEmpty() const { return m_kind == DNKindEmpty && m_bytes.IsEmpty(); }

    bool Equals(const DNData& other) const { return m_kind == other.m_kind && m_bytes.Equals(other.m_bytes); }
    bool operator==(const DNData& other) const { return Equals(other); }

    // Converts the source to the kind; true, with the bytes copied, only when
    // the conversion succeeds and gives exactly n bytes.
    static bool GetFixedBytes(void* destination, uint64_t n, const DNData& source, int32_t kind);
    // Four integers as a box; four zeros give the empty box. False, and the
    // box unchanged, when the datum does not convert.
    static bool GetBox2i(Box2i& box, const DNData& source);
    // The box's four integers, or 16 zero bytes for an empty box.
    static bool SetBox2i(DNData& destination, const Box2i& box);

private:
    CXString m_bytes;
    int32_t m_kind = DNKindEmpty;
};
