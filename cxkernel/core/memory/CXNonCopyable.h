#pragma once

// Base for objects that have an identity of their own (counted objects,
// locks): copying one would duplicate what must stay unique.
class CXNonCopyable
{
protected:
    CXNonCopyable() = default;
    ~CXNonCopyable() = default;

public:
    CXNonCopyable(const CXNonCopyable&) = delete;
    CXNonCopyable& operator=(const CXNonCopyable&) = delete;
};
