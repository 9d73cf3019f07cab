#include "export/print_files.hpp"

#include <fmt/format.h>
#include <qpdf/Pipeline.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>
#include <turbojpeg.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <stdexcept>
#include <system_error>

#include "export/band_jpeg.hpp"
#include "export/folder.hpp"
#include "export/written_parts.hpp"
#include "lib/colour_profile.hpp"
#include "lib/files.hpp"
#include "lib/huge_pages.hpp"
#include "lib/image_encode.hpp"
#include "lib/names.hpp"
#include "lib/os_error.hpp"
#include "lib/own_thread.hpp"
#include "lib/try.hpp"

namespace kalemo::exporting {

namespace fs = std::filesystem;

namespace {

constexpr double pt_per_inch = 72;
// The header of a JPEG the export wrote lies within its first bytes; another file is read whole.
constexpr std::size_t header_probe_bytes = 64 * 1024;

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

// Most of a print PDF is its image streams, each a JPEG file's bytes as they are. qpdf gets for
// each a placeholder of the file's length opening with a token, and the output writes the
// file in the placeholder's place, copied by the kernel: the image bytes never pass through
// this process, which costs more than all the rest of the write.
constexpr std::array<unsigned char, 8> placeholder_mark{0, 'K', 'F', 'i', 'm', 'g', 0, 0xff};
constexpr std::size_t placeholder_token_bytes = placeholder_mark.size() + sizeof(std::uint64_t);

struct ImageStream {
    fs::path path;
    std::uint64_t size = 0;
    bool written = false;
};

// The placeholders handed out while one PDF is written, each named by its index.
using Placeholders = std::vector<ImageStream>;

// Hands qpdf each image stream's placeholder when the stream's turn comes.
class JpegFiles : public QPDFObjectHandle::StreamDataProvider {
public:
    explicit JpegFiles(Placeholders& placeholders) : placeholders_(placeholders) {}

    void add(QPDFObjGen stream, fs::path file) { files_.emplace(stream, std::move(file)); }

    void provideStreamData(QPDFObjGen const& stream, Pipeline* pipeline) override {
        const fs::path& path = files_.at(stream);
        auto file = open_regular_file(path, read_limit::photo);
        if (!file) throw std::runtime_error(path.filename().string() + ": " + file.error());
        if (file->size < placeholder_token_bytes) throw std::runtime_error(path.filename().string() + ": tệp quá ngắn");
        const std::uint64_t index = placeholders_.size();
        placeholders_.push_back({path, file->size});
        // One buffer on the writer's thread serves every placeholder of every PDF, with room for
        // files a little larger. Past the token its bytes are never written, so never made
        // resident: qpdf's copies read zero pages there.
        thread_local std::unique_ptr<unsigned char[]> placeholder;
        thread_local std::uint64_t placeholder_size = 0;
        if (placeholder_size < file->size) {
            placeholder.reset();
            placeholder_size = file->size + file->size / 4;
            placeholder = std::make_unique_for_overwrite<unsigned char[]>(placeholder_size);
        }
        std::copy(placeholder_mark.begin(), placeholder_mark.end(), placeholder.get());
        std::memcpy(placeholder.get() + placeholder_mark.size(), &index, sizeof index);
        pipeline->write(placeholder.get(), file->size);
        pipeline->finish();
    }

private:
    std::map<QPDFObjGen, fs::path> files_;
    Placeholders& placeholders_;
};

// qpdf's output into the temporary file, each placeholder replaced by its file's bytes.
class PdfOutput : public Pipeline {
public:
    PdfOutput(int fd, Placeholders& placeholders) : Pipeline("export", nullptr), fd_(fd), placeholders_(placeholders) {
        buffer_.reserve(buffer_bytes);
    }

    void write(unsigned char const* data, std::size_t len) override {
        if (ImageStream* image = placeholder_of(data, len)) {
            flush();
            write_image(*image);
            return;
        }
        // A placeholder in pieces or inside other bytes would put the token into the file.
        if (std::search(data, data + len, placeholder_mark.begin(), placeholder_mark.end()) != data + len)
            throw std::runtime_error("qpdf đã chia nhỏ một ảnh khi ghi PDF");
        if (buffer_.size() + len > buffer_bytes) flush();
        if (len >= buffer_bytes) {
            put(data, len);
        } else {
            buffer_.insert(buffer_.end(), data, data + len);
        }
    }

