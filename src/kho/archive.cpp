#include "kho/archive.hpp"

#include <openssl/evp.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <limits>
#include <memory>
#include <optional>

#include "lib/files.hpp"
#include "lib/names.hpp"

namespace kalemo::kho {

namespace {

constexpr std::string_view truncated = "Gói hỏng (thiếu dữ liệu)";

std::uint64_t read_le(const unsigned char* p, int width) {
    std::uint64_t v = 0;
    for (int i = width - 1; i >= 0; --i) v = (v << 8) | p[i];
    return v;
}

// Takes the inflated bytes as they come and cuts them into entries at once, so each
// entry's data is written straight into its own buffer: the archive is never held a
// second time. A fault of the layout is kept and told only once the whole stream has
// inflated, as a damaged stream's own fault comes first.
class EntryCutter {
public:
    explicit EntryCutter(std::uint64_t limit) : limit_(limit) {}

    void feed(const unsigned char* bytes, std::size_t size) {
        while (size > 0 && !fault_) {
            const std::size_t used = step(bytes, size);
            bytes += used;
            size -= used;
            position_ += used;
        }
    }

    std::expected<std::vector<ArchiveEntry>, std::string> finish() {
        if (fault_) return std::unexpected(*fault_);
        if (part_ == Part::magic) return std::unexpected(std::string("Gói hỏng (sai định dạng)"));
        if (part_ != Part::name_length || have_ != 0) return std::unexpected(std::string(truncated));
        return std::move(entries_);
    }

private:
    enum class Part { magic, name_length, name, data_length, data };

    // Fills the small header buffer up to `width` bytes; true once it is full.
    bool fill(const unsigned char* bytes, std::size_t size, std::size_t width, std::size_t& used) {
        const std::size_t take = std::min(width - have_, size);
        std::memcpy(header_ + have_, bytes, take);
        have_ += take;
        used = take;
        return have_ == width;
    }

    std::size_t step(const unsigned char* bytes, std::size_t size) {
        std::size_t used = 0;
        switch (part_) {
            case Part::magic:
                if (fill(bytes, size, 4, used)) {
                    if (std::memcmp(header_, "KQB1", 4) != 0) fault_ = "Gói hỏng (sai định dạng)";
                    next(Part::name_length);
                }
                return used;
            case Part::name_length:
                if (fill(bytes, size, 4, used)) {
                    need_ = read_le(header_, 4);
                    name_.clear();
                    next(Part::name);
                    if (need_ == 0) name_done();
                }
                return used;
            case Part::name: {
                used = static_cast<std::size_t>(std::min<std::uint64_t>(need_ - name_.size(), size));
                name_.append(reinterpret_cast<const char*>(bytes), used);
                if (name_.size() == need_) name_done();
                return used;
            }
            case Part::data_length:
                if (fill(bytes, size, 8, used)) {
                    need_ = read_le(header_, 8);
                    const std::uint64_t after = position_ + used;
                    if (need_ > std::numeric_limits<std::uint64_t>::max() - after) {
                        fault_ = "Gói hỏng";
                        return used;
                    }
                    // Room for what the length claims, but never past what may still inflate.
                    data_ = std::make_shared<Bytes>();
                    data_->reserve(static_cast<std::size_t>(std::min(need_, limit_ > after ? limit_ - after : 0)));
                    next(Part::data);
                    if (need_ == 0) data_done();
                }
                return used;
            case Part::data: {
                used = static_cast<std::size_t>(std::min<std::uint64_t>(need_ - data_->size(), size));
                data_->insert(data_->end(), bytes, bytes + used);
                if (data_->size() == need_) data_done();
                return used;
            }
        }
        return size;
    }

    void next(Part part) {
        part_ = part;
        have_ = 0;
    }
    void name_done() {
        if (!is_valid_utf8(name_)) fault_ = "Gói hỏng (tên file)";
        next(Part::data_length);
    }
    void data_done() {
        entries_.push_back({std::move(name_), std::move(data_)});
        name_.clear();
        next(Part::name_length);
    }

