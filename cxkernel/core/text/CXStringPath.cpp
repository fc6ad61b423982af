/*
 * Forwards the path members of CXString and CXTextBuilder to the CXPath function of the same name,
 * with the object itself as first argument. No check, state or path rule lives here, so a change
 * in path behaviour belongs in CXPath. The builder has fewer of these members than the string: the
 * slash, file URL, last component, lower-case extension and set-extension calls exist for strings
 * alone.
 */
#include "paths/CXPath.h"
#include "text/CXString.h"
#include "text/CXTextBuilder.h"

// The path operations of strings and builders; CXPath holds the rules.

void CXString::AppendPathComponent(const char* component)
{
    // The pointer goes on unchecked, so CXPath decides what a null or empty component does.
    CXPath::AppendPathComponent(*this, component);
}
void CXString::EnsureTrailingSlash()
{
    CXPath::EnsureTrailingSlash(*this);
}
bool CXString::EndsWithSlash() const
{
    return CXPath::EndsWithSlash(*this);
}
void CXString::RemoveTrailingSlashes()
{
    CXPath::RemoveTrailingSlashes(*this);
}
bool CXString::IsAbsolutePath() const
{
    return CXPath::IsAbsolutePath(*this);
}
bool CXString::IsRootPath() const
{
    return CXPath::IsRootPath(*this);
}
CXString CXString::ToFileURL() const
{
    return CXPath::ToFileURL(*this);
}
CXString CXString::LastPathComponent() const
{
    return CXPath::LastPathComponent(*this);
}
// Two results come from one call: this string is changed in place and the part cut off goes to
// removed.
void CXString::RemoveLastPathComponent(CXString& removed)
{
    CXPath::RemoveLastPathComponent(*this, removed);
}
void CXString::PopFirstPathComponent(CXString& first, bool takeWhole)
{
    CXPath::PopFirstPathComponent(*this, first, takeWhole);
}
void CXString::SplitPathRoot(CXString& root)
{
    CXPath::SplitPathRoot(*this, root);
}
CXString CXString::GetPathExtensionLower() const
{
    return CXPath::GetPathExtensionLower(*this);
}
bool CXString::HasPathExtension(const char* extension) const
{
    return CXPath::HasPathExtension(*this, extension);
}
void CXString::SetPathExtension(const char* extension)
{
    CXPath::SetPathExtension(*this, extension);
}
// The string form is const and returns its result, unlike the builder form below.
CXString CXString::RelativeTo(const CXString& base) const
{
    return CXPath::RelativeTo(*this, base);
}
void CXString::NormalizePath()
{
    CXPath::NormalizePath(*this);
}

void CXTextBuilder::AppendPathComponent(const char* component)
{
    CXPath::AppendPathComponent(*this, component);
}
bool CXTextBuilder::IsAbsolutePath() const
{
    return CXPath::IsAbsolutePath(*this);
}
bool CXTextBuilder::IsRootPath() const
{
    return CXPath::IsRootPath(*this);
}
void CXTextBuilder::RemoveLastPathComponent(CXTextBuilder& removed)
{
    CXPath::RemoveLastPathComponent(*this, removed);
}
void CXTextBuilder::PopFirstPathComponent(CXTextBuilder& first, bool takeWhole)
{
    CXPath::PopFirstPathComponent(*this, first, takeWhole);
}
void CXTextBuilder::SplitPathRoot(CXTextBuilder& root)
{
    CXPath::SplitPathRoot(*this, root);
}
bool CXTextBuilder::HasPathExtension(const char* extension) const
{
    return CXPath::HasPathExtension(*this, extension);
}
// Returns nothing and takes base as const, so the result replaces this builder's own text.
void CXTextBuilder::RelativeTo(const CXTextBuilder& base)
{
    CXPath::RelativeTo(*this, base);
}
void CXTextBuilder::NormalizePath()
{
    CXPath::NormalizePath(*this);
}