    void finish() override { flush(); }

private:
    static constexpr std::size_t buffer_bytes = 64 * 1024;

    ImageStream* placeholder_of(unsigned char const* data, std::size_t len) {
        if (len < placeholder_token_bytes || !std::equal(placeholder_mark.begin(), placeholder_mark.end(), data))
            return nullptr;
        std::uint64_t index = 0;
        std::memcpy(&index, data + placeholder_mark.size(), sizeof index);
        if (index >= placeholders_.size() || placeholders_[index].size != len || placeholders_[index].written)
            throw std::runtime_error("qpdf đã chia nhỏ một ảnh khi ghi PDF");
        return &placeholders_[index];
    }

    void write_image(ImageStream& image) {
        const std::string name = image.path.filename().string();
        auto file = open_regular_file(image.path, read_limit::photo);
        if (!file) throw std::runtime_error(name + ": " + file.error());
        if (file->size != image.size) throw std::runtime_error(name + ": tệp đã thay đổi trong khi ghi PDF");
        if (!copy_file_start(file->fd.get(), fd_, image.size))
            throw std::runtime_error(name + ": " + last_os_error_text());
        image.written = true;
    }

    void put(unsigned char const* data, std::size_t len) {
        if (!write_all(fd_, std::span(data, len))) throw std::runtime_error(last_os_error_text());
    }

    void flush() {
        put(buffer_.data(), buffer_.size());
        buffer_.clear();
    }

