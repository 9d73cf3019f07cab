/*
 * Turns a layered document into a template folder: a background JPEG, text plates, a PNG per
 * visible text and per separate element, a thumbnail, and a JSON that places them as fractions of
 * the canvas. The entry function validates the id, parses the document, sorts its groups into role
 * items and finds the lowest photo position, which splits items into those below and above the
 * photos. One build then walks the draw positions from the bottom up: layers are decoded in
 * parallel batches but drawn strictly in order, and an item is completed at its last position.
 * Encoding runs in background tasks whose results may be read only after the wait. Files are
 * staged first, renamed together with the JSON last, and only then are leftovers of an earlier
 * build deleted.
 */
#include "psd/template_builder.hpp"

#include <fmt/format.h>
#include <tbb/parallel_for.h>
#include <tbb/task_group.h>

#include <algorithm>
#include <cmath>
#include <ctime>
#include <filesystem>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <system_error>
#include <utility>

#include "lib/files.hpp"
#include "lib/image_encode.hpp"
#include "lib/json_writer.hpp"
#include "lib/names.hpp"
#include "lib/os_error.hpp"
#include "lib/staged_writes.hpp"
#include "lib/try.hpp"
#include "psd/extract.hpp"
#include "psd/group_roles.hpp"
#include "psd/layer_tree.hpp"
#include "psd/doc_file.hpp"
#include "psd/pixels.hpp"
#include "psd/plan_compositor.hpp"
#include "psd/render.hpp"

namespace kalemo::psd {

namespace fs = std::filesystem;

// Keeps five decimals: 1/3 becomes 33333.33, rounds to 33333 and gives 0.33333. On a canvas 4000
// pixels wide one pixel is 0.00025, so neighbouring pixel positions stay distinct.
double round5(double value) { return std::round(value * 100000.0) / 100000.0; }

// `cw` and `ch` are the unrounded scaled sizes, while boxes are cut to the canvas rounded up. A
// box over the full width can thus come out slightly above 1: 1000 / 999.5 gives 1.0005.
Json rect_json(double cw, double ch, std::int32_t x, std::int32_t y, std::uint64_t w, std::uint64_t h) {
    Json rect = Json::object();
    rect["x"] = round5(double(x) / cw);
    rect["y"] = round5(double(y) / ch);
    rect["w"] = round5(double(w) / cw);
    rect["h"] = round5(double(h) / ch);
    // The ratio comes from pixels, not from the two fractions: a 100 x 100 box on a 1000 x 500
    // canvas has w 0.1 and h 0.2 but a ratio of 1. A zero height counts as 1 to avoid dividing by
    // zero.
    rect["ratioWH"] = round5(double(w) / double(std::max<std::uint64_t>(h, 1)));
    return rect;
}

// Box average for shrinking. Colours are weighted by alpha, so the hidden colour of transparent
// pixels does not bleed into the edges. An image already at the target size is returned as a copy.
RgbaImage scaled_by_area(const RgbaImage& image, std::uint64_t tw, std::uint64_t th) {
    if (tw == image.w && th == image.h) return image;
    RgbaImage out = RgbaImage::transparent(tw, th);
    if (image.w == 0 || image.h == 0) return out;
    const std::vector<std::uint64_t> xs = bin_index_map(image.w, tw, 0, image.w);
    const std::vector<std::uint64_t> ys = bin_index_map(image.h, th, 0, image.h);
    // Per target pixel of the current row: colour × alpha sums, alpha sum, pixel count.
    std::vector<std::uint64_t> sums(static_cast<std::size_t>(tw * 5));
    auto flush = [&](std::uint64_t ty) {
        for (std::uint64_t tx = 0; tx < tw; ++tx) {
            std::uint64_t* s = sums.data() + tx * 5;
            std::uint8_t* p = out.rgba.data() + (ty * tw + tx) * 4;
            // One opaque pixel of 255 and one fully transparent pixel give s[0] = 65025, s[3] =
            // 255 and s[4] = 2: the colour stays 255 and the alpha becomes (255 + 1) / 2 = 128.
            // With an alpha sum of zero there is no colour to divide out, and the pixel stays
            // transparent.
            if (s[4] > 0 && s[3] > 0) {
                for (int k = 0; k < 3; ++k) p[k] = std::uint8_t((s[k] + s[3] / 2) / s[3]);
                p[3] = std::uint8_t((s[3] + s[4] / 2) / s[4]);
            }
            // The sums are shared by all target rows, so each must start again from zero.
            std::fill_n(s, 5, 0);
        }
    };
    for (std::uint64_t y = 0; y < image.h; ++y) {
        const std::uint8_t* row = image.rgba.data() + y * image.w * 4;
        for (std::uint64_t x = 0; x < image.w; ++x) {
            const std::uint8_t* p = row + x * 4;
            std::uint64_t* s = sums.data() + xs[x] * 5;
            for (int k = 0; k < 3; ++k) s[k] += std::uint64_t(p[k]) * p[3];
            s[3] += p[3];
            s[4] += 1;
        }
        // A target row is complete when the next source row falls into another bin, which relies
        // on the bins rising with y. The last source row is tested first: it forces the final
        // flush and keeps ys[y + 1] inside the map.
        if (y + 1 == image.h || ys[y + 1] != ys[y]) flush(ys[y]);
    }
    return out;
}

// JPEG has no alpha channel, so the picture is blended onto white before encoding.
std::expected<std::vector<std::uint8_t>, std::string> jpeg_over_white(const RgbaImage& image) {
    std::vector<std::uint8_t> rgb(static_cast<std::size_t>(image.w * image.h * 3));
    for (std::size_t i = 0, o = 0; i + 3 < image.rgba.size() && o + 2 < rgb.size(); i += 4, o += 3) {
        const unsigned a = image.rgba[i + 3];
        // Alpha 0 gives 255 and alpha 255 gives the colour unchanged; black at alpha 128 gives 127
        // * 255 / 255 = 127.
        for (int k = 0; k < 3; ++k) rgb[o + k] = std::uint8_t(((255 - a) * 255 + image.rgba[i + k] * a) / 255);
    }
    return encode_jpeg({rgb, image.w, image.h, PixelFormat::rgb}, 90);
}

namespace {

// Files staged under names unique to this build ("<name>.tmp.<pid>.<n>", so two builds of
// one id never share one) and put into place only when all of them are written.
class StagedFiles {
public:
    explicit StagedFiles(fs::path dir) : m_dir(std::move(dir)) {}

