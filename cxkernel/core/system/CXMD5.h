#pragma once

class CXString;

// MD5 (RFC 1321) of a string's bytes, every byte including NULs. The online
// login and the screenshot upload send digests in these forms.

// The 16-byte digest as a 16-byte string.
CXString CXMD5(const CXString& bytes);
// The digest as 32 lower-case hex digits.
CXString CXMD5Hex(const CXString& bytes);