    int fd_;
    Placeholders& placeholders_;
    std::vector<unsigned char> buffer_;
};

QPDFObjectHandle box(double llx, double lly, double urx, double ury) {
    return QPDFObjectHandle::newArray(QPDFObjectHandle::Rectangle(llx, lly, urx, ury));
}

// The sRGB profile as a PDF colour space, [/ICCBased stream], shared by every page's image: the
// print files say what their colours are, as the JPEG files do.
QPDFObjectHandle srgb_colour_space(QPDF& pdf) {
    const std::span<const std::uint8_t> icc = srgb_profile();
    QPDFObjectHandle profile = pdf.newStream(std::string(icc.begin(), icc.end()));
    profile.getDict().replaceKey("/N", QPDFObjectHandle::newInteger(3));
    profile.getDict().replaceKey("/Alternate", QPDFObjectHandle::newName("/DeviceRGB"));
    auto space = QPDFObjectHandle::newArray();
    space.appendItem(QPDFObjectHandle::newName("/ICCBased"));
    space.appendItem(profile);
    return pdf.makeIndirectObject(space);
}

QPDFObjectHandle image_dict(const JpegHeader& header, const QPDFObjectHandle& srgb) {
    auto dict = QPDFObjectHandle::newDictionary();
    dict.replaceKey("/Type", QPDFObjectHandle::newName("/XObject"));
    dict.replaceKey("/Subtype", QPDFObjectHandle::newName("/Image"));
    dict.replaceKey("/Width", QPDFObjectHandle::newInteger(header.width));
    dict.replaceKey("/Height", QPDFObjectHandle::newInteger(header.height));
    dict.replaceKey("/BitsPerComponent", QPDFObjectHandle::newInteger(8));
    const bool cmyk = header.colorspace == TJCS_CMYK || header.colorspace == TJCS_YCCK;
    if (header.colorspace == TJCS_GRAY || cmyk)
        dict.replaceKey("/ColorSpace", QPDFObjectHandle::newName(cmyk ? "/DeviceCMYK" : "/DeviceGray"));
    else
        dict.replaceKey("/ColorSpace", srgb);
    // Adobe's CMYK JPEGs store the inks inverted.
    if (cmyk) dict.replaceKey("/Decode", QPDFObjectHandle::parse("[1 0 1 0 1 0 1 0]"));
    return dict;
}

void add_page(QPDF& pdf, const std::shared_ptr<JpegFiles>& files, const fs::path& jpeg, const JpegHeader& header,
              const PdfLayout& layout, const QPDFObjectHandle& srgb) {
    const double w = header.width / layout.dpi * pt_per_inch, h = header.height / layout.dpi * pt_per_inch;
    const double bleed = std::clamp(layout.bleed_px / layout.dpi * pt_per_inch, 0.0, std::min(w, h) / 2);

    QPDFObjectHandle image = pdf.newStream();
    image.replaceDict(image_dict(header, srgb));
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

// Every PDF is written on one thread, whose allocator keeps the large blocks qpdf copies each
// placeholder into (LargeBlocksOnHugePages): fresh memory for each, faulted in and zeroed, would
// cost more than the rest of the write, and a keep on each pool thread would hold memory apiece.
SerialThread& pdf_writer() {
    static auto* thread = new SerialThread;
    return *thread;
}

// Writes the document into the open temporary file, each image file copied in as its turn comes.
std::expected<void, std::string> write_document(QPDF& pdf, Placeholders& placeholders, int fd) {
    placeholders.clear();
    try {
        pdf_writer().run([&] {
            const LargeBlocksOnHugePages stream_buffers;
            PdfOutput out(fd, placeholders);
            QPDFWriter writer(pdf);
            writer.setOutputPipeline(&out);
            // The JPEG bytes go in as they are: no stream is decoded or compressed again.
            writer.setDecodeLevel(qpdf_dl_none);
            writer.setCompressStreams(false);
            writer.write();
        });
        for (const ImageStream& image : placeholders)
            if (!image.written)
                throw std::runtime_error(image.path.filename().string() + ": ảnh chưa được ghi vào PDF");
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
        const auto header_end = jfif_header_end(*jpeg);
        if (!header_end) return std::unexpected(file.name + ": JPEG không có đầu JFIF");
        // Print files say their colours are sRGB: the tags go in behind the JFIF header as the
        // file is written. Print files are rebuilt from the album, so the write does not wait
        // for the disk.
        const std::span<const std::uint8_t> coded(*jpeg);
        auto written = atomic_write_with(
            fs::path(dir) / file.name,
            [&](int fd) -> std::expected<void, std::string> {
                for (const auto part : {coded.first(*header_end), srgb_tag_segments(), coded.subspan(*header_end)})
                    if (!write_all(fd, part)) return std::unexpected(last_os_error_text());
                return {};
            },
            Replace::existing, ".tmp", Durability::rebuildable);
        if (!written) return std::unexpected(file.name + ": " + written.error());
        remember_written_part(fs::path(dir) / file.name);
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
    Placeholders placeholders;
    auto files = std::make_shared<JpegFiles>(placeholders);
    try {
        pdf.emptyPDF();
        auto info =
            pdf.makeIndirectObject(QPDFObjectHandle::parse("<< /Producer (Kalemo Folio) /Creator (Kalemo Folio) >>"));
        pdf.getTrailer().replaceKey("/Info", info);
        const QPDFObjectHandle srgb = srgb_colour_space(pdf);
        for (const std::string& page : pages) {
            KALEMO_TRY_VOID(check_file_name(page));
            const fs::path jpeg = fs::path(dir) / page;
            auto header = read_header(jpeg);
            if (!header) return std::unexpected(page + ": " + header.error());
            add_page(pdf, files, jpeg, *header, layout, srgb);
        }
    } catch (const std::exception& e) {
        return std::unexpected(name + ": " + e.what());
    }
    auto written = atomic_write_with(
        fs::path(dir) / name, [&](int fd) { return write_document(pdf, placeholders, fd); }, Replace::existing, ".tmp",
        Durability::rebuildable);
    if (!written) return std::unexpected(name + ": " + written.error());
    return dir;
}

void remove_print_parts(const std::string& dir, std::span<const std::string> names) {
    for (const std::string& name : names) remove_written_part(dir, name);
}

}  // namespace kalemo::exporting