    // `failure` is the message the OS text is put into.
    std::expected<void, std::string> add(const std::string& name, std::span<const std::uint8_t> bytes,
                                         const char* failure) {
        // The format string arrives at run time, so it is not checked when compiling: it must hold
        // no more than one `{}`. Encoding tasks call this in parallel and no lock is taken here,
        // so stage() has to accept concurrent calls.
        if (auto written = m_writes.stage(m_dir / name, bytes); !written)
            return std::unexpected(fmt::format(fmt::runtime(failure), written.error()));
        return {};
    }

    // Renames in the order added: the file added last (the JSON) appears last.
    std::expected<void, std::string> commit() {
        // Images are staged by parallel tasks and so in no fixed order. The JSON still comes last
        // because run() adds it after waiting for them.
        if (auto placed = m_writes.commit(); !placed)
            return std::unexpected(fmt::format("Ghi layout lỗi: {}", placed.error()));
        return {};
    }

private:
    fs::path m_dir;
    StagedWrites m_writes{".tmp"};
};

struct Box {
    // Stays false until a member layer touches the canvas. The edges are half-open: x1 and y1 lie
    // one past the last pixel.
    bool present = false;
    std::int32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};

// An item's own picture while its members are drawn: at (x0, y0) on the canvas,
// with the groups inside the item drawn on their own.
struct ItemCanvas {
    ItemCanvas(const PsdDoc& doc, const DrawPlan& plan, double scale, std::uint64_t w, std::uint64_t h, std::int32_t x,
               std::int32_t y, std::size_t first, std::size_t last)
        : image(RgbaImage::transparent(w, h)), x0(x), y0(y), compositor(doc, plan, scale, image, x, y, first, last) {}
    // Must stay declared before `compositor`, which receives it during construction, as members
    // are initialised in declaration order.
    RgbaImage image;
    std::int32_t x0, y0;
    PlanCompositor compositor;  // draws into `image`
};

std::string local_minute_now() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    // Fills the caller's own struct, whereas localtime would share a static one between threads.
    localtime_r(&now, &local);
    char text[32];
    const std::size_t n = std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M", &local);
    return std::string(text, n);
}

// The number in "<prefix><digits><suffix>" as the builder writes it (no
// leading zeros), or none.
std::optional<std::uint64_t> numbered(std::string_view name, std::string_view prefix, std::string_view suffix) {
    // The length test refuses an empty number and keeps prefix and suffix from overlapping:
    // "a.t.png" with "a.t" and ".png" has 7 characters, 3 + 4, so no digits are left.
    if (!name.starts_with(prefix) || !name.ends_with(suffix) || name.size() <= prefix.size() + suffix.size())
        return std::nullopt;
    const std::string_view digits = name.substr(prefix.size(), name.size() - prefix.size() - suffix.size());
    // Eighteen digits stay below 10^18 and cannot overflow 64 bits. "0" is accepted but "07" is
    // not, since it would name a different file from 7.
    if (digits.size() > 18 || (digits.size() > 1 && digits[0] == '0')) return std::nullopt;
    std::uint64_t value = 0;
    for (char c : digits) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + std::uint64_t(c - '0');
    }
    return value;
}

