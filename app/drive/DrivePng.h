#pragma once

#include <cstdint>
#include <string>
#include <vector>

// A picture of the drive written as a PNG (8-bit RGB, rows top first), to a
// temporary name beside the file and renamed over it, so no reader meets
// half a file. False, with the reason, when it could not be written.
namespace drive {

struct DrivePicture
{
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint8_t> rgb; // width x height x 3, top row first
};

bool EncodePng(const DrivePicture& picture, std::vector<uint8_t>& out);
bool WritePng(const DrivePicture& picture, const std::string& path, std::string& error);

} // namespace drive
