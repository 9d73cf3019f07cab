/*
 * Declares plain aggregates, then gives each one a field table at the end that drives both writing
 * and reading. A member without a table entry still compiles but is neither written nor read. Key
 * order and array-form positions come from the table, while positional initialisers follow the
 * declaration, so keep the two in step. A member's initial value is what a defaulted field gets
 * when its key is absent. The event variants have no table; their own `to_json` overloads assemble
 * them.
 */
#pragma once
// Every record that crosses the command boundary or is stored in the
// program's own JSON files, with its fields in their JSON order.
// Write with `to_json(record)` (or a vector of them), read with
// `read_record<R>(value)` or `parse_record<R>(text)`; see record_codec.hpp.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <variant>
#include <vector>

#include "lib/record_codec.hpp"

namespace kalemo {

// ---- command arguments ----

struct ExportFile {
    std::string name;
    std::string b64;
};

struct DroppedFile {
    std::string name;
    std::string data;
};

// ---- photo records and import ----

struct ImageMeta {
    std::string id;
    std::string path;
    std::string name;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    // 4000/3000 is written as 1.3333334, and the reader rounds that text straight to the nearest
    // float, so the same value comes back.
    float ratio = 0;
    std::string capturedAt;
    std::string thumb;
    bool isBw = false;
};

// The position in ImportEvent picks the tag: this type is index 0 and gets "started", ImageMeta is
// index 1 and gets "image". Moving an alternative means moving its name in the `to_json` array
// too.
struct ImportStarted {
    std::uint64_t total = 0;
};
struct ImportFailed {
    std::string path;
    std::string error;
};
struct ImportDone {
    std::uint64_t ok = 0;
    std::uint64_t failed = 0;
};
// "started", "image", "failed", "done": one flat object, `kind` first.
using ImportEvent = std::variant<ImportStarted, ImageMeta, ImportFailed, ImportDone>;

struct CacheInfo {
    std::uint64_t bytes = 0;
    std::uint64_t files = 0;
};

// ---- libraries ----

struct LayoutEntry {
    std::string id;
    std::string category;
    std::string name;
    std::string jsonPath;
    // Without a value the key is still written, as null. When an object is read, null and a
    // missing key both give no value.
    std::optional<std::string> thumbPath;
    std::optional<std::string> bgPath;
    std::optional<std::string> fgPath;
    std::uint64_t slotCount = 0;
    std::optional<std::string> added;
    std::optional<double> ratioWH;
    std::optional<std::string> sourcePath;
};

struct DesignEntry {
    std::string id;
    std::string category;
    std::string name;
    std::string kind;
    std::string path;
    std::optional<std::string> thumbPath;
    std::uint64_t modified = 0;
    // Optional text, unlike the `size` of KFile, KIndex and KItem, which is an unsigned integer; a
    // number here fails the read.
    std::optional<std::string> size;
};

struct ElementEntry {
    std::string id;
    std::string category;
    std::string name;
    // The 1 matters only for records built in code, since the key is required when reading. Keep
    // the ratio finite if the record is to be read back: infinity is written as null, which is
    // refused as a number.
    double ratioWH = 1;
    std::string path;
    bool isPsd = false;
    std::optional<std::string> thumbPath;
};

struct TypoEntry {
    std::string id;
    std::string category;
    std::string rawId;
    double ratioWH = 1;
    // Takes any JSON value. Left unset it is written as null, and the reader accepts that null,
    // but a missing key fails.
    Json texts;
    std::string previewPath;
    std::optional<std::string> decoPath;
    std::optional<std::string> textPath;
    std::optional<std::string> added;
    bool parts = false;
    bool base = false;
    Json elements;
    Json slots;
    // Written in key order whatever the order of insertion. When read, a repeated key keeps its
    // last value, and one value that is not a string fails the whole record.
    StringMap partPaths;
    std::optional<std::string> sourcePath;
};

struct TypoDeco {
    std::string id;
    double ratioWH = 1;
    Json texts;
    std::string preview;
    std::optional<std::string> deco;
};

// ---- fonts ----

struct ScannedFont {
    std::string family;
    std::string postscript;
    std::string path;
    bool hasVietnamese = false;
};

// The font index file of a font folder.
struct FontIndexCache {
    // Stored beside the list, not derived from it: the codec neither fills it in nor compares it
    // with `fonts.size()`, so code building the record sets both.
    std::uint64_t count = 0;
    std::vector<ScannedFont> fonts;
};

struct LoadedFont {
    std::string family;
    std::string postscript;
    std::string dataUri;
    bool hasVietnamese = false;
    std::string file;
};

// ---- the store ----

struct KFile {
    std::string path;
    // An absent `size` also reads as 0, so 0 does not tell an empty file from an unstated size.
    std::uint64_t size = 0;
    std::string sha256;
};

// Has no `extra` member, so keys it does not know are lost when the catalogue is written again.
struct KIndex {
    std::uint64_t size = 0;
    std::string sha256;
    std::vector<KFile> files;
};

// Only `id`, `obj`, `ph` and `sha256` must be present in an object. The other six take their
// defaults and are then written out, so four keys read become ten keys written.
struct KItem {
    std::string cat;
    std::string id;
    std::optional<std::string> added;
    bool free = false;
    std::string obj;
    std::optional<std::string> thumb;
    std::string ph;
    std::uint64_t size = 0;
    std::string sha256;
    std::vector<KFile> files;
};

// The store catalogue of one kind. Top-level keys it does not know are kept
// in `extra` and written back after `items`, in ascending key order.
struct Catalog {
    std::uint32_t format = 0;
    std::string kind;
    std::string version;
    std::vector<std::string> cats;
    std::optional<KIndex> index;
    std::vector<KItem> items;
    // This name and type together switch the codec to keeping unknown keys and to refusing the
    // array form. It has no table entry, because a map of Json is not a field kind and would not
    // compile there. An unknown key given twice keeps its last value.
    JsonExtras extra;
};

struct EnsureProgress {
    std::uint64_t done = 0;
    std::uint64_t total = 0;
};

struct EnsureFailure {
    std::string id;
    std::string error;
};

struct KhoLocalStatus {
    bool enabled = false;
    bool ready = false;
    std::string version;
    std::uint64_t count = 0;
};

struct KhoSyncResult {
    std::string version;
    bool changed = false;
    std::uint64_t count = 0;
};

// ---- packs ----

struct ManifestFile {
    std::string path;
    std::string sha256;
};

struct Manifest {
    std::string kind;
    std::string version;
    std::vector<ManifestFile> files;
};

struct PackSyncStarted {
    std::uint64_t total = 0;
    std::string version;
};
struct PackSyncFile {
    std::uint64_t done = 0;
    std::uint64_t total = 0;
    std::string name;
};
struct PackSyncDone {
    std::uint64_t downloaded = 0;
    std::uint64_t removed = 0;
    std::uint64_t kept = 0;
    std::string version;
    // Not keyed `kind`, because the message already holds its tag under that key and the object
    // would then carry it twice.
    std::string pack_kind;
};
// "started", "file", "done": one flat object, `kind` first.
using PackSyncEvent = std::variant<PackSyncStarted, PackSyncFile, PackSyncDone>;

// ---- PSD layers ----

struct OutLayer {
    std::string name;
    std::vector<std::string> groups;
    // The reader takes whole numbers as well as fractions for these doubles; a whole value is
    // written back with a fraction, so 1 becomes 1.0.
    double x = 0;
    double y = 0;
    double w = 0;
    double h = 0;
    double ratioWH = 1;
    double opacity = 1;
    std::optional<std::string> blend;
    std::string png;
    bool isText = false;
};

struct OutPsd {
    std::uint32_t w = 0;
    std::uint32_t h = 0;
    std::vector<OutLayer> layers;
};

// ---- the catalogue's named entry points ----

std::string serialize_catalog(const Catalog& catalog);
std::expected<Catalog, std::string> deserialize_catalog(std::string_view bytes);

// ---- tagged channel messages ----

std::string to_json(const ImportEvent& event);
// The argument must be the variant itself. A bare PackSyncFile matches the `to_json` template
// better and is written without `kind`, and a vector of events does not compile, as a variant is
// no field kind.
std::string to_json(const PackSyncEvent& event);

// ---- field tables ----

#define KALEMO_RECORD(Type, ...)                                \
    template <>                                                 \
    struct RecordFields<Type> {                                 \
        static constexpr std::string_view name = #Type;         \
        static constexpr auto fields = std::tuple{__VA_ARGS__}; \
    }

// The macro also turns the type's name into the record name used in error texts, so renaming a
// struct changes those messages. A table must appear before any code that writes or reads its
// type. A field listed without a Read mode is required.
KALEMO_RECORD(ExportFile, field("name", &ExportFile::name), field("b64", &ExportFile::b64));
KALEMO_RECORD(DroppedFile, field("name", &DroppedFile::name), field("data", &DroppedFile::data));
KALEMO_RECORD(ImageMeta, field("id", &ImageMeta::id), field("path", &ImageMeta::path), field("name", &ImageMeta::name),
              field("width", &ImageMeta::width), field("height", &ImageMeta::height), field("ratio", &ImageMeta::ratio),
              field("capturedAt", &ImageMeta::capturedAt), field("thumb", &ImageMeta::thumb),
              field("isBw", &ImageMeta::isBw));
KALEMO_RECORD(ImportStarted, field("total", &ImportStarted::total));
KALEMO_RECORD(ImportFailed, field("path", &ImportFailed::path), field("error", &ImportFailed::error));
KALEMO_RECORD(ImportDone, field("ok", &ImportDone::ok), field("failed", &ImportDone::failed));
KALEMO_RECORD(CacheInfo, field("bytes", &CacheInfo::bytes), field("files", &CacheInfo::files));
// Each optional member has to state its mode. Under the default one a null would still read as no
// value, but a missing key would fail the record.
KALEMO_RECORD(LayoutEntry, field("id", &LayoutEntry::id), field("category", &LayoutEntry::category),
              field("name", &LayoutEntry::name), field("jsonPath", &LayoutEntry::jsonPath),
              field("thumbPath", &LayoutEntry::thumbPath, Read::nullable),
              field("bgPath", &LayoutEntry::bgPath, Read::nullable),
              field("fgPath", &LayoutEntry::fgPath, Read::nullable), field("slotCount", &LayoutEntry::slotCount),
              field("added", &LayoutEntry::added, Read::nullable),
              field("ratioWH", &LayoutEntry::ratioWH, Read::nullable),
              field("sourcePath", &LayoutEntry::sourcePath, Read::nullable));
KALEMO_RECORD(DesignEntry, field("id", &DesignEntry::id), field("category", &DesignEntry::category),
              field("name", &DesignEntry::name), field("kind", &DesignEntry::kind), field("path", &DesignEntry::path),
              field("thumbPath", &DesignEntry::thumbPath, Read::nullable), field("modified", &DesignEntry::modified),
              field("size", &DesignEntry::size, Read::nullable));
KALEMO_RECORD(ElementEntry, field("id", &ElementEntry::id), field("category", &ElementEntry::category),
              field("name", &ElementEntry::name), field("ratioWH", &ElementEntry::ratioWH),
              field("path", &ElementEntry::path), field("isPsd", &ElementEntry::isPsd),
              field("thumbPath", &ElementEntry::thumbPath, Read::nullable));
// `sourcePath` comes last, yet the array form cannot leave it out: `nullable` forgives an absent
// key only in an object, so all 15 elements are needed.
KALEMO_RECORD(TypoEntry, field("id", &TypoEntry::id), field("category", &TypoEntry::category),
              field("rawId", &TypoEntry::rawId), field("ratioWH", &TypoEntry::ratioWH),
              field("texts", &TypoEntry::texts), field("previewPath", &TypoEntry::previewPath),
              field("decoPath", &TypoEntry::decoPath, Read::nullable),
              field("textPath", &TypoEntry::textPath, Read::nullable),
              field("added", &TypoEntry::added, Read::nullable), field("parts", &TypoEntry::parts),
              field("base", &TypoEntry::base), field("elements", &TypoEntry::elements),
              field("slots", &TypoEntry::slots), field("partPaths", &TypoEntry::partPaths),
              field("sourcePath", &TypoEntry::sourcePath, Read::nullable));
KALEMO_RECORD(TypoDeco, field("id", &TypoDeco::id), field("ratioWH", &TypoDeco::ratioWH),
              field("texts", &TypoDeco::texts), field("preview", &TypoDeco::preview),
              field("deco", &TypoDeco::deco, Read::nullable));
KALEMO_RECORD(ScannedFont, field("family", &ScannedFont::family), field("postscript", &ScannedFont::postscript),
              field("path", &ScannedFont::path), field("hasVietnamese", &ScannedFont::hasVietnamese));
KALEMO_RECORD(FontIndexCache, field("count", &FontIndexCache::count), field("fonts", &FontIndexCache::fonts));
KALEMO_RECORD(LoadedFont, field("family", &LoadedFont::family), field("postscript", &LoadedFont::postscript),
              field("dataUri", &LoadedFont::dataUri), field("hasVietnamese", &LoadedFont::hasVietnamese),
              field("file", &LoadedFont::file));
// A default ahead of a required field helps only the object form. Arrays go by position, so
// `["b",2,"h2"]` cannot drop its 2.
KALEMO_RECORD(KFile, field("path", &KFile::path), field("size", &KFile::size, Read::defaulted),
              field("sha256", &KFile::sha256));
KALEMO_RECORD(KIndex, field("size", &KIndex::size, Read::defaulted), field("sha256", &KIndex::sha256),
              field("files", &KIndex::files, Read::defaulted));
// The shortest array form has nine elements: `sha256` is ninth and required, and only `files`
// after it may be left off.
KALEMO_RECORD(KItem, field("cat", &KItem::cat, Read::defaulted), field("id", &KItem::id),
              field("added", &KItem::added, Read::nullable_defaulted), field("free", &KItem::free, Read::defaulted),
              field("obj", &KItem::obj), field("thumb", &KItem::thumb, Read::nullable_defaulted),
              field("ph", &KItem::ph), field("size", &KItem::size, Read::defaulted), field("sha256", &KItem::sha256),
              field("files", &KItem::files, Read::defaulted));
// Table order also decides which missing field is reported: `{"items":[]}` fails on `kind`,
// although `version` is absent too.
KALEMO_RECORD(Catalog, field("format", &Catalog::format, Read::defaulted), field("kind", &Catalog::kind),
              field("version", &Catalog::version), field("cats", &Catalog::cats, Read::defaulted),
              field("index", &Catalog::index, Read::nullable_defaulted), field("items", &Catalog::items));
KALEMO_RECORD(EnsureProgress, field("done", &EnsureProgress::done), field("total", &EnsureProgress::total));
KALEMO_RECORD(EnsureFailure, field("id", &EnsureFailure::id), field("error", &EnsureFailure::error));
KALEMO_RECORD(KhoLocalStatus, field("enabled", &KhoLocalStatus::enabled), field("ready", &KhoLocalStatus::ready),
              field("version", &KhoLocalStatus::version), field("count", &KhoLocalStatus::count));
KALEMO_RECORD(KhoSyncResult, field("version", &KhoSyncResult::version), field("changed", &KhoSyncResult::changed),
              field("count", &KhoSyncResult::count));
KALEMO_RECORD(ManifestFile, field("path", &ManifestFile::path), field("sha256", &ManifestFile::sha256));
KALEMO_RECORD(Manifest, field("kind", &Manifest::kind), field("version", &Manifest::version),
              field("files", &Manifest::files));
KALEMO_RECORD(PackSyncStarted, field("total", &PackSyncStarted::total), field("version", &PackSyncStarted::version));
KALEMO_RECORD(PackSyncFile, field("done", &PackSyncFile::done), field("total", &PackSyncFile::total),
              field("name", &PackSyncFile::name));
KALEMO_RECORD(PackSyncDone, field("downloaded", &PackSyncDone::downloaded), field("removed", &PackSyncDone::removed),
              field("kept", &PackSyncDone::kept), field("version", &PackSyncDone::version),
              field("pack_kind", &PackSyncDone::pack_kind));
KALEMO_RECORD(OutLayer, field("name", &OutLayer::name), field("groups", &OutLayer::groups), field("x", &OutLayer::x),
              field("y", &OutLayer::y), field("w", &OutLayer::w), field("h", &OutLayer::h),
              field("ratioWH", &OutLayer::ratioWH), field("opacity", &OutLayer::opacity),
              field("blend", &OutLayer::blend, Read::nullable), field("png", &OutLayer::png),
              field("isText", &OutLayer::isText));
KALEMO_RECORD(OutPsd, field("w", &OutPsd::w), field("h", &OutPsd::h), field("layers", &OutPsd::layers));

#undef KALEMO_RECORD

}  // namespace kalemo