// One build: the state of the bottom-up pass over the draw list.
class TemplateBuild {
public:
    // Initialisation follows the order of the fields, and later ones use earlier ones: the scale
    // gives the sizes, the sizes give the images, and the compositors take the plan and the
    // images. The background starts opaque white, the two plates transparent.
    TemplateBuild(const PsdDoc& doc, DrawPlan plan, std::vector<RoleItem> items, std::uint64_t photo_floor,
                  std::string source, const fs::path& out_dir, const std::string& id)
        : m_doc(doc),
          m_plan(std::move(plan)),
          m_items(std::move(items)),
          m_photo_floor(photo_floor),
          m_scale(working_scale(doc.width, doc.height)),
          m_cw(doc.width * m_scale),
          m_ch(doc.height * m_scale),
          m_W(std::max<std::uint64_t>(1, std::uint64_t(std::ceil(m_cw)))),
          m_H(std::max<std::uint64_t>(1, std::uint64_t(std::ceil(m_ch)))),
          m_source(std::move(source)),
          m_id(id),
          m_out_dir(out_dir),
          m_files(out_dir),
          m_background{m_W, m_H, std::vector<std::uint8_t>(static_cast<std::size_t>(m_W * m_H * 4), 255)},
          m_front(RgbaImage::transparent(m_W, m_H)),
          m_back(RgbaImage::transparent(m_W, m_H)),
          m_background_drawing(doc, m_plan, m_scale, m_background),
          m_front_drawing(doc, m_plan, m_scale, m_front),
          m_back_drawing(doc, m_plan, m_scale, m_back),
          m_decoder{&doc, m_scale, std::nullopt} {}

    // Returns the number of photo slots. No file gets its final name before every image and the
    // JSON are staged, so a failure up to that point leaves an earlier build's files as they were.
    std::expected<std::uint64_t, std::string> run() {
        auto drawn = draw_and_queue_images();
        // On every path: the queued encodings hold references into this build.
        m_encodes.wait();
        KALEMO_TRY_VOID(drawn);
        // Tasks write these results, so they may be read only after the wait. The first failure in
        // queue order is the one reported.
        for (const auto& image : m_images) KALEMO_TRY_VOID(image);
        const std::string json = write_pretty_json(template_json());
        KALEMO_TRY_VOID(m_files.add(m_id + ".json",
                                    std::span(reinterpret_cast<const std::uint8_t*>(json.data()), json.size()),
                                    "Ghi layout lỗi: {}"));
        KALEMO_TRY_VOID(m_files.commit());
        // Runs after the commit, so that a failed commit does not also cost the earlier build its
        // files.
        remove_stale_files();
        return m_slots.size();
    }

private:
    std::expected<void, std::string> draw_and_queue_images() {
        place_items();
        for (std::size_t first = 0; first < m_plan.entries.size();) {
            const std::size_t last = batch_end(first);
            std::vector<Decoded> batch = decode_batch(first, last);
            // The pixels are moved out of the batch, so they can be freed once the layer is drawn
            // instead of staying until the batch ends.
            for (std::size_t i = first; i < last; ++i) KALEMO_TRY_VOID(draw_position(i, std::move(batch[i - first])));
            first = last;
        }
        // The compositors must finish before their images are moved into the encoding tasks below.
        m_background_drawing.finish();
        m_front_drawing.finish();
        m_back_drawing.finish();
        add_jpeg(m_id + ".bg.jpg", std::move(m_background));
        if (m_front_used) add_plate(std::move(m_front), "text-fg");
        if (m_back_used) add_plate(std::move(m_back), "text-bg");
        // Rendered from the document itself rather than from the pieces above, so the thumbnail
        // also shows what the photo frames hold.
        KALEMO_TRY(thumb, render_psd(m_doc, TEMPLATE_THUMB_SIDE));
        add_jpeg(m_id + ".thumb.jpg", std::move(thumb));
        return {};
    }