    const std::uint64_t limit_;
    Part part_ = Part::magic;
    unsigned char header_[8]{};
    std::size_t have_ = 0;
    std::uint64_t position_ = 0;
    std::uint64_t need_ = 0;
    std::string name_;
    std::shared_ptr<Bytes> data_;
    std::vector<ArchiveEntry> entries_;
    std::optional<std::string> fault_;
};

std::expected<std::vector<ArchiveEntry>, std::string> inflate_entries(std::span<const unsigned char> input,
                                                                      std::uint64_t limit) {
    z_stream zs{};
    // 15 window bits plus 16: a gzip wrapper only.
    if (inflateInit2(&zs, 15 + 16) != Z_OK) return std::unexpected(std::string("Gói hỏng: inflateInit2"));
    struct End {
        z_stream* zs;
        ~End() { inflateEnd(zs); }
    } end{&zs};

    EntryCutter cutter(limit);
    std::uint64_t inflated = 0;
    unsigned char buffer[1 << 16];
    std::size_t offset = 0;
    for (;;) {
        // zlib counts input in 32-bit units; feed large inputs in slices.
        if (zs.avail_in == 0 && offset < input.size()) {
            std::size_t slice = std::min<std::size_t>(input.size() - offset, 1u << 30);
            zs.next_in = const_cast<unsigned char*>(input.data() + offset);
            zs.avail_in = static_cast<uInt>(slice);
            offset += slice;
        }
        zs.next_out = buffer;
        zs.avail_out = sizeof buffer;
        int rc = inflate(&zs, Z_NO_FLUSH);
        std::size_t produced = sizeof buffer - zs.avail_out;
        if (inflated + produced > limit) return std::unexpected(std::string("Gói hỏng: vượt giới hạn kích thước"));
        inflated += produced;
        cutter.feed(buffer, produced);
        if (rc == Z_STREAM_END) return cutter.finish();
        if (rc == Z_OK) continue;
        if (rc == Z_BUF_ERROR && zs.avail_in == 0 && offset >= input.size())
            return std::unexpected(std::string("Gói hỏng: unexpected end of stream"));
        if (rc == Z_BUF_ERROR) continue;
        std::string why = zs.msg ? zs.msg : (rc == Z_MEM_ERROR ? "out of memory" : "corrupt stream");
        return std::unexpected("Gói hỏng: " + why);
    }
}

// DEFLATE turns one input byte into at most 1032 output bytes; a gzip stream of n bytes
// therefore never inflates to more than this, whatever its header claims.
std::uint64_t most_inflated(std::size_t compressed) {
    constexpr std::uint64_t ratio = 1032;
    const std::uint64_t n = compressed;
    return n > (std::numeric_limits<std::uint64_t>::max() >> 11) ? std::numeric_limits<std::uint64_t>::max()
                                                                 : n * ratio + (64u << 10);
}

std::expected<std::vector<ArchiveEntry>, std::string> unpack_within_budget(std::span<const unsigned char> bytes,
                                                                           std::uint64_t limit, MemoryBudget& budget,
                                                                           MemoryBudget::Lease& lease) {
    // Room for the most this archive can inflate to is held before it starts, so archives
    // unpacked side by side never hold more than the budget between them.
    const std::uint64_t room = std::min(limit, most_inflated(bytes.size()));
    lease = budget.acquire(room);
    return inflate_entries(bytes, room);
}

}  // namespace

MemoryBudget& inflate_budget() {
    // One archive of the largest size at a time, or many small ones side by side.
    static MemoryBudget budget(archive_inflate_limit);
    return budget;
}

std::expected<std::vector<ArchiveEntry>, std::string> unpack_store_archive(std::span<const unsigned char> bytes,
                                                                           std::uint64_t limit, MemoryBudget& budget) {
    MemoryBudget::Lease lease;
    return unpack_within_budget(bytes, limit, budget, lease);
}

bool is_safe_entry_name(std::string_view name) {
    if (name.empty() || name.front() == '/' || name.front() == '\\') return false;
    if (name.find(':') != std::string_view::npos) return false;
    std::size_t start = 0;
    for (;;) {
        std::size_t stop = name.find_first_of("/\\", start);
        std::string_view part =
            name.substr(start, stop == std::string_view::npos ? std::string_view::npos : stop - start);
        // Each part is one safe data name: no NUL or control characters, valid UTF-8.
        if (!is_safe_component(part, NameSource::data)) return false;
        if (stop == std::string_view::npos) return true;
        start = stop + 1;
    }
}

std::optional<std::string> file_sha256_hex(const std::filesystem::path& path) {
    // Hashed as it is read: a pack file of any length costs one buffer.
    auto file = open_regular_file(path, std::numeric_limits<std::uint64_t>::max());
    if (!file) return std::nullopt;
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    if (!ctx || EVP_DigestInit_ex(ctx.get(), EVP_sha256(), nullptr) != 1) return std::nullopt;
    unsigned char buffer[1 << 16];
    for (;;) {
        const ssize_t n = ::read(file->fd.get(), buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return std::nullopt;
        if (n == 0) break;
        if (EVP_DigestUpdate(ctx.get(), buffer, static_cast<std::size_t>(n)) != 1) return std::nullopt;
    }
    std::array<unsigned char, 32> digest{};
    if (EVP_DigestFinal_ex(ctx.get(), digest.data(), nullptr) != 1) return std::nullopt;
    return hex(digest);
}

std::expected<SharedDecodedItem, std::string> decode_item_payload(const KItem& item,
                                                                  std::span<const unsigned char> payload,
                                                                  std::uint64_t limit, MemoryBudget& budget) {
    // The room stays held while the files are checked; the decoded item then goes to the
    // store's own bounded list of decoded items.
    MemoryBudget::Lease lease;
    auto entries = unpack_within_budget(payload, limit, budget, lease);
    if (!entries) return std::unexpected(std::string("KHO_BAD"));
    std::unordered_map<std::string_view, const KFile*> listed;
    for (const auto& f : item.files) listed[f.path] = &f;
    auto decoded = std::make_shared<DecodedItem>();
    for (auto& entry : *entries) {
        if (!is_safe_entry_name(entry.name)) return std::unexpected(std::string("KHO_BAD"));
        if (auto it = listed.find(entry.name); it != listed.end() && sha256_hex(*entry.data) != it->second->sha256)
            return std::unexpected(std::string("KHO_STALE"));
        (*decoded)[entry.name] = std::move(entry.data);
    }
    return decoded;
}

}  // namespace kalemo::kho
