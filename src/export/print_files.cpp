#include "export/print_files.hpp"

#include <fmt/format.h>
#include <qpdf/Pipeline.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>
#include <turbojpeg.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <stdexcept>
#include <system_error>

#include "export/band_jpeg.hpp"
#include "export/folder.hpp"
#include "lib/files.hpp"
#include "lib/image_encode.hpp"
#include "lib/names.hpp"
#include "lib/os_error.hpp"
#include "lib/try.hpp"

namespace kalemo::exporting {

namespace fs = std::filesystem;

namespace {

constexpr double pt_per_inch = 72;
// The header of a JPEG the export wrote lies within its first bytes; another file is read whole.
constexpr std::size_t header_probe_bytes = 64 * 1024;
constexpr std::size_t copy_chunk = 1 << 20;

std::uint16_t density_of(double dpi) {
    if (!std::isfinite(dpi) || dpi < 1) return 1;
    return static_cast<std::uint16_t>(std::min(std::round(dpi), 65535.0));
}

struct JpegHeader {
    int width = 0, height = 0, colorspace = TJCS_RGB;
};

std::expected<JpegHeader, std::string> parse_header(std::span<const unsigned char> bytes) {
    tjhandle tj = tjInitDecompress();
    if (!tj) return std::unexpected(std::string(tjGetErrorStr2(nullptr)));
    JpegHeader header;
    int subsampling = 0;
    const int status = tjDecompressHeader3(tj, bytes.data(), static_cast<unsigned long>(bytes.size()), &header.width,
                                           &header.height, &subsampling, &header.colorspace);
    std::string error = status != 0 ? tjGetErrorStr2(tj) : "";
    tjDestroy(tj);
    if (status != 0) return std::unexpected(error);
    return header;
}

std::expected<JpegHeader, std::string> read_header(const fs::path& path) {
    KALEMO_TRY(file, open_regular_file(path, read_limit::photo));
    std::vector<unsigned char> probe(std::min<std::uint64_t>(file.size, header_probe_bytes));
    const ssize_t got = ::pread(file.fd.get(), probe.data(), probe.size(), 0);
    if (got < 0) return std::unexpected(last_os_error_text());
    probe.resize(static_cast<std::size_t>(got));
    if (auto header = parse_header(probe); header || probe.size() == file.size) return header;
    KALEMO_TRY(whole, read_file_bytes(path, read_limit::photo));
    return parse_header(whole);
}

// Hands qpdf each image stream's bytes from its file while the PDF is written.
class JpegFiles : public QPDFObjectHandle::StreamDataProvider {
public:
    void add(QPDFObjGen stream, fs::path file) { files_.emplace(stream, std::move(file)); }