    // `key` is the item's first draw position and decides for the whole item: with a floor of 5,
    // an item over positions 3 to 7 counts as below. The lowest photo itself does not.
    bool below_photos(const RoleItem& item) const { return item.key < m_photo_floor; }

    // Turns the items' member lists into an owner per position, and records where each item ends
    // and what area it covers. An item without members keeps 0 in m_last but owns no position, so
    // it is not completed.
    void place_items() {
        m_owner.assign(m_plan.entries.size(), std::nullopt);
        m_last.assign(m_items.size(), 0);
        m_boxes.assign(m_items.size(), {});
        for (std::size_t k = 0; k < m_items.size(); ++k) {
            for (const std::uint64_t p : m_items[k].members) {
                if (p >= m_plan.entries.size()) continue;
                m_owner[p] = k;
                m_last[k] = std::max(m_last[k], p);
                add_to_box(m_boxes[k], m_doc.layers[m_plan.entries[p].layer_index]);
            }
        }
    }

    // The layer's rectangle on the canvas, by the decoder's own rounding.
    void add_to_box(Box& box, const PsdLayer& layer) const {
        // Rounds outwards: edges 10 and 13 at scale 0.5 give floor(5) = 5 and ceil(6.5) = 7, so
        // pixels 5 and 6. An empty layer still counts as one pixel. The sums are 64-bit because
        // saturated 32-bit edges could overflow when combined.
        const std::int64_t x0 = saturate_i32(std::floor(layer.left * m_scale));
        const std::int64_t y0 = saturate_i32(std::floor(layer.top * m_scale));
        const std::int64_t w = std::max<std::int64_t>(saturate_i32(std::ceil(layer.right * m_scale)) - x0, 1);
        const std::int64_t h = std::max<std::int64_t>(saturate_i32(std::ceil(layer.bottom * m_scale)) - y0, 1);
        const std::int64_t left = std::max<std::int64_t>(x0, 0), right = std::min<std::int64_t>(m_W, x0 + w);
        const std::int64_t top = std::max<std::int64_t>(y0, 0), bottom = std::min<std::int64_t>(m_H, y0 + h);
        // A layer wholly off the canvas adds nothing. If that holds for all members, the box stays
        // absent and the item yields neither slot nor picture.
        if (left >= right || top >= bottom) return;
        if (!box.present) {
            box = {true, std::int32_t(left), std::int32_t(top), std::int32_t(right), std::int32_t(bottom)};
            return;
        }
        box.x0 = std::min(box.x0, std::int32_t(left));
        box.y0 = std::min(box.y0, std::int32_t(top));
        box.x1 = std::max(box.x1, std::int32_t(right));
        box.y1 = std::max(box.y1, std::int32_t(bottom));
    }

    using Decoded = std::optional<std::expected<std::optional<LayerPixels>, std::string>>;

    // Looks just one position ahead: for a base with two clipped layers above it, this is true for
    // the base and the first clipped layer, and false for the second.
    bool keeps_clip_base(std::size_t i) const {
        return i + 1 < m_plan.entries.size() && m_doc.layers[m_plan.entries[i + 1].layer_index].clipped;
    }

    // A position without an item is not decoded and takes no part in clipping.
    // A photo frame's pixels are never shown; they matter only as the shape a
    // clipped layer above is drawn through.
    bool needs_pixels(std::size_t i) const {
        return m_owner[i] && (m_items[*m_owner[i]].role != Role::photo || keeps_clip_base(i));
    }

