#pragma once

#include <cstdint>

// The kernel's result code: 0 success, every failure negative. Compare results
// with these constants only; the values are shared with stored logs and callers.
using CXResult = int32_t;

inline constexpr CXResult CXResultOK = 0;
inline constexpr CXResult CXResultNotAvailable = -1;    // stream or device not open
inline constexpr CXResult CXResultNotHandled = -2;      // operation not supported by this object
inline constexpr CXResult CXResultEndOfData = -3;       // a transfer stopped short at the end
inline constexpr CXResult CXResultBrokenPipe = -4;      // the other end went away
inline constexpr CXResult CXResultInvalidArgument = -5; // also path too long, bad handle
inline constexpr CXResult CXResultLimitExceeded = -6;   // out of memory, disk, handles or range
inline constexpr CXResult CXResultNotFound = -7;
inline constexpr CXResult CXResultBusy = -9;        // held by someone else
inline constexpr CXResult CXResultFailed = -10;     // failed or access denied
inline constexpr CXResult CXResultWrongState = -11; // already open, or not attached
inline constexpr CXResult CXResultBadFormat = -12;  // data read is malformed or out of range
inline constexpr CXResult CXResultAlreadyExists = -13;
inline constexpr CXResult CXResultTryAgain = -14;   // interrupted or timed out
inline constexpr CXResult CXResultWrongKind = -15;  // not applicable to this type of object
inline constexpr CXResult CXResultReservedUI = -16; // reserved for the desktop toolkit
inline constexpr CXResult CXResultOtherFailure = -17;
inline constexpr CXResult CXResultReserved = -18; // never produced

// Maps a C library error number (this platform's values) to a result; numbers
// without a mapping come back unchanged, so they stay positive.
CXResult CXResultFromErrno(int32_t error);

// Maps a Win32 error code to a result; codes without a mapping give -17.
CXResult CXResultFromWin32Error(uint32_t code);
