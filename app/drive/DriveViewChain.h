#pragma once

#include <cstdint>
#include <functional>
#include <vector>

namespace E2 {
class ServerInterfaceMain;
}

namespace drive {

// Where a drive's view gets its post-processing chain: a source the program
// installs (the game's post-processing controller's chain, strung again on
// the server the frame is drawn on). Each frame, before its view is
// enabled, the renderer asks for a chain; the source returns its handle
// (0: none, the picture stays as drawn) and lists every server object it
// made, which the renderer releases once the frame is read back.
//
// Any thread; the source is called on the drawing thread of each frame.
class DriveViewChain
{
public:
    using Source = std::function<uint64_t(E2::ServerInterfaceMain& server, std::vector<uint64_t>& made)>;
    static void Install(Source source);
    // The installed source's chain for a frame; 0 without one.
    static uint64_t String(E2::ServerInterfaceMain& server, std::vector<uint64_t>& made);
    // Releases what a frame's chain made.
    static void Release(E2::ServerInterfaceMain& server, std::vector<uint64_t>& made);
};

} // namespace drive