    // The decoded size of a layer, as far as it lies on the canvas.
    std::uint64_t decoded_bytes(std::size_t i) const {
        const PsdLayer& layer = m_doc.layers[m_plan.entries[i].layer_index];
        // Clamping both edges puts a layer outside the canvas on one border: 1200 to 1500 in a
        // document 1000 wide gives 1000 - 1000 = 0. The result is used only to size batches, so it
        // may be approximate.
        const double w =
            std::clamp<double>(layer.right, 0, m_doc.width) - std::clamp<double>(layer.left, 0, m_doc.width);
        const double h =
            std::clamp<double>(layer.bottom, 0, m_doc.height) - std::clamp<double>(layer.top, 0, m_doc.height);
        return std::uint64_t(std::max(w, 0.0) * std::max(h, 0.0) * m_scale * m_scale * 4.0);
    }

    // Layers are decoded several at once, in batches of at most half a canvas
    // (or one layer), and drawn in order: the decoding is the same as one at a time.
    std::size_t batch_end(std::size_t first) const {
        // Two bytes per pixel is half of an RGBA canvas: 1.6 million bytes for 1000 x 800. Layers
        // of 1.0, 0.5 and 0.4 million then split after the second.
        const std::uint64_t budget = std::max<std::uint64_t>(m_W * m_H * 2, 1);
        std::size_t last = first;
        std::uint64_t bytes = 0;
        while (last < m_plan.entries.size()) {
            const std::uint64_t b = needs_pixels(last) ? decoded_bytes(last) : 0;
            // The first position is taken whatever its size, so a layer above the budget gets a
            // batch of its own and the pass still advances.
            if (last > first && bytes + b > budget) break;
            bytes += b;
            ++last;
        }
        return last;
    }

    std::vector<Decoded> decode_batch(std::size_t first, std::size_t last) const {
        std::vector<Decoded> batch(last - first);
        tbb::parallel_for(first, last, [&](std::size_t i) {
            // Each task writes only its own slot, so no lock is needed. An empty slot means "not
            // decoded"; a decoding error stays in its slot until draw_position() reaches it, so
            // the lowest damaged layer is the one reported.
            if (needs_pixels(i)) batch[i - first] = decode_layer_alone(m_doc, m_plan.entries[i].layer_index, m_scale);
        });
        return batch;
    }

    // Must be called once per position, in rising order: m_decoder carries state from one layer to
    // the next, and items are completed on the way.
    std::expected<void, std::string> draw_position(std::size_t i, Decoded decoded) {
        if (!m_owner[i]) return {};
        const std::size_t k = *m_owner[i];
        if (decoded) {
            KALEMO_TRY(alone, std::move(*decoded));
            auto pixels =
                finish_layer_pixels(m_decoder, m_plan.entries[i].layer_index, keeps_clip_base(i), std::move(alone));
            if (pixels) draw(k, i, *pixels);
        }
        // Checked even when nothing was decoded, because a photo item usually ends on a position
        // without pixels and still has to give its slot.
        if (i == m_last[k]) return complete(k);
        return {};
    }

    // Draws position `i` of item `k` where its role puts it.
    void draw(std::size_t k, std::size_t i, const LayerPixels& pixels) {
        const RoleItem& item = m_items[k];
        const bool below = below_photos(item);
        switch (item.role) {
            // A photo's pixels are dropped here; finish_layer_pixels() has already had them as a
            // base for clipped layers.
            case Role::photo:
            case Role::none: return;
            case Role::plain:
                if (below) {
                    m_background_drawing.draw_layer(i, pixels);
                    return;
                }
                // Above the photos a plain item cannot go into the background, so it gets its own
                // picture, as an element does.
                break;
            // Text is drawn twice: into the shared plate here and, after the switch, into its own
            // picture.
            case Role::text: (below ? m_back_drawing : m_front_drawing).draw_layer(i, pixels); break;
            case Role::element: break;
        }
        const Box& box = m_boxes[k];
        if (!box.present) return;
        // The canvas is made when the item's first layer is drawn, but sized by the box of all its
        // members, so it need not grow.
        auto [it, made] = m_canvases.try_emplace(k);
        if (made)
            it->second =
                std::make_unique<ItemCanvas>(m_doc, m_plan, m_scale, std::uint64_t(box.x1 - box.x0),
                                             std::uint64_t(box.y1 - box.y0), box.x0, box.y0, item.key, m_last[k] + 1);
        it->second->compositor.draw_layer(i, pixels);
    }

