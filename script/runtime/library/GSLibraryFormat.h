#pragma once

#include <cstdint>

// The compiled script library file (".gsl"). All numbers are little-endian
// (u32/i32/u16). A section is {u32 length, u32 tag, body}; its length counts
// the whole section from its length word, and a reader moves on to the
// section's start plus its length, skipping what it does not expect.
//
// File:
//
// | offset | size | meaning                                                  |
// |--------|------|----------------------------------------------------------|
// | 0      | 4    | file length (whole file)                                 |
// | 4      | 4    | magic 0xF762575D                                         |
// | 8      | 4    | version, IEEE single 1.03 (not checked)                  |
// | 12     | 4    | identity word 1: CRC-32 of the source text               |
// | 16     | 4    | identity word 2: CRC-32 of the lower-cased file name     |
// | 20     | 4    | n: length of the library name with its terminating zero  |
// | 24     | n    | library name, lower case, zero-terminated                |
// | 24 + n | ...  | library imports (tag 13, older tag 2), strings (tag 3),  |
// |        |      | class imports (tag 4), function imports (tag 5),         |
// |        |      | class list (tag 6)                                       |
//
// Library imports, tag 13: u32 count, entries {u32 id1, u32 id2, u16 string
// index of the file name} (10 bytes); tag 2: entries {u32 id1, u32 id2}.
// Entry 0 is the library itself.
// Strings, tag 3: u32 count, count u32 offsets from the first byte after the
// offset table, the zero-terminated strings, zero bytes to a multiple of 4.
// Class imports, tag 4: u32 count, entries {u32 library import, u32 name}.
// Function imports, tag 5: u32 count, entries {u32 class ref, u32 signature, u32 method index}.
// Class list, tag 6: u32 count, then per class a class header section (tag 7)
// whose length covers the header and the four sections after it:
//   tag 7: u32 name, u32 flags, u32 parent count, {u32 class ref, u32 area slot, u32 direct};
//   tag 8: u32 function count (declared + 1, the initialiser last), function sections (tag 9);
//   tag 10: u32 count, members {u32 name, u32 type, i32 class ref, u32 public, u32 slot};
//   tag 11: u32 count, rows {u32 function import, i32 self adjustment};
//   tag 12: u32 slot count, u32 init count, {u32 kind, u32 slot, i32 value},
//           u32 reference member count, u32 slots.
//
// Function section, tag 9:
//
// | field    | meaning                                                    |
// |----------|------------------------------------------------------------|
// | u32      | signature string                                           |
// | u32      | return type code                                           |
// | i32      | returned class ref or -1                                   |
// | u32      | flags                                                      |
// | i32      | method index (-1 for the initialiser)                      |
// | i32 x 4  | frameAdvance, localsOffset, frameRecordOffset, frameSize   |
// | u32      | argument count (self and the parameters)                   |
// | u32 x 2  | first and second local count (their sum is localCount)     |
// | u32, r x u32 | reference locals                                       |
// | u32, k bytes | code                                                   |
// | ...      | 0xFF up to a multiple of 4 (from the start of the file)    |
// | u32      | debug marker "lgbd" (absent in the initialiser)            |
// | u32, m x {u32 offset, u32 line} | line table                          |
// | ...      | zero bytes up to a multiple of 4                           |
// | u32      | call marker "call"                                         |
// | u32, c x {u32 offset, u32 result} | call sites                        |
//
// The call sites name, for every call instruction of the code, what the caller
// expects the callee to leave: 0 nothing, 1 a value, 2 a reference. The
// verifier needs them because a call's callee is chosen at run time; the
// interpreter checks each callee against them.
namespace GSLibraryFormat {

inline constexpr uint32_t kMagic = 0xF762575Du;
inline constexpr float kVersion = 1.03f;
// The largest library file the machine reads; the compiler writes none larger.
inline constexpr uint32_t kMaxLibraryBytes = 64u << 20;
inline constexpr uint32_t kDebugMarker = 0x6462676Cu; // "lgbd"
inline constexpr uint32_t kCallMarker = 0x6C6C6163u;  // "call"

inline constexpr uint32_t kOffsetFileLength = 0;
inline constexpr uint32_t kOffsetMagic = 4;
inline constexpr uint32_t kOffsetVersion = 8;
inline constexpr uint32_t kOffsetIdentity1 = 12;
inline constexpr uint32_t kOffsetIdentity2 = 16;
inline constexpr uint32_t kOffsetNameLength = 20;
inline constexpr uint32_t kOffsetName = 24;
inline constexpr uint32_t kHeaderProbeBytes = 20; // what registration reads

inline constexpr uint32_t kTagLibraryImportsOld = 2;
inline constexpr uint32_t kTagStrings = 3;
inline constexpr uint32_t kTagClassImports = 4;
inline constexpr uint32_t kTagFunctionImports = 5;
inline constexpr uint32_t kTagClassList = 6;
inline constexpr uint32_t kTagClassHeader = 7;
inline constexpr uint32_t kTagFunctionList = 8;
inline constexpr uint32_t kTagFunction = 9;
inline constexpr uint32_t kTagMembers = 10;
inline constexpr uint32_t kTagMethodTable = 11;
inline constexpr uint32_t kTagInstanceLayout = 12;
inline constexpr uint32_t kTagLibraryImports = 13;

// Class flags (masked with kClassFlagMask when written).
inline constexpr uint32_t kClassStatic = 0x4;
inline constexpr uint32_t kClassFinal = 0x8;
inline constexpr uint32_t kClassGame = 0x40;
inline constexpr uint32_t kClassSecured = 0x100;
inline constexpr uint32_t kClassFlagMask = 0x14C;

// Function flags (masked with kFunctionFlagMask when written).
inline constexpr uint32_t kFunctionPublic = 0x1;
inline constexpr uint32_t kFunctionNative = 0x2;
inline constexpr uint32_t kFunctionFinal = 0x8;
inline constexpr uint32_t kFunctionThread = 0x10;
inline constexpr uint32_t kFunctionConstructor = 0x20;
inline constexpr uint32_t kFunctionFlagMask = 0x3B;

// Return and member type codes.
inline constexpr uint32_t kTypeVoid = 0;
inline constexpr uint32_t kTypeBool = 1;
inline constexpr uint32_t kTypeInt = 2;
inline constexpr uint32_t kTypeFloat = 3;
inline constexpr uint32_t kTypeString = 4;
inline constexpr uint32_t kTypeObject = 5;
inline constexpr uint32_t kTypeArrayFirst = 6; // void[] .. object[] are 6 .. 11
inline constexpr uint32_t kTypeArrayLast = 11;
inline constexpr uint32_t kTypeNull = 13;

// Instance initialisation entries.
inline constexpr uint32_t kInitValue = 0;     // the value is stored in the slot
inline constexpr uint32_t kInitMethodRow = 1; // the address of that method-table row is stored

// Every area of an instance begins with its reference word and the word that
// points at the area's method-table rows.
inline constexpr uint32_t kAreaReservedSlots = 2;

} // namespace GSLibraryFormat
