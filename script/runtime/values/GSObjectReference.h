#pragma once

#include "memory/CXNonCopyable.h"

#include <cstdint>

namespace GSRuntime {

class GSClass;

// Kinds of native object that carry a script instance.
enum GSObjectKind : int32_t
{
    GSKindArray = 1,
    GSKindString = 2,
    GSKindObject = 3,
    GSKindGameObject = 4,
};

// The native side of every script value held by reference.
class GSObjectReference : private CXNonCopyable
{
public:
    explicit GSObjectReference(int32_t kind) : kind(kind) {}
    virtual ~GSObjectReference() = default;
    // The script reference (no count added); the object kinds cast it to the
    // class given, null when that fails.
    virtual uint64_t GetInstance(GSClass* cls = nullptr) = 0;

    int32_t kind;
};

} // namespace GSRuntime