    // The item's own picture on the document canvas, with the groups inside it.
    std::optional<LayerPixels> take_picture(std::size_t k) {
        auto it = m_canvases.find(k);
        if (it == m_canvases.end()) return std::nullopt;
        ItemCanvas& canvas = *it->second;
        // finish() has to come before the pixels are moved out. `canvas` refers into the map
        // entry, so the entry is erased last.
        canvas.compositor.finish();
        LayerPixels picture{std::move(canvas.image.rgba), canvas.x0, canvas.y0, canvas.image.w, canvas.image.h};
        m_canvases.erase(it);
        return picture;
    }

    // The item's picture as the document shows it: through the groups around it too.
    LayerPixels with_enclosing_groups(std::size_t k, const LayerPixels& picture) const {
        const std::size_t first = m_items[k].key, last = m_last[k] + 1;
        // Only groups strictly wider than the item count. For positions 4 to 6, the range [4, 7),
        // a group [2, 9) encloses it, while [4, 7) itself was already applied in the item's own
        // picture.
        const bool enclosed = std::ranges::any_of(m_plan.groups, [&](const BlendGroup& g) {
            return g.first <= first && last <= g.last && (g.first < first || last < g.last);
        });
        if (!enclosed) return picture;
        RgbaImage out = RgbaImage::transparent(picture.w, picture.h);
        PlanCompositor compositor(m_doc, m_plan, m_scale, out, picture.x, picture.y);
        compositor.draw_picture(first, last, picture, 1.0f, BLEND_NORMAL);
        compositor.finish();
        return {std::move(out.rgba), picture.x, picture.y, out.w, out.h};
    }

    // Large and nearly opaque: at least a fifth of the canvas, nine tenths of it solid.
    bool large_and_solid(const LayerPixels& crop) const {
        // Whole-number forms of the two fractions: on a 1000 x 800 canvas a 400 x 400 crop just
        // reaches a fifth, and then needs 144000 pixels with alpha 250 or more.
        const std::uint64_t area = crop.w * crop.h;
        std::uint64_t solid = 0;
        for (std::size_t i = 3; i < crop.rgba.size(); i += 4) solid += crop.rgba[i] > 249;
        return 5 * area >= m_W * m_H && 10 * solid >= 9 * area;
    }

    // Images are encoded and written while the pass goes on, several at once:
    // compression takes longer than decoding and drawing. `encode` owns its pixels.
    template <typename Encode>
    void queue_image(std::string name, const char* failure, Encode encode) {
        // A deque keeps references to its elements valid while more are appended at the end, so
        // each task can write to its own result while others are being queued.
        std::expected<void, std::string>& result = m_images.emplace_back();
        m_encodes.run([this, &result, name = std::move(name), failure, encode = std::move(encode)] {
            try {
                // Stays inside the try block: an exception leaving the task would be thrown again
                // by wait() in run().
                auto bytes = encode();
                result = bytes ? m_files.add(name, *bytes, failure)
                               : std::unexpected(fmt::format(fmt::runtime(failure), bytes.error()));
            } catch (const std::exception& e) {  // out of memory: this build fails, the process goes on
                result = std::unexpected(fmt::format(fmt::runtime(failure), e.what()));
            }
        });
    }

    void add_png(std::string name, LayerPixels pixels) {
        queue_image(std::move(name), "Ghi PNG lỗi: {}", [pixels = std::move(pixels)] {
            return encode_png({pixels.rgba, pixels.w, pixels.h, PixelFormat::rgba});
        });
    }

    void add_jpeg(std::string name, RgbaImage image) {
        queue_image(std::move(name), "Ghi JPG lỗi: {}", [image = std::move(image)] { return jpeg_over_white(image); });
    }

    void add_plate(RgbaImage plate, const char* name) {
        // The factor is capped at 1, so a canvas smaller than PLATE_SIDE keeps its size.
        const double f = std::min(double(PLATE_SIDE) / double(std::max(m_W, m_H)), 1.0);
        const std::uint64_t tw = std::max<std::uint64_t>(1, std::uint64_t(double(m_W) * f));
        const std::uint64_t th = std::max<std::uint64_t>(1, std::uint64_t(double(m_H) * f));
        queue_image(fmt::format("{}.{}.png", m_id, name), "Ghi PNG lỗi: {}", [plate = std::move(plate), tw, th] {
            const RgbaImage scaled = scaled_by_area(plate, tw, th);
            return encode_png({scaled.rgba, scaled.w, scaled.h, PixelFormat::rgba});
        });
    }

