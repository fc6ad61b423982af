// JPEG coding of the image files, through the IJG interface of libjpeg.

#include "image/ZelImageFile.h"

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <new>

#include <jpeglib.h>
#include <jerror.h>

#include "io/ZelIOSlave.h"
#include "log/ZelLogChannel.h"
#include "io/ZelMemoryBuffer.h"

namespace Zel {

namespace {

// The library reports fatal errors by calling error_exit, which must not
// return: it jumps back into the reader or writer, which cleans up and fails.
struct JpegError
{
    // Must stay the first member: the library passes on only the jpeg_error_mgr pointer, and the
    // handlers cast it to JpegError to reach jump.
    jpeg_error_mgr manager;
    std::jmp_buf jump;
};

// The reader's handler, which fails without a message; the writer's handler below outputs the
// library's message first.
[[noreturn]] void JumpBack(j_common_ptr info)
{
    std::longjmp(reinterpret_cast<JpegError*>(info->err)->jump, 1);
}

[[noreturn]] void ReportAndJumpBack(j_common_ptr info)
{
    (*info->err->output_message)(info);
    std::longjmp(reinterpret_cast<JpegError*>(info->err)->jump, 1);
}

// Replaces the library's handler for warnings and traces, so decoding carries on past recoverable
// damage without output.
void IgnoreMessage(j_common_ptr, int) {}

// The whole file is handed over in one piece; asking for more is an error.
void SourceInit(j_decompress_ptr) {}
// A JPEG cut short therefore fails as a whole, where the other readers keep the rows they got.
boolean SourceFill(j_decompress_ptr info)
{
    info->err->msg_code = JERR_INPUT_EOF;
    (*info->err->error_exit)(reinterpret_cast<j_common_ptr>(info));
    return FALSE;
}
void SourceSkip(j_decompress_ptr info, long count)
{
    // The sign test comes first because a negative count would turn into a huge size_t in the
    // comparison below.
    if (count <= 0)
        return;
    jpeg_source_mgr* source = info->src;
    if (size_t(count) > source->bytes_in_buffer) {
        info->err->msg_code = JERR_INPUT_EOF;
        (*info->err->error_exit)(reinterpret_cast<j_common_ptr>(info));
    }
    source->next_input_byte += count;
    source->bytes_in_buffer -= size_t(count);
}
void SourceTerm(j_decompress_ptr) {}

struct SlaveDestination
{
    // Must stay first, so that info->dest can be cast back to the whole struct.
    jpeg_destination_mgr manager;
    IOSlave* sink;
    // Set when the sink took fewer bytes than given; nothing more is written.
    bool failed;
    JOCTET buffer[4096];
};

void WriteOut(SlaveDestination* d, size_t used)
{
    // A short write is only noted here; the compressor runs on to its end and WriteJPEG then
    // reports the failure.
    if (!d->failed && d->sink->Write(d->buffer, uint32_t(used)) != used)
        d->failed = true;
}

void DestinationInit(j_compress_ptr info)
{
    auto* d = reinterpret_cast<SlaveDestination*>(info->dest);
    d->manager.next_output_byte = d->buffer;
    d->manager.free_in_buffer = sizeof d->buffer;
}
boolean DestinationEmpty(j_compress_ptr info)
{
    auto* d = reinterpret_cast<SlaveDestination*>(info->dest);
    // The library calls this when the buffer is full and expects all 4096 bytes to go out,
    // whatever free_in_buffer says. Returning TRUE lets compression go on.
    WriteOut(d, sizeof d->buffer);
    d->manager.next_output_byte = d->buffer;
    d->manager.free_in_buffer = sizeof d->buffer;
    return TRUE;
}
void DestinationTerm(j_compress_ptr info)
{
    auto* d = reinterpret_cast<SlaveDestination*>(info->dest);
    // Whatever remains at the end is written as a shorter piece: with 96 bytes free, 4000 go out.
    const size_t used = sizeof d->buffer - d->manager.free_in_buffer;
    if (used)
        WriteOut(d, used);
}

} // namespace

bool ImageFile::ReadJPEG(Bitmap& bitmap, MemoryBuffer& buffer)
{
    if (!buffer.Base() || buffer.Size() == 0)
        return false;
    jpeg_decompress_struct info;
    JpegError error;
    // The handlers must be in place before jpeg_create_decompress, which can itself report an
    // error. jpeg_std_error fills in defaults, so the overrides follow it.
    info.err = jpeg_std_error(&error.manager);
    error.manager.error_exit = JumpBack;
    error.manager.emit_message = IgnoreMessage;
    jpeg_source_mgr source;
    source.init_source = SourceInit;
    source.fill_input_buffer = SourceFill;
    source.skip_input_data = SourceSkip;
    source.resync_to_restart = jpeg_resync_to_restart;
    source.term_source = SourceTerm;
    // Decoding covers the whole buffer; its cursor is neither used nor moved.
    source.next_input_byte = buffer.Base();
    source.bytes_in_buffer = buffer.Size();

    // Nothing with a destructor lives in this frame past the jump point.
    if (setjmp(error.jump)) {
        jpeg_destroy_decompress(&info);
        bitmap.Reset();
        return false;
    }
    jpeg_create_decompress(&info);
    info.src = &source;
    // Files without exactly three components, such as greyscale, are refused without a log line.
    // The size is checked before the bitmap is created.
    if (jpeg_read_header(&info, TRUE) != JPEG_HEADER_OK || info.num_components != 3 ||
        !(info.image_width >= 1 && info.image_width <= uint32_t(Bitmap::MaxSide) && info.image_height >= 1 &&
          info.image_height <= uint32_t(Bitmap::MaxSide))) {
        if (info.num_components == 3)
            LogWarning("Zel::Bitmap::ReadJPEG> image size %u x %u refused", unsigned(info.image_width),
                       unsigned(info.image_height));
        jpeg_destroy_decompress(&info);
        return false;
    }
    // Decoded straight into the rows as blue, green, red, 255.
    info.out_color_space = JCS_EXT_BGRA;
    // Fixes the output size and component count used below, so the colour space must be chosen
    // between jpeg_read_header, which sets a default, and this call.
    jpeg_start_decompress(&info);
    if (info.output_components != 4 ||
        !bitmap.Create(Size{int32_t(info.output_width), int32_t(info.output_height)}, 0, Bitmap::XRGB32, nullptr, 0) ||
        !bitmap.Pixels()) {
        jpeg_destroy_decompress(&info);
        bitmap.Reset();
        return false;
    }
    while (info.output_scanline < info.output_height) {
        JSAMPROW row = bitmap.Row(int32_t(info.output_scanline));
        // With no row delivered output_scanline would not move and the loop would not end, so this
        // counts as failure.
        if (jpeg_read_scanlines(&info, &row, 1) == 0) {
            jpeg_destroy_decompress(&info);
            bitmap.Reset();
            return false;
        }
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return true;
}

bool ImageFile::WriteJPEG(const Bitmap& bitmap, IOSlave& sink)
{
    const Bitmap::Format format = bitmap.GetFormat();
    // The pixel size is checked along with the format, since the library steps through a row by
    // input_components.
    const bool rgb24 = format == Bitmap::RGB24 && bitmap.BytesPerPixel() == 3;
    const bool rgb32 = (format == Bitmap::ARGB32 || format == Bitmap::XRGB32) && bitmap.BytesPerPixel() == 4;
    if (!(rgb24 || rgb32) || !bitmap.Pixels() || bitmap.Width() <= 0 || bitmap.Height() <= 0)
        return false;
    // Read after the jump point, so kept out of registers.
    volatile const int components = rgb24 ? 3 : 4;
    jpeg_compress_struct info;
    JpegError error;
    info.err = jpeg_std_error(&error.manager);
    error.manager.error_exit = ReportAndJumpBack;
    SlaveDestination destination;
    destination.manager.init_destination = DestinationInit;
    destination.manager.empty_output_buffer = DestinationEmpty;
    destination.manager.term_destination = DestinationTerm;
    destination.sink = &sink;
    destination.failed = false;

    if (setjmp(error.jump)) {
        jpeg_destroy_compress(&info);
        return false;
    }
    jpeg_create_compress(&info);
    info.dest = &destination.manager;
    info.image_width = JDIMENSION(bitmap.Width());
    info.image_height = JDIMENSION(bitmap.Height());
    // The library reads the rows as stored: blue, green, red (and a fourth byte it skips).
    info.input_components = components;
    info.in_color_space = components == 3 ? JCS_EXT_BGR : JCS_EXT_BGRX;
    // Picks its settings from in_color_space, which must be set already, and resets the quality,
    // so jpeg_set_quality comes after.
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, 100, TRUE);
    jpeg_start_compress(&info, TRUE);
    while (info.next_scanline < info.image_height) {
        // The library's row type is not const, but compression only reads the samples.
        JSAMPROW row = const_cast<JSAMPROW>(bitmap.Row(int32_t(info.next_scanline)));
        jpeg_write_scanlines(&info, &row, 1);
    }
    // Flushes the rest through DestinationTerm, so failed is final only after this call.
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    if (destination.failed) {
        LogWarning("Zel::Bitmap::WriteJPEG> the sink did not take the whole image");
        return false;
    }
    return true;
}

} // namespace Zel
