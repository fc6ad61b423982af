/*
 * Turns a result code into printable text in three steps: a fixed answer for the two plain success
 * codes, a search of a constant table, then a formatted fallback that carries the number itself.
 * Table texts are string literals that last as long as the program, while the fallback text sits
 * in a buffer owned by the calling thread. The table is read-only and the buffer is per thread, so
 * calls from several threads need no lock.
 */
#include "DirectXResultName.h"

#include <cstdio>

namespace E2 {

namespace {

// One known code and its finished text. Both members are plain constants, which lets the whole
// table be constexpr: it is ready before any code runs and does not depend on start-up order.
struct ResultRow
{
    // Unsigned because failure codes have the top bit set. 0x887A0005 does not fit an int32_t, and
    // the braces of the table rows would reject such a narrowing.
    uint32_t code;
    // The symbolic name, directly followed by the description in escaped quotes and a full stop.
    // It is handed out as it stands, so it must be a complete text and must never be freed.
    const char* text;
};

// Rows stand in ascending order of code for the reader only; the search does not rely on it. Each
// code appears once, and a second row with the same code would never be reached. Codes beginning
// 0x087A are statuses with the top bit clear, the ones beginning 0x887A are errors, so the two
// families stay distinct although their low halves overlap. Long texts are split into adjacent
// literals that the compiler joins, so the space before a split must stay. A new row needs no
// other change, as the loop takes the length from the array.
constexpr ResultRow kResultRows[] = {
    {0x087A0001, "DXGI_STATUS_OCCLUDED\"The window content is not visible. When receiving this status, an application "
                 "can stop rendering and use DXGI_PRESENT_TEST to determine when to resume rendering\"."},
    {0x087A0002, "DXGI_STATUS_CLIPPED\"The present operation was partially invisible to the user\"."},
    {0x087A0004, "DXGI_STATUS_NO_REDIRECTION\"The driver is requesting that the DXGI runtime not use shared resources "
                 "to communicate with the Desktop Window Manager\"."},
    {0x087A0005, "DXGI_STATUS_NO_DESKTOP_ACCESS\"The Present operation was not visible because the Windows session "
                 "has switched to another desktop (for example, ctrl-alt-del)\"."},
    {0x087A0006, "DXGI_STATUS_GRAPHICS_VIDPN_SOURCE_IN_USE\"The Present operation was not visible because the target "
                 "monitor was being used for some other purpose\"."},
    {0x087A0007, "DXGI_STATUS_MODE_CHANGED\"The Present operation was not visible because the display mode changed. "
                 "DXGI will have re-attempted the presentation\"."},
    {0x087A0008, "DXGI_STATUS_MODE_CHANGE_IN_PROGRESS\"The Present operation was not visible because another "
                 "Direct3D device was attempting to take fullscreen mode at the time\"."},
    {0x087A0009, "DXGI_STATUS_UNOCCLUDED\"The swapchain has become unoccluded\"."},
    {0x087A000A, "DXGI_STATUS_DDA_WAS_STILL_DRAWING\"The adapter did not have access to the required resources to "
                 "complete the Desktop Duplication Present() call, the Present() call needs to be made again\"."},
    {0x80004005, "E_FAIL\"Attempted to create a device with the debug layer enabled and the layer is not "
                 "installed\"."},
    {0x8007000E, "E_OUTOFMEMORY\"Direct3D could not allocate sufficient memory to complete the call\"."},
    {0x80070057, "E_INVALIDARG\"An invalid parameter was passed to the returning function\"."},
    {0x88760B59, "D3DXERR_INVALIDDATA\"The data is invalid\"."},
    {0x88790001, "D3D10_ERROR_TOO_MANY_UNIQUE_STATE_OBJECTS\"There are too many unique instances of a particular "
                 "type of state object\"."},
    {0x88790002, "D3D10_ERROR_FILE_NOT_FOUND\"The file was not found\"."},
    {0x887A0001, "DXGI_ERROR_INVALID_CALL\"The object was not found. If calling IDXGIFactory::EnumAdaptes, there is "
                 "no adapter with the specified ordinal\"."},
    {0x887A0003, "DXGI_ERROR_MORE_DATA\"The buffer supplied by the application is not big enough to hold the "
                 "requested data\"."},
    {0x887A0004, "DXGI_ERROR_UNSUPPORTED\"The requested functionality is not supported by the device or the "
                 "driver\"."},
    {0x887A0005, "DXGI_ERROR_DEVICE_REMOVED\"The GPU device instance has been suspended. Use GetDeviceRemovedReason "
                 "to determine the appropriate action\"."},
    {0x887A0006, "DXGI_ERROR_DEVICE_HUNG\"The GPU will not respond to more commands, most likely because of an "
                 "invalid command passed by the calling application\"."},
    {0x887A0007, "DXGI_ERROR_DEVICE_RESET\"The GPU will not respond to more commands, most likely because some other "
                 "application submitted invalid commands\"."},
    {0x887A000A, "DXGI_ERROR_WAS_STILL_DRAWING\"The GPU was busy at the moment when the call was made, and the call "
                 "was neither executed nor scheduled\"."},
    {0x887A000B, "DXGI_ERROR_FRAME_STATISTICS_DISJOINT\"An event (such as power cycle) interrupted the gathering of "
                 "presentation statistics. Any previous statistics should be considered invalid\"."},
    {0x887A000C, "DXGI_ERROR_GRAPHICS_VIDPN_SOURCE_IN_USE\"Fullscreen mode could not be achieved because the "
                 "specified output was already in use\"."},
    {0x887A0020, "DXGI_ERROR_DRIVER_INTERNAL_ERROR\"An internal issue prevented the driver from carrying out the "
                 "specified operation\"."},
    {0x887A0021, "DXGI_ERROR_NONEXCLUSIVE\"A global counter resource was in use, and the specified counter cannot be "
                 "used by this Direct3D device at this time\"."},
    {0x887A0022, "DXGI_ERROR_NOT_CURRENTLY_AVAILABLE\"A resource is not available at the time of the call, but may "
                 "become available later\"."},
    {0x887A0023, "DXGI_ERROR_REMOTE_CLIENT_DISCONNECTED\"The application's remote device has been removed due to "
                 "session disconnect or network disconnect\"."},
    {0x887A0024, "DXGI_ERROR_REMOTE_OUTOFMEMORY\"The device has been removed during a remote session because the "
                 "remote computer ran out of memory\"."},
    {0x887A0025, "DXGI_ERROR_MODE_CHANGE_IN_PROGRESS\"The requested operation could not be completed because a mode "
                 "change is in progress\"."},
    {0x887A0026, "DXGI_ERROR_ACCESS_LOST\"The desktop duplication interface is invalid. The desktop duplication "
                 "interface typically becomes invalid when a different type of image is displayed on the desktop\"."},
    {0x887A0027, "DXGI_ERROR_WAIT_TIMEOUT\"The time-out interval elapsed before the next desktop frame was "
                 "available\"."},
    {0x887A0028, "DXGI_ERROR_SESSION_DISCONNECTED\"The Remote Desktop Services session is currently disconnected\"."},
    {0x887A0029, "DXGI_ERROR_RESTRICT_TO_OUTPUT_STALE\"The DXGI outuput (monitor) to which the swapchain content was "
                 "restricted, has been disconnected or changed\"."},
    {0x887A002A, "DXGI_ERROR_CANNOT_PROTECT_CONTENT\"DXGI is unable to provide content protection on the "
                 "swapchain\"."},
    {0x887A002B, "DXGI_ERROR_ACCESS_DENIED\"The application is trying to use a resource to which it does not have the "
                 "required access privileges\"."},
    {0x887A002C, "DXGI_ERROR_NAME_ALREADY_EXISTS\"The application is trying to create a shared handle using a name "
                 "that is already associated with some other resource\"."},
    {0x887B0001, "DXGI_DDI_ERR_WASSTILLDRAWING\"The GPU was busy when the operation was requested\"."},
    {0x887B0002, "DXGI_DDI_ERR_UNSUPPORTED\"The driver has rejected the creation of this resource\"."},
    {0x887B0003, "DXGI_DDI_ERR_NONEXCLUSIVE\"The GPU counter was in use by another process or d3d device when "
                 "application requested access to it\"."},
    {0x887C0001, "D3D11_ERROR_TOO_MANY_UNIQUE_STATE_OBJECTS\"There are too many unique instances of a particular type "
                 "of state object\"."},
    {0x887C0002, "D3D11_ERROR_FILE_NOT_FOUND\"The file was not found\"."},
    {0x887C0003, "D3D11_ERROR_TOO_MANY_UNIQUE_VIEW_OBJECTS\"There are too many unique instances of a particular type "
                 "of view object\"."},
    {0x887C0004, "D3D11_ERROR_DEFERRED_CONTEXT_MAP_WITHOUT_INITIAL_DISCARD\"The first call to ID3D11DeviceContext::Map "
                 "after either ID3D11Device::CreateDeferredContext or ID3D11DeviceContext::FinishCommandList per "
                 "Resource was not D3D11_MAP_WRITE_DISCARD\"."},
};

} // namespace

// Never returns null, so the result can go straight into a log line. The caller cannot tell from
// the pointer whether it got a literal or the thread's buffer, so a text that must be kept is best
// copied. For example, -2005270523 has the bits 0x887A0005 and gives the DXGI_ERROR_DEVICE_REMOVED
// text.
const char* DirectXResultName(int32_t result)
{
    // These are S_OK and S_FALSE, both successes. They have no row, so without this test 1 would
    // come out as an unknown error. Other success codes, such as 0x087A0001, go on to the table
    // and get their own text.
    if (result == 0 || result == 1)
        return "No error.";
    // A linear scan in which the first match wins. The cast keeps the 32 bits and only changes the
    // sign, so a negative result compares equal to its hexadecimal row.
    for (const ResultRow& row : kResultRows)
        if (row.code == uint32_t(result))
            return row.text;
    // Per thread: render threads report failures at the same time.
    thread_local char unknown[64];
    // The longest possible text has 47 characters: 23 up to the bracket, 11 for -2147483648, 4 for
    // the separator and prefix, 8 hexadecimal digits and the closing bracket. With the terminator
    // it fits in 64. The code 0x80004004, which has no row, gives "Unknown DirectX error
    // (-2147467260, 0x80004004)".
    std::snprintf(unknown, sizeof unknown, "Unknown DirectX error (%d, 0x%08x)", result, uint32_t(result));
    // The buffer outlives the call but not its thread, so a text passed to another thread has to
    // be copied first.
    return unknown;
}

} // namespace E2