    std::expected<void, std::string> complete(std::size_t k) {
        const RoleItem& item = m_items[k];
        const bool below = below_photos(item);
        // A slot is the box of the photo's layer rectangles, whatever their pixels show. Slots are
        // listed in the order in which the photo items end.
        if (item.role == Role::photo) {
            const Box& box = m_boxes[k];
            if (box.present)
                m_slots.push_back(rect_json(m_cw, m_ch, box.x0, box.y0, std::uint64_t(box.x1 - box.x0),
                                            std::uint64_t(box.y1 - box.y0)));
            return {};
        }
        if (item.role == Role::plain && below) return {};  // already in the background
        auto picture = take_picture(k);
        if (!picture) return {};
        // An item with nothing visible left is dropped here, before it takes a file number.
        auto crop = crop_to_alpha(with_enclosing_groups(k, *picture));
        if (!crop) return {};
        if (item.role == Role::text) return complete_text(item, std::move(*crop));
        // The merged version uses the uncropped `picture`, not `crop`: the crop already has the
        // enclosing groups applied, and the background's compositor would apply them a second
        // time.
        if (item.role == Role::element && below && large_and_solid(*crop)) {
            // Into the background as its layers would be drawn there: the groups around it apply.
            m_background_drawing.draw_picture(item.key, m_last[k] + 1, *picture, 1.0f, BLEND_NORMAL);
            return {};
        }
        // The number is the count before this element is added, so names run from 0 without gaps.
        // remove_stale_files() relies on that.
        const std::string src = fmt::format("{}__e{}.png", m_id, m_elements.size());
        Json element = rect_json(m_cw, m_ch, crop->x, crop->y, crop->w, crop->h);
        element["src"] = src;
        if (below) element["band"] = "bg";
        m_elements.push_back(std::move(element));
        add_png(src, std::move(*crop));
        return {};
    }

    std::expected<void, std::string> complete_text(const RoleItem& item, LayerPixels crop) {
        const bool below = below_photos(item);
        (below ? m_back_used : m_front_used) = true;
        // The rectangle must be read before the next line moves the crop away.
        Json text = rect_json(m_cw, m_ch, crop.x, crop.y, crop.w, crop.h);
        add_png(fmt::format("{}.t{}.png", m_id, m_texts.size()), std::move(crop));
        text.erase("ratioWH");
        // The picture's rectangle starts as a copy of the text's own.
        text["img"] = {{"x", text["x"]}, {"y", text["y"]}, {"w", text["w"]}, {"h", text["h"]}};
        // The item's first layer supplies the text values. If it carries none, an empty LayerText
        // lets the defaults below apply.
        const LayerText values = m_doc.layers[m_plan.entries[item.key].layer_index].text.value_or(LayerText{});
        text["content"] = values.content;
        if (values.font) text["font"] = *values.font;
        text["color"] = values.color.value_or("#000000");
        text["align"] = values.align.value_or("center");
        // Divides by the unscaled document height, not by m_ch: a size of 120 in a document 3000
        // high gives 0.04.
        if (values.font_size) text["fontSizeFrac"] = round5(*values.font_size / double(m_doc.height));
        text["band"] = below ? "bg" : "fg";
        m_texts.push_back(std::move(text));
        return {};
    }

    Json template_json() const {
        Json file = Json::object();
        file["added"] = local_minute_now();
        file["bgHasText"] = false;
        // The document's own size, not the working size the images were drawn at.
        file["canvas"] = {
            {"h", m_doc.height}, {"ratioWH", round5(double(m_doc.width) / double(m_doc.height))}, {"w", m_doc.width}};
        file["elements"] = Json(m_elements);
        file["fg"] = false;
        file["photoSlots"] = Json(m_slots);
        file["source"] = m_source;
        file["textBg"] = m_back_used;
        file["textFg"] = m_front_used;
        file["texts"] = Json(m_texts);
        return file;
    }

