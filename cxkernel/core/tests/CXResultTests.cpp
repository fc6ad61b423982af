/*
 * Checks the two translations from system error numbers to CXResult codes, row by row. Many errors
 * share a code, so a result cannot be turned back into the error it came from. The two differ for
 * numbers they have no special code for: the errno side hands the number back unchanged, while
 * Win32 codes such as 1 or 0xFFFFFFFF become -17.
 */
#include "streams/CXResult.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace {

TEST(CXResult, FromErrnoTable)
{
    struct Case
    {
        int32_t error;
        CXResult expected;
    };
    // Failures are written as plain numbers, so a change to the value of a result constant fails
    // here too. 10061 stands among the errno rows and gives -10, although the Win32 function gives
    // -17 for the same number.
    const Case cases[] = {
        {0, CXResultOK},
        {ENXIO, -1},
        {ENODEV, -2},
        {ENOTTY, -2},
        {EPIPE, -4},
        {E2BIG, -5},
        {EFAULT, -5},
        {EXDEV, -5},
        {EINVAL, -5},
        {ESPIPE, -5},
        {EDOM, -5},
        {ENAMETOOLONG, -5},
        {EIO, -6},
        {ENOMEM, -6},
        {ENFILE, -6},
        {EMFILE, -6},
        {EFBIG, -6},
        {ENOSPC, -6},
        {EMLINK, -6},
        {ERANGE, -6},
        {ENOENT, -7},
        {ESRCH, -7},
        {ECHILD, -7},
        {EBUSY, -9},
        {EPERM, -10},
        {EACCES, -10},
        {EROFS, -10},
        {ECONNREFUSED, -10},
        {10061, -10},
        {EEXIST, -13},
        {EINTR, -14},
        {EAGAIN, -14},
        {EDEADLK, -14},
        {ENOEXEC, -15},
        {ENOTDIR, -15},
        {EISDIR, -15},
        {EBADF, -17},
        // Numbers without a mapping come back as themselves.
        {ENOTBLK, ENOTBLK},
        {ETXTBSY, ETXTBSY},
        {ENOSYS, ENOSYS},
        {ETIMEDOUT, ETIMEDOUT},
        {9999, 9999},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CXResultFromErrno(c.error), c.expected) << "errno " << c.error;
}

TEST(CXResult, FromWin32ErrorTable)
{
    struct Case
    {
        uint32_t code;
        CXResult expected;
    };
    const Case cases[] = {
        {0, 0},     {38, -3},  {109, -4}, {6, -5},      {87, -5},           {230, -5}, {487, -5},
        {4, -6},    {8, -6},   {14, -6},  {29, -6},     {30, -6},           {39, -6},  {112, -6},
        {2, -7},    {3, -7},   {15, -7},  {53, -7},     {55, -7},           {123, -7}, {154, -7},
        {161, -7},  {267, -7}, {5, -10},  {19, -10},    {52, -13},          {80, -13}, {183, -13},
        {258, -14}, {1, -17},  {32, -17}, {10061, -17}, {0xFFFFFFFFu, -17},
    };
    // A wrong row does not stop the loop, and the message names the code, so one run lists every
    // mismatch. The row 0xFFFFFFFF makes sure that a huge code is not passed through as -1, which
    // is a result of its own.
    for (const Case& c : cases)
        EXPECT_EQ(CXResultFromWin32Error(c.code), c.expected) << "code " << c.code;
}

} // namespace
