/*
 * Pins the JSON contract of the records: which texts are read, the exact wording of many refusals
 * and the exact bytes written. Cases parse literal JSON or build a record in code, then compare
 * fields or the text written back. Reordering a table, changing a default or rewording a message
 * therefore breaks a comparison here. The last test reaches the same reader through command
 * arguments, where the message gains the names of the command and the argument.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "lib/command.hpp"
#include "lib/records.hpp"

namespace kalemo {
namespace {

// Besides null and an exact message, `error` can be "*", which accepts any non-empty message. A
// case that reads must give name "a" and b64 "x".
struct ReadCase {
    const char* json;
    const char* error;  // nullptr: reads
};

// ExportFile has just two required strings, so each case turns on one rule. The third repeats
// `size`, which passes because the record does not know that key, while a repeated `name` is
// refused. The empty object reports `name`, the first field in the table.
TEST(RecordReader, ReadRules) {
    const ReadCase cases[] = {
        {R"({"name":"a","b64":"x"})", nullptr},
        {R"({"b64":"x","name":"a"})", nullptr},
        {R"({"name":"a","size":{"deep":[1,{"x":[]}]},"b64":"x","size":2})", nullptr},  // unknown keys skipped
        {R"(["a","x"])", nullptr},                                                     // array form
        {R"({"name":"a"})", "thiếu trường `b64`"},
        {R"({})", "thiếu trường `name`"},
        {R"({"name":"a","b64":null})", "sai kiểu: null, cần một chuỗi"},
        {R"({"name":"a","b64":5})", "sai kiểu: số nguyên `5`, cần một chuỗi"},
        {R"({"name":"a","name":"b","b64":"x"})", "trường `name` lặp lại"},
        {R"(["a"])", "sai độ dài: 1 phần tử, cần bản ghi ExportFile với 2 phần tử"},
        {R"(["a","x","y"])", "sai độ dài: 3 phần tử, cần bản ghi ExportFile có tối đa 2 phần tử"},
        {R"("a")", "sai kiểu: chuỗi \"a\", cần bản ghi ExportFile"},
        {R"(null)", "sai kiểu: null, cần bản ghi ExportFile"},
        {R"({"name":"a","b64":"x"} 1)", "*"},  // trailing bytes: the parser's own text
        {R"({"name":"a\q","b64":"x"})", "*"},  // invalid escape
    };
    for (const auto& c : cases) {
        auto file = parse_record<ExportFile>(c.json);
        if (!c.error) {
            // Fatal, because the next lines use the value, which exists only after a successful
            // read. It ends the whole test, so later cases do not run.
            ASSERT_TRUE(file.has_value()) << c.json << ": " << file.error();
            EXPECT_EQ(file->name, "a");
            EXPECT_EQ(file->b64, "x");
        } else {
            ASSERT_FALSE(file.has_value()) << c.json;
            if (std::string(c.error) != "*")
                EXPECT_EQ(file.error(), c.error) << c.json;
            else
                EXPECT_FALSE(file.error().empty());
        }
    }
}

TEST(RecordReader, UnsignedNumberForms) {
    // Splices the number in as raw text, so that forms such as 12 and 12.0 stay distinct, with
    // every required key present so that only `size` can fail.
    auto item = [](std::string size) {
        return parse_record<KItem>(R"({"id":"i","obj":"o","ph":"p","sha256":"s","size":)" + size + "}");
    };
    EXPECT_EQ(item("12")->size, 12u);
    EXPECT_EQ(item("18446744073709551615")->size, std::numeric_limits<std::uint64_t>::max());
    // The form of the number decides the kind of refusal. -1 is an integer outside the range, so
    // its value is wrong; 12.0 and 1e2 are floating by notation, so their type is wrong even
    // though they equal whole numbers. 18446744073709551616 is one past the 64-bit maximum and
    // arrives as a floating number too.
    const std::pair<const char*, const char*> refused[] = {
        {"12.0", "sai kiểu: số thực `12.0`, cần một số nguyên từ 0 đến 18446744073709551615"},
        {"-1", "giá trị không hợp lệ: số nguyên `-1`, cần một số nguyên từ 0 đến 18446744073709551615"},
        {"1e2", "sai kiểu: số thực `100.0`, cần một số nguyên từ 0 đến 18446744073709551615"},
        {"18446744073709551616",
         "sai kiểu: số thực `1.8446744073709552e19`, cần một số nguyên từ 0 đến 18446744073709551615"},
        {"null", "sai kiểu: null, cần một số nguyên từ 0 đến 18446744073709551615"},
        {"\"3\"", "sai kiểu: chuỗi \"3\", cần một số nguyên từ 0 đến 18446744073709551615"},
    };
    for (const auto& [text, error] : refused) {
        auto r = item(text);
        ASSERT_FALSE(r.has_value()) << text;
        EXPECT_EQ(r.error(), error);
    }

    auto psd = [](std::string w) { return parse_record<OutPsd>(R"({"w":)" + w + R"(,"h":1,"layers":[]})"); };
    EXPECT_EQ(psd("4294967295")->w, 4294967295u);
    // This number fits the parser's 64-bit integer, so it is the field's own 32-bit limit that
    // refuses it, and the message shows the narrower range.
    EXPECT_EQ(psd("4294967296").error(),
              "giá trị không hợp lệ: số nguyên `4294967296`, cần một số nguyên từ 0 đến 4294967295");
    EXPECT_FALSE(psd("70000.5").has_value());
}

TEST(RecordReader, FloatsReadAnyNumber) {
    // The numbers cover the three node types a double accepts: 1 is unsigned, -2 is negative, and
    // 0.5 and 1e-3 are floating. `blend` is left out, which the object form allows.
    auto layer = parse_record<OutLayer>(
        R"({"name":"n","groups":["g"],"x":1,"y":-2,"w":0.5,"h":1e-3,"ratioWH":1.5,"opacity":1,"png":"p","isText":false})");
    ASSERT_TRUE(layer.has_value()) << layer.error();
    EXPECT_EQ(layer->x, 1.0);
    EXPECT_EQ(layer->y, -2.0);
    EXPECT_EQ(layer->h, 1e-3);
    EXPECT_FALSE(layer->blend.has_value());
    // Writing normalises the input: 1 becomes 1.0, 1e-3 becomes 0.001 and the absent `blend`
    // appears as null.
    EXPECT_EQ(to_json(*layer),
              R"({"name":"n","groups":["g"],"x":1.0,"y":-2.0,"w":0.5,"h":0.001,"ratioWH":1.5,"opacity":1.0,)"
              R"("blend":null,"png":"p","isText":false})");

    // Array form: `blend` may be null but not left out.
    EXPECT_TRUE(parse_record<OutLayer>(R"(["n",[],0,0,1,1,1,1,null,"p",true])").has_value());
    // Eight elements stop just before `blend`, the ninth field, which needs its element here even
    // though a null would do.
    EXPECT_FALSE(parse_record<OutLayer>(R"(["n",[],0,0,1,1,1,1])").has_value());
}

// The values are positional, so they must follow the member order of ImageMeta. The ratio is
// divided in float, which lets the tests compare it exactly after a round trip.
ImageMeta sample_photo() {
    return {
        "img_00000000000000ff",        "/p/a b.jpg", "a b.jpg", 4000, 3000, 4000.0f / 3000.0f, "2024-05-01 10:20:30",
        "data:image/jpeg;base64,AA==", false};
}

TEST(ImageMetaRecord, WritesAndReadsItsCacheForm) {
    const std::string text = to_json(sample_photo());
    EXPECT_EQ(
        text,
        R"({"id":"img_00000000000000ff","path":"/p/a b.jpg","name":"a b.jpg","width":4000,"height":3000,)"
        R"("ratio":1.3333334,"capturedAt":"2024-05-01 10:20:30","thumb":"data:image/jpeg;base64,AA==","isBw":false})");
    auto back = parse_record<ImageMeta>(text);
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(back->ratio, 4000.0f / 3000.0f);  // rounded from the text, not through a double
    EXPECT_EQ(to_json(*back), text);

    // Drops one key from a valid text and reads what is left. Going through Json may reorder the
    // keys, which the object form does not mind.
    const auto without = [&](std::string_view key) {
        Json j = Json::parse(text);
        j.erase(std::string(key));
        return parse_record<ImageMeta>(j.dump());
    };
    EXPECT_EQ(without("isBw").error(), "thiếu trường `isBw`");
    EXPECT_EQ(without("ratio").error(), "thiếu trường `ratio`");
    // Members are read before absent fields are looked for, so the range error wins over the
    // missing `id`.
    EXPECT_EQ(parse_record<ImageMeta>(R"({"width":4294967296})").error(),
              "giá trị không hợp lệ: số nguyên `4294967296`, cần một số nguyên từ 0 đến 4294967295");
}

TEST(KItemRecord, DefaultsAndNulls) {
    auto item = parse_record<KItem>(R"({"id":"i","obj":"o","ph":"p","sha256":"s"})");
    ASSERT_TRUE(item.has_value());
    // Four keys went in and ten come out, each omitted field written with its default.
    EXPECT_EQ(
        to_json(*item),
        R"({"cat":"","id":"i","added":null,"free":false,"obj":"o","thumb":null,"ph":"p","size":0,"sha256":"s","files":[]})");
    // A default covers an absent key only; a null for `free` or `size` is still a value of the
    // wrong type.
    EXPECT_EQ(parse_record<KItem>(R"({"id":"i","obj":"o","ph":"p","sha256":"s","free":null})").error(),
              "sai kiểu: null, cần true hoặc false");
    EXPECT_FALSE(parse_record<KItem>(R"({"id":"i","obj":"o","ph":"p","sha256":"s","size":null})").has_value());
    auto added = parse_record<KItem>(R"({"id":"i","obj":"o","ph":"p","sha256":"s","added":null,"thumb":"t"})");
    ASSERT_TRUE(added.has_value());
    EXPECT_FALSE(added->added.has_value());
    EXPECT_EQ(added->thumb, "t");

    // Array form: trailing fields with defaults may be left out, others not.
    auto short_form = parse_record<KItem>(R"(["c","i",null,true,"o","t","p",3,"s"])");
    ASSERT_TRUE(short_form.has_value()) << short_form.error();
    EXPECT_TRUE(short_form->free);
    EXPECT_EQ(short_form->size, 3u);
    EXPECT_TRUE(short_form->files.empty());
    // Seven elements leave out `size`, which has a default, and `sha256`, which has none, so the
    // read fails.
    EXPECT_FALSE(parse_record<KItem>(R"(["c","i",null,true,"o","t","p"])").has_value());

    // Nested records follow the same rules, and one list may mix forms: the first file is an
    // object with an unknown `x`, the second an array.
    auto files = parse_record<KItem>(
        R"({"id":"i","obj":"o","ph":"p","sha256":"s","files":[{"path":"a","sha256":"h","x":1},["b",2,"h2"]]})");
    ASSERT_TRUE(files.has_value()) << files.error();
    ASSERT_EQ(files->files.size(), 2u);
    EXPECT_EQ(files->files[1].path, "b");
    EXPECT_EQ(files->files[1].size, 2u);
    // The nested error comes up unchanged, without saying which file or list it belongs to.
    EXPECT_EQ(parse_record<KItem>(R"({"id":"i","obj":"o","ph":"p","sha256":"s","files":[{"size":1}]})").error(),
              "thiếu trường `path`");
}

TEST(CatalogRecord, KeepsItsOtherKeys) {
    auto catalog =
        deserialize_catalog(R"({"kind":"layout","version":"v1","items":[],"zeta":1,"alpha":{"b":1,"a":[2.0]}})");
    ASSERT_TRUE(catalog.has_value()) << catalog.error();
    // The unknown keys arrive as zeta, alpha and leave sorted, after `items`. Keys inside `alpha`
    // are sorted as well, and 2.0 keeps its fraction.
    EXPECT_EQ(
        serialize_catalog(*catalog),
        R"({"format":0,"kind":"layout","version":"v1","cats":[],"index":null,"items":[],"alpha":{"a":[2.0],"b":1},"zeta":1})");

    EXPECT_EQ(deserialize_catalog(R"({"kind":"k","version":"v"})").error(), "thiếu trường `items`");
    EXPECT_EQ(deserialize_catalog(R"({"items":[]})").error(), "thiếu trường `kind`");
    // Refused for its form: a record that keeps extra keys has no place for them in an array.
    EXPECT_FALSE(deserialize_catalog(R"(["k","v",[]])").has_value());
    EXPECT_EQ(deserialize_catalog(R"({"kind":"k","kind":"k","version":"v","items":[]})").error(),
              "trường `kind` lặp lại");
    // `index` gives only `sha256`, so its `size` and `files` fall back to their defaults.
    auto with_index = deserialize_catalog(
        R"({"format":3,"kind":"k","version":"v","index":{"sha256":"h","extra":1},"items":[],"cats":["a"]})");
    ASSERT_TRUE(with_index.has_value());
    EXPECT_EQ(with_index->format, 3u);
    ASSERT_TRUE(with_index->index.has_value());
    EXPECT_EQ(with_index->index->sha256, "h");
    EXPECT_TRUE(with_index->extra.empty());  // keys inside `index` are not kept
    auto null_index = deserialize_catalog(R"({"kind":"k","version":"v","index":null,"items":[]})");
    ASSERT_TRUE(null_index.has_value());
    EXPECT_FALSE(null_index->index.has_value());
}

TEST(OtherFileRecords, ManifestAndFontIndex) {
    // Neither `note` nor the file's `size` is in the tables; both are skipped, so a manifest may
    // carry keys that these records do not use.
    auto manifest = parse_record<Manifest>(
        R"({"kind":"typo","note":"x","version":"2","files":[{"path":"a/b.png","sha256":"h","size":3}]})");
    ASSERT_TRUE(manifest.has_value()) << manifest.error();
    EXPECT_EQ(manifest->files.at(0).path, "a/b.png");

    FontIndexCache index{1, {{"Be Vietnam", "BeVietnam-Regular", "/f/a.ttf", true}}};
    const std::string text = to_json(index);
    EXPECT_EQ(
        text,
        R"({"count":1,"fonts":[{"family":"Be Vietnam","postscript":"BeVietnam-Regular","path":"/f/a.ttf","hasVietnamese":true}]})");
    auto back = parse_record<FontIndexCache>(text);
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(to_json(*back), text);
}

TEST(RecordWriter, ResultForms) {
    // Each `{}` leaves an optional without a value. `ratioWH` does hold a value, NaN, but JSON has
    // no form for it, so it is written as null too.
    LayoutEntry layout{"l1", "c", "n", "/x.json", {}, "/bg.png", {}, 3, {}, std::nan(""), {}};
    EXPECT_EQ(to_json(layout),
              R"({"id":"l1","category":"c","name":"n","jsonPath":"/x.json","thumbPath":null,"bgPath":"/bg.png",)"
              R"("fgPath":null,"slotCount":3,"added":null,"ratioWH":null,"sourcePath":null})");

    ElementEntry element{"e", "c", "n", std::numeric_limits<double>::infinity(), "/e.png", false, {}};
    EXPECT_EQ(to_json(element),
              R"({"id":"e","category":"c","name":"n","ratioWH":null,"path":"/e.png","isPsd":false,"thumbPath":null})");

    // Only four members are set, so the rest show what untouched ones write: empty strings, false,
    // and null for optionals and unset Json. The part paths go in as b, a, c and come out sorted.
    TypoEntry typo;
    typo.id = "t";
    typo.ratioWH = 2;
    typo.texts = Json::parse(R"({"z":1,"a":[0.5]})");
    typo.partPaths = {{"b", "/b"}, {"a", "/a"}, {"c", "/c"}};
    EXPECT_EQ(to_json(typo),
              R"({"id":"t","category":"","rawId":"","ratioWH":2.0,"texts":{"a":[0.5],"z":1},"previewPath":"",)"
              R"("decoPath":null,"textPath":null,"added":null,"parts":false,"base":false,"elements":null,"slots":null,)"
              R"("partPaths":{"a":"/a","b":"/b","c":"/c"},"sourcePath":null})");

    // Wrapping the alternative in the variant selects the overload that adds `kind`.
    EXPECT_EQ(to_json(PackSyncEvent{PackSyncFile{3, 10, "a.png"}}),
              R"({"kind":"file","done":3,"total":10,"name":"a.png"})");
    EXPECT_EQ(to_json(PackSyncEvent{PackSyncDone{1, 2, 3, "v", "typo"}}),
              R"({"kind":"done","downloaded":1,"removed":2,"kept":3,"version":"v","pack_kind":"typo"})");
    EXPECT_EQ(to_json(ImportEvent{ImportStarted{4}}), R"({"kind":"started","total":4})");
    EXPECT_EQ(to_json(ImportEvent{ImportFailed{"/a", "err"}}), R"({"kind":"failed","path":"/a","error":"err"})");
    // An image event is the photo's own JSON with the tag put first; `substr(1)` drops the opening
    // brace that the expected prefix already supplies.
    EXPECT_EQ(to_json(ImportEvent{sample_photo()}), R"({"kind":"image",)" + to_json(sample_photo()).substr(1));
    EXPECT_EQ(to_json(EnsureProgress{2, 5}), R"({"done":2,"total":5})");
    EXPECT_EQ(to_json(std::vector<EnsureFailure>{}), "[]");
    EXPECT_EQ(to_json(std::vector<CacheInfo>{{1, 2}, {3, 4}}), R"([{"bytes":1,"files":2},{"bytes":3,"files":4}])");
    EXPECT_EQ(to_json(KhoLocalStatus{true, false, "v", 7}),
              R"({"enabled":true,"ready":false,"version":"v","count":7})");
}

TEST(RecordArguments, ReaderErrorsNameTheArgument) {
    // `files` mixes the object and array forms, `bad` lacks a required field, `map` is not a list,
    // and `gone` is not passed at all.
    Args args("write_export",
              Json::parse(R"({"files":[{"name":"a","b64":"x"},["b","y"]],"bad":[{"name":"a"}],"map":{}})"));
    auto files = args.records<ExportFile>("files");
    ASSERT_TRUE(files.has_value());
    ASSERT_EQ(files->size(), 2u);
    EXPECT_EQ((*files)[1].name, "b");
    EXPECT_EQ(args.records<ExportFile>("bad").error(),
              "Tham số `bad` của lệnh `write_export` không hợp lệ: thiếu trường `b64`");
    EXPECT_EQ(args.records<ExportFile>("map").error(),
              "Tham số `map` của lệnh `write_export` không hợp lệ: sai kiểu: đối tượng, cần một danh sách");
    // An absent argument is an error with its own text, not an empty list.
    EXPECT_EQ(args.records<DroppedFile>("gone").error(),
              "Tham số `gone` của lệnh `write_export` không hợp lệ: thiếu tham số bắt buộc này");
}

}  // namespace
}  // namespace kalemo