    // What an earlier build wrote and this one did not: the page would show it again.
    void remove_stale_files() const {
        std::vector<fs::path> stale;
        if (!m_front_used) stale.push_back(m_out_dir / (m_id + ".text-fg.png"));
        if (!m_back_used) stale.push_back(m_out_dir / (m_id + ".text-bg.png"));
        std::error_code ec;
        // The error_code forms do not throw: a folder that cannot be read ends the walk, and the
        // finished build still counts as a success.
        for (fs::directory_iterator it(m_out_dir, ec), end; !ec && it != end; it.increment(ec)) {
            const std::string name = it->path().filename().string();
            auto text = numbered(name, m_id + ".t", ".png");
            auto element = numbered(name, m_id + "__e", ".png");
            // With three texts, numbers 0 to 2 were just written and 3 upwards are left from an
            // earlier build.
            if ((text && *text >= m_texts.size()) || (element && *element >= m_elements.size()))
                stale.push_back(it->path());
        }
        // Deletion waits until the walk is over, so the folder is not changed while it is being
        // listed.
        for (const fs::path& path : stale) {
            // Only plain files go; a failure leaves a file no entry names.
            if (std::error_code e; fs::is_regular_file(fs::symlink_status(path, e))) fs::remove(path, e);
        }
    }

    const PsdDoc& m_doc;
    DrawPlan m_plan;
    std::vector<RoleItem> m_items;
    std::uint64_t m_photo_floor;
    // m_cw and m_ch are the exact scaled sizes that fractions are taken from; m_W and m_H are the
    // same rounded up to whole pixels, so 500.5 becomes 501.
    double m_scale, m_cw, m_ch;
    std::uint64_t m_W, m_H;
    std::string m_source;  // the document's path, as given
    std::string m_id;
    fs::path m_out_dir;
    StagedFiles m_files;
    RgbaImage m_background, m_front, m_back;
    PlanCompositor m_background_drawing, m_front_drawing, m_back_drawing;  // into the three above
    LayerDecoder m_decoder;
    std::vector<std::optional<std::size_t>> m_owner;                // per draw position
    std::vector<std::uint64_t> m_last;                              // per item
    std::vector<Box> m_boxes;                                       // per item
    std::map<std::size_t, std::unique_ptr<ItemCanvas>> m_canvases;  // by item, while the item is open
    std::vector<Json> m_slots, m_texts, m_elements;
    std::deque<std::expected<void, std::string>> m_images;  // one per queued image; never moved
    // Must be waited on before the build is destroyed, as its tasks use m_files and m_images.
    tbb::task_group m_encodes;
    bool m_front_used = false, m_back_used = false;
};

}  // namespace

std::expected<std::uint64_t, std::string> build_layout_from_psd(const std::string& psd, const std::string& out_dir,
                                                                const std::string& id) {
    // The id names every file written: one component, so none lands outside the folder.
    if (!is_safe_component(id)) return std::unexpected(fmt::format(fmt::runtime(MSG_BAD_TEMPLATE_ID), id));
    auto file = DocFile::open(psd);
    if (!file) return std::unexpected(fmt::format("Không đọc được PSD: {}", file.error()));
    KALEMO_TRY(doc, parse_psd_file(std::move(*file)));
    const std::vector<LayerNode> tree = build_layer_tree(doc.layers);
    DrawPlan plan = draw_plan(doc, tree);
    std::vector<RoleItem> items;
    classify_groups(doc, tree, draw_positions(plan.entries, doc.layers.size()), Role::none, items);
    // The lowest first position among the photo items: keys 7, 4 and 9 give 4. Without a photo
    // there is nothing to divide below from above, and the build is refused.
    std::optional<std::uint64_t> photo_floor;
    for (const RoleItem& item : items)
        if (item.role == Role::photo) photo_floor = std::min(photo_floor.value_or(item.key), item.key);
    if (!photo_floor) return std::unexpected(std::string(MSG_NO_PHOTO_GROUP));

    std::error_code ec;
    // An existing folder is not an error. The call comes after the checks, so a refused document
    // leaves no new folder behind.
    fs::create_directories(out_dir, ec);
    if (ec) return std::unexpected(fmt::format("Không tạo được thư mục kho: {}", os_error_text(ec)));
    // The build keeps a reference to `doc`, which is declared earlier in this function and so
    // outlives it.
    TemplateBuild build(doc, std::move(plan), std::move(items), *photo_floor, psd, out_dir, id);
    return build.run();
}

}  // namespace kalemo::psd