    void provideStreamData(QPDFObjGen const& stream, Pipeline* pipeline) override {
        const fs::path& path = files_.at(stream);
        auto file = open_regular_file(path, read_limit::photo);
        if (!file) throw std::runtime_error(path.filename().string() + ": " + file.error());
        std::vector<unsigned char> chunk(copy_chunk);
        for (;;) {
            const ssize_t got = ::read(file->fd.get(), chunk.data(), chunk.size());
            if (got < 0 && errno == EINTR) continue;
            if (got < 0) throw std::runtime_error(path.filename().string() + ": " + last_os_error_text());
            if (got == 0) break;
            pipeline->write(chunk.data(), static_cast<std::size_t>(got));
        }
        pipeline->finish();
    }

private:
    std::map<QPDFObjGen, fs::path> files_;
};

QPDFObjectHandle box(double llx, double lly, double urx, double ury) {
    return QPDFObjectHandle::newArray(QPDFObjectHandle::Rectangle(llx, lly, urx, ury));
}

QPDFObjectHandle image_dict(const JpegHeader& header) {
    auto dict = QPDFObjectHandle::newDictionary();
    dict.replaceKey("/Type", QPDFObjectHandle::newName("/XObject"));
    dict.replaceKey("/Subtype", QPDFObjectHandle::newName("/Image"));
    dict.replaceKey("/Width", QPDFObjectHandle::newInteger(header.width));
    dict.replaceKey("/Height", QPDFObjectHandle::newInteger(header.height));
    dict.replaceKey("/BitsPerComponent", QPDFObjectHandle::newInteger(8));
    const bool cmyk = header.colorspace == TJCS_CMYK || header.colorspace == TJCS_YCCK;
    const char* space = header.colorspace == TJCS_GRAY ? "/DeviceGray" : cmyk ? "/DeviceCMYK" : "/DeviceRGB";
    dict.replaceKey("/ColorSpace", QPDFObjectHandle::newName(space));
    // Adobe's CMYK JPEGs store the inks inverted.
    if (cmyk) dict.replaceKey("/Decode", QPDFObjectHandle::parse("[1 0 1 0 1 0 1 0]"));
    return dict;
}

void add_page(QPDF& pdf, const std::shared_ptr<JpegFiles>& files, const fs::path& jpeg, const JpegHeader& header,
              const PdfLayout& layout) {
    const double w = header.width / layout.dpi * pt_per_inch, h = header.height / layout.dpi * pt_per_inch;
    const double bleed = std::clamp(layout.bleed_px / layout.dpi * pt_per_inch, 0.0, std::min(w, h) / 2);

    QPDFObjectHandle image = pdf.newStream();
    image.replaceDict(image_dict(header));
    files->add(image.getObjGen(), jpeg);
    image.replaceStreamData(files, QPDFObjectHandle::newName("/DCTDecode"), QPDFObjectHandle::newNull());

    auto resources = QPDFObjectHandle::parse("<< /XObject << >> >>");
    resources.getKey("/XObject").replaceKey("/Im0", image);
    auto page = QPDFObjectHandle::parse("<< /Type /Page >>");
    page.replaceKey("/MediaBox", box(0, 0, w, h));
    page.replaceKey("/BleedBox", box(0, 0, w, h));
    page.replaceKey("/TrimBox", box(bleed, bleed, w - bleed, h - bleed));
    page.replaceKey("/Resources", resources);
    page.replaceKey("/Contents", pdf.newStream(fmt::format("q {} 0 0 {} 0 0 cm /Im0 Do Q", w, h)));
    QPDFPageDocumentHelper(pdf).addPage(QPDFPageObjectHelper(pdf.makeIndirectObject(page)), false);
}

// Writes the document into the open temporary file, reading each image file as its turn comes.
std::expected<void, std::string> write_document(QPDF& pdf, int fd) {
    const int own = ::dup(fd);
    if (own < 0) return std::unexpected(last_os_error_text());
    FILE* out = ::fdopen(own, "wb");
    if (!out) {
        std::string error = last_os_error_text();
        ::close(own);
        return std::unexpected(error);
    }
    try {
        QPDFWriter writer(pdf, "export", out, true);
        // The JPEG bytes go in as they are: no stream is decoded or compressed again.
        writer.setDecodeLevel(qpdf_dl_none);
        writer.setCompressStreams(false);
        writer.write();
    } catch (const std::exception& e) {
        return std::unexpected(std::string(e.what()));
    }
    return {};
}

}  // namespace

std::expected<std::string, std::string> write_spread_jpegs(const std::string& dir, const SpreadPixels& pixels,
                                                           std::span<const SpreadFile> files,
                                                           const JpegSettings& settings) {
    const std::uint64_t stride = std::uint64_t{pixels.width} * 4;
    std::uint64_t bytes = 0;
    bool whole_rows = pixels.width > 0;
    for (const auto& piece : pixels.rgba) {
        bytes += piece.size();
        whole_rows = whole_rows && !piece.empty() && piece.size() % stride == 0;
    }
    if (!whole_rows || bytes != stride * pixels.height)
        return std::unexpected(fmt::format("Ảnh trang không đúng kích thước {} × {}", pixels.width, pixels.height));
    KALEMO_TRY_VOID(create_folder(dir));
    for (const SpreadFile& file : files) {
        KALEMO_TRY_VOID(check_file_name(file.name));
        if (file.width == 0 || file.x > pixels.width || file.width > pixels.width - file.x)
            return std::unexpected(fmt::format("{}: vùng ảnh không hợp lệ", file.name));
        std::vector<PixelRows> pieces;
        for (const auto& piece : pixels.rgba)
            pieces.push_back({piece.subspan(std::uint64_t{file.x} * 4), file.width, piece.size() / stride,
                              PixelFormat::rgba, stride});
        auto jpeg = encode_jpeg_in_bands(pieces, settings.quality, density_of(settings.dpi));
        if (!jpeg) return std::unexpected(file.name + ": " + jpeg.error());
        // Print files are rebuilt from the album, so the write does not wait for the disk.
        auto written =
            atomic_write(fs::path(dir) / file.name, *jpeg, Replace::existing, ".tmp", Durability::rebuildable);
        if (!written) return std::unexpected(file.name + ": " + written.error());
    }
    return dir;
}

std::expected<std::string, std::string> write_print_pdf(const std::string& dir, const std::string& name,
                                                        std::span<const std::string> pages, const PdfLayout& layout) {
    KALEMO_TRY_VOID(check_file_name(name));
    if (!std::isfinite(layout.dpi) || layout.dpi <= 0)
        return std::unexpected(fmt::format("{}: dpi không hợp lệ", name));
    KALEMO_TRY_VOID(create_folder(dir));
    QPDF pdf;
    auto files = std::make_shared<JpegFiles>();
    try {
        pdf.emptyPDF();
        auto info =
            pdf.makeIndirectObject(QPDFObjectHandle::parse("<< /Producer (Kalemo Folio) /Creator (Kalemo Folio) >>"));
        pdf.getTrailer().replaceKey("/Info", info);
        for (const std::string& page : pages) {
            KALEMO_TRY_VOID(check_file_name(page));
            const fs::path jpeg = fs::path(dir) / page;
            auto header = read_header(jpeg);
            if (!header) return std::unexpected(page + ": " + header.error());
            add_page(pdf, files, jpeg, *header, layout);
        }
    } catch (const std::exception& e) {
        return std::unexpected(name + ": " + e.what());
    }
    auto written = atomic_write_with(
        fs::path(dir) / name, [&pdf](int fd) { return write_document(pdf, fd); }, Replace::existing, ".tmp",
        Durability::rebuildable);
    if (!written) return std::unexpected(name + ": " + written.error());
    return dir;
}

void remove_print_parts(const std::string& dir, std::span<const std::string> names) {
    for (const std::string& name : names) {
        if (!is_safe_component(name)) continue;
        std::error_code ec;
        fs::remove(fs::path(dir) / name, ec);
    }
}

}  // namespace kalemo::exporting
