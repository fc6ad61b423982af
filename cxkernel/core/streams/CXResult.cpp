#include "streams/CXResult.h"

#include <cerrno>

CXResult CXResultFromErrno(int32_t error)
{
    switch (error) {
    case 0:
        return CXResultOK;
    case ENXIO:
        return CXResultNotAvailable;
    case ENODEV:
    case ENOTTY:
        return CXResultNotHandled;
    case EPIPE:
        return CXResultBrokenPipe;
    case E2BIG:
    case EFAULT:
    case EXDEV:
    case EINVAL:
    case ESPIPE:
    case EDOM:
    case ENAMETOOLONG:
        return CXResultInvalidArgument;
    case EIO:
    case ENOMEM:
    case ENFILE:
    case EMFILE:
    case EFBIG:
    case ENOSPC:
    case EMLINK:
    case ERANGE:
        return CXResultLimitExceeded;
    case ENOENT:
    case ESRCH:
    case ECHILD:
        return CXResultNotFound;
    case EBUSY:
        return CXResultBusy;
    case EPERM:
    case EACCES:
    case EROFS:
    case ECONNREFUSED:
    case 10061: // the Winsock number for a refused connection, as stored by older code
        return CXResultFailed;
    case EEXIST:
        return CXResultAlreadyExists;
    case EINTR:
    case EAGAIN:
    case EDEADLK:
        return CXResultTryAgain;
    case ENOEXEC:
    case ENOTDIR:
    case EISDIR:
        return CXResultWrongKind;
    case EBADF:
        return CXResultOtherFailure;
    default:
        return error;
    }
}

CXResult CXResultFromWin32Error(uint32_t code)
{
    switch (code) {
    case 0:
        return CXResultOK;
    case 38: // handle at end of file
        return CXResultEndOfData;
    case 109: // broken pipe
        return CXResultBrokenPipe;
    case 6:   // invalid handle
    case 87:  // invalid parameter
    case 230: // bad pipe
    case 487: // invalid address
        return CXResultInvalidArgument;
    case 4:   // too many open files
    case 8:   // not enough memory
    case 14:  // out of memory
    case 29:  // write fault
    case 30:  // read fault
    case 39:  // handle disk full
    case 112: // disk full
        return CXResultLimitExceeded;
    case 2:   // file not found
    case 3:   // path not found
    case 15:  // invalid drive
    case 53:  // bad network path
    case 55:  // device does not exist
    case 123: // invalid name
    case 154: // label too long
    case 161: // bad path name
    case 267: // not a directory
        return CXResultNotFound;
    case 5:  // access denied
    case 19: // write protected
        return CXResultFailed;
    case 52:  // duplicate name
    case 80:  // file exists
    case 183: // already exists
        return CXResultAlreadyExists;
    case 258: // wait timed out
        return CXResultTryAgain;
    default:
        return CXResultOtherFailure;
    }
}
