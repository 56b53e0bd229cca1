#include "ui/picture/jpeg_decoder.h"

#include <csetjmp>
#include <cstdio>  // jpeglib.h needs FILE
#include <new>
#include <vector>

#include <jpeglib.h>
#include <jerror.h>

#include "ui/picture/picture_limits.h"

namespace zipsetup {

namespace {

// Working memory libjpeg may take (a progressive picture keeps all its
// coefficients); beyond it decoding fails instead of allocating more.
constexpr long kJpegMemoryLimit = 128L * 1024 * 1024;

struct JpegErrorTrap {
    jpeg_error_mgr manager;
    std::jmp_buf jump;
    bool hitMarker;  // the scan data ended early at a marker
};

// Reads from memory. Running out of data is remembered and answered with an
// end-of-image marker, so libjpeg stops cleanly and the caller can refuse
// the picture instead of inventing grey rows for a forged height.
struct JpegSource {
    jpeg_source_mgr manager;
    bool truncated;
};

const JOCTET kEndOfImage[2] = {0xFF, JPEG_EOI};

void OnJpegError(j_common_ptr cinfo) {
    std::longjmp(reinterpret_cast<JpegErrorTrap*>(cinfo->err)->jump, 1);
}
// libjpeg only warns when scan data ends early at a marker and goes on with
// grey; that is noted so a forged height does not become a huge grey picture.
void OnJpegMessage(j_common_ptr cinfo, int level) {
    if (level < 0 && (cinfo->err->msg_code == JWRN_HIT_MARKER || cinfo->err->msg_code == JWRN_JPEG_EOF))
        reinterpret_cast<JpegErrorTrap*>(cinfo->err)->hitMarker = true;
}

// The rest of the error manager: messages are never shown, so none is
// formatted (libjpeg's standard manager would bring printf along).
void OutputNoMessage(j_common_ptr) {}
void FormatNoMessage(j_common_ptr, char* buffer) { buffer[0] = '\0'; }
void ResetErrors(j_common_ptr cinfo) {
    cinfo->err->num_warnings = 0;
    cinfo->err->msg_code = 0;
}

void InitSource(j_decompress_ptr) {}
void TermSource(j_decompress_ptr) {}

boolean FillInput(j_decompress_ptr cinfo) {
    auto* source = reinterpret_cast<JpegSource*>(cinfo->src);
    source->truncated = true;
    source->manager.next_input_byte = kEndOfImage;
    source->manager.bytes_in_buffer = sizeof kEndOfImage;
    return TRUE;
}

void SkipInput(j_decompress_ptr cinfo, long count) {
    jpeg_source_mgr* source = cinfo->src;
    if (count <= 0) return;
    while (static_cast<unsigned long>(count) > source->bytes_in_buffer) {
        count -= static_cast<long>(source->bytes_in_buffer);
        FillInput(cinfo);
    }
    source->next_input_byte += count;
    source->bytes_in_buffer -= static_cast<std::size_t>(count);
}

struct JpegSession {
    jpeg_decompress_struct cinfo;
    JpegErrorTrap error;
    JpegSource source;
};

bool HasDataRunOut(const JpegSession& s) { return s.source.truncated || s.error.hitMarker; }

std::uint32_t ConvertCmykToArgb(const JSAMPLE* p, bool inverted) {
    // Adobe writes CMYK inverted (255 = no ink); others write ink amounts.
    unsigned c = p[0], m = p[1], y = p[2], k = p[3];
    if (!inverted) {
        c = 255 - c;
        m = 255 - m;
        y = 255 - y;
        k = 255 - k;
    }
    return PackOpaqueRgb((c * k + 127) / 255, (m * k + 127) / 255, (y * k + 127) / 255);
}

void AppendRow(const JSAMPLE* row, int width, int components, bool invertedCmyk,
               std::vector<std::uint32_t>* pixels) {
    for (int x = 0; x < width; ++x) {
        const JSAMPLE* p = row + x * components;
        pixels->push_back(components == 4 ? ConvertCmykToArgb(p, invertedCmyk)
                                          : PackOpaqueRgb(p[0], p[1], p[2]));
    }
}

// Runs libjpeg under its longjmp error handling. Only plain pointers live in
// this frame, so a longjmp back to it skips no destructor; the vectors are
// owned by the caller.
bool ReadJpegImage(JpegSession* s, ByteSpan bytes, RgbaImage* image, std::vector<JSAMPLE>* row) {
    jpeg_decompress_struct* cinfo = &s->cinfo;
    s->error.manager = jpeg_error_mgr{};
    s->error.manager.error_exit = OnJpegError;
    s->error.manager.emit_message = OnJpegMessage;
    s->error.manager.output_message = OutputNoMessage;
    s->error.manager.format_message = FormatNoMessage;
    s->error.manager.reset_error_mgr = ResetErrors;
    cinfo->err = &s->error.manager;
    s->error.hitMarker = false;
    if (setjmp(s->error.jump)) return false;

    jpeg_create_decompress(cinfo);
    cinfo->mem->max_memory_to_use = kJpegMemoryLimit;
    s->source.manager.init_source = InitSource;
    s->source.manager.fill_input_buffer = FillInput;
    s->source.manager.skip_input_data = SkipInput;
    s->source.manager.resync_to_restart = jpeg_resync_to_restart;
    s->source.manager.term_source = TermSource;
    s->source.manager.next_input_byte = bytes.data;
    s->source.manager.bytes_in_buffer = bytes.size;
    s->source.truncated = false;
    cinfo->src = &s->source.manager;

    if (jpeg_read_header(cinfo, TRUE) != JPEG_HEADER_OK) return false;
    if (!IsPictureSizeAllowed(cinfo->image_width, cinfo->image_height)) return false;
    const bool cmyk = cinfo->jpeg_color_space == JCS_CMYK || cinfo->jpeg_color_space == JCS_YCCK;
    cinfo->out_color_space = cmyk ? JCS_CMYK : JCS_RGB;
    jpeg_start_decompress(cinfo);
    if (HasDataRunOut(*s)) return false;

    const int width = static_cast<int>(cinfo->output_width);
    const int components = cinfo->output_components;
    if (components != (cmyk ? 4 : 3)) return false;
    row->resize(static_cast<std::size_t>(width) * components);
    image->width = width;
    image->height = static_cast<int>(cinfo->output_height);
    while (cinfo->output_scanline < cinfo->output_height) {
        JSAMPROW rows[1] = {row->data()};
        if (jpeg_read_scanlines(cinfo, rows, 1) != 1) return false;
        // Rows made up after the data ran out are not part of the picture.
        if (HasDataRunOut(*s) && cinfo->output_scanline < cinfo->output_height) return false;
        AppendRow(row->data(), width, components, cinfo->saw_Adobe_marker, &image->pixels);
    }
    return true;
}

}  // namespace

bool DecodeJpeg(ByteSpan bytes, RgbaImage* out) {
    if (bytes.size < 2 || bytes[0] != 0xFF || bytes[1] != 0xD8) return false;
    JpegSession session{};
    RgbaImage image;
    std::vector<JSAMPLE> row;
    bool ok = false;
    try {
        ok = ReadJpegImage(&session, bytes, &image, &row);
    } catch (const std::bad_alloc&) {
        ok = false;
    }
    jpeg_destroy_decompress(&session.cinfo);
    if (ok) *out = std::move(image);
    return ok;
}

}  // namespace zipsetup
