#include "import/jpeg_warnings.hpp"

#include <csetjmp>
#include <algorithm>
#include <cstdio>
#include <vector>

#include <jpeglib.h>
#include <jerror.h>

namespace kalemo::import {

namespace {

struct Collector {
    jpeg_error_mgr manager;  // first, so the decoder's pointer is also ours
    std::jmp_buf fatal;
    std::vector<std::string>* messages;
};

std::string text_of(j_common_ptr cinfo) {
    char buffer[JMSG_LENGTH_MAX];
    (*cinfo->err->format_message)(cinfo, buffer);
    return buffer;
}

void on_message(j_common_ptr cinfo, int level) {
    if (level < 0) reinterpret_cast<Collector*>(cinfo->err)->messages->push_back(text_of(cinfo));
}

[[noreturn]] void on_error(j_common_ptr cinfo) {
    auto* collector = reinterpret_cast<Collector*>(cinfo->err);
    collector->messages->push_back(text_of(cinfo));
    std::longjmp(collector->fatal, 1);
}

// Hands the data over in small pieces. With the whole file in its buffer the
// decoder takes its fast Huffman path, which reads a bad code as zero without a
// word; fed piecemeal it decodes every code the careful way and warns.
struct PiecewiseSource {
    jpeg_source_mgr manager;  // first, as for the error manager
    const unsigned char* data;
    std::size_t size;
    std::size_t given;
};

constexpr std::size_t piece = 256;
const JOCTET fake_end[] = {0xff, JPEG_EOI};

void init_source(j_decompress_ptr) {}
void term_source(j_decompress_ptr) {}

boolean fill_input_buffer(j_decompress_ptr cinfo) {
    auto* src = reinterpret_cast<PiecewiseSource*>(cinfo->src);
    if (src->given >= src->size) {
        WARNMS(cinfo, JWRN_JPEG_EOF);
        src->manager.next_input_byte = fake_end;
        src->manager.bytes_in_buffer = sizeof fake_end;
        return TRUE;
    }
    const std::size_t n = std::min(piece, src->size - src->given);
    src->manager.next_input_byte = src->data + src->given;
    src->manager.bytes_in_buffer = n;
    src->given += n;
    return TRUE;
}

void skip_input_data(j_decompress_ptr cinfo, long count) {
    auto* src = reinterpret_cast<PiecewiseSource*>(cinfo->src);
    while (count > 0) {
        if (src->manager.bytes_in_buffer == 0) fill_input_buffer(cinfo);
        const std::size_t step = std::min<std::size_t>(static_cast<std::size_t>(count), src->manager.bytes_in_buffer);
        src->manager.next_input_byte += step;
        src->manager.bytes_in_buffer -= step;
        count -= static_cast<long>(step);
    }
}

// Kept free of objects with destructors: a fatal error jumps out of the decoder.
void decode_collecting(jpeg_decompress_struct& cinfo, JSAMPROW row, std::size_t row_size) {
    jpeg_read_header(&cinfo, TRUE);
    cinfo.scale_num = 1;
    cinfo.scale_denom = 8;
    cinfo.dct_method = JDCT_IFAST;
    cinfo.do_fancy_upsampling = FALSE;
    jpeg_calc_output_dimensions(&cinfo);
    if (static_cast<std::size_t>(cinfo.output_width) * cinfo.output_components > row_size) return;
    jpeg_start_decompress(&cinfo);
    while (cinfo.output_scanline < cinfo.output_height) jpeg_read_scanlines(&cinfo, &row, 1);
    jpeg_finish_decompress(&cinfo);
}

}  // namespace

std::vector<std::string> jpeg_warnings(std::span<const unsigned char> jpeg) {
    std::vector<std::string> messages;
    // A row at 1/8 scale of the widest JPEG (65535 pixels, 4 components).
    std::vector<JSAMPLE> row(8192 * 4 + 64);
    jpeg_decompress_struct cinfo{};
    Collector collector{};
    cinfo.err = jpeg_std_error(&collector.manager);
    collector.manager.emit_message = on_message;
    collector.manager.error_exit = on_error;
    collector.messages = &messages;
    jpeg_create_decompress(&cinfo);
    PiecewiseSource source{{}, jpeg.data(), jpeg.size(), 0};
    source.manager.init_source = init_source;
    source.manager.fill_input_buffer = fill_input_buffer;
    source.manager.skip_input_data = skip_input_data;
    source.manager.resync_to_restart = jpeg_resync_to_restart;
    source.manager.term_source = term_source;
    cinfo.src = &source.manager;
    if (setjmp(collector.fatal) == 0) decode_collecting(cinfo, row.data(), row.size());
    jpeg_destroy_decompress(&cinfo);
    return messages;
}

}  // namespace kalemo::import
