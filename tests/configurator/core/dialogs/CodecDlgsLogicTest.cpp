// The codec dialogs without widgets: the combo mappings in both directions, the OK rule of each
// codec form, and the field ranges against what the configuration reader keeps.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "configurator/core/dialogs/CodecDlgsLogic.h"
#include "support/TestSupport.h"
#include "Dicom/config/DcmConfiguration.h"

using namespace Telvane;

TEST(CodecDlgsLogic, CompressedBitsMapBothWays)
{
    // Stored values 0, 8, 12 and 16 map to entries 0 to 3. Any other value, such as 7, -1 or 24,
    // shows as entry 0.
    const std::pair<int, int> stored[] = {{0, 0}, {8, 1}, {12, 2}, {16, 3}, {7, 0}, {-1, 0}, {24, 0}};
    for (const auto& [bits, index] : stored)
        EXPECT_EQ(CompressedBitsToIndex(bits), index) << bits;
    // In the other direction, entries 1 to 3 give 8, 12 and 16. Entry 0 and out-of-range indices
    // such as -1 or 4 all store 0.
    const std::pair<int, int> entries[] = {{0, 0}, {1, 8}, {2, 12}, {3, 16}, {-1, 0}, {4, 0}};
    for (const auto& [index, bits] : entries)
        EXPECT_EQ(IndexToCompressedBits(index), bits) << index;
}

TEST(CodecDlgsLogic, SubsamplingRowsMapBothWays)
{
    struct Row {
        int subsampling;
        bool ybr422;
        int index;
    };
    // Subsampling 1 appears at index 1 with YBR_422 and at index 2 without it. Subsampling 2
    // appears at index 3 without it and at index 4 with it. So the flag, not just the value,
    // chooses the row.
    const Row rows[] = {{0, false, 0}, {1, true, 1}, {1, false, 2}, {2, false, 3}, {2, true, 4}};
    for (const Row& row : rows) {
        EXPECT_EQ(SubsamplingToIndex(row.subsampling, row.ybr422), row.index) << row.index;
        // Both outputs start at values no row expects, so a pass proves IndexToSubsampling wrote
        // both of them.
        int subsampling = -1;
        bool ybr422 = !row.ybr422;
        IndexToSubsampling(row.index, subsampling, ybr422);
        EXPECT_EQ(subsampling, row.subsampling) << row.index;
        EXPECT_EQ(ybr422, row.ybr422) << row.index;
    }
    // Values with no row show as 4:4:4; no selection stores 4:4:4 without YBR_422.
    EXPECT_EQ(SubsamplingToIndex(0, true), 0);
    // Subsampling 0 has only a row without YBR_422, so (0, true) falls back to entry 0, and so
    // does the unlisted value 3.
    EXPECT_EQ(SubsamplingToIndex(3, false), 0);
    int subsampling = 2;
    bool ybr422 = true;
    // Index -1 (no selection) overwrites 2 and true with 0 and false.
    IndexToSubsampling(-1, subsampling, ybr422);
    EXPECT_EQ(subsampling, 0);
    EXPECT_FALSE(ybr422);
}

TEST(CodecDlgsLogic, ComboLists)
{
    // These checks fix entries at their positions, so inserting or reordering list texts fails
    // here.
    EXPECT_EQ(kJpegDecColorItems.size(), 6u);
    EXPECT_STREQ(kJpegDecColorItems[4], "Guess (lossy only)");
    EXPECT_STREQ(kJpegDecColorItems[5], "Guess");
    EXPECT_STREQ(kJpegCompressedBitsItems[2], "force 12 bits/sample (not baseline)");
    EXPECT_STREQ(kJpegLsPlanarItems[0], "Restore");
    // ComboIndex keeps index 2 of the UID list but turns 3 and -1 into -1.
    EXPECT_EQ(ComboIndex(2, kUidCreationItems), 2);
    EXPECT_EQ(ComboIndex(3, kUidCreationItems), -1);
    EXPECT_EQ(ComboIndex(-1, kUidCreationItems), -1);
}

TEST(CodecDlgsLogic, OkIsRefusedWhileARequiredChoiceIsEmpty)
{
    Dicom::DcmCodecParams params;
    // quality has no form field. It is checked after the Store below to show that the forms leave
    // it unchanged.
    params.jpeg.quality = 42; // a member the forms must leave alone either way

    JpegCodecForm jpeg;
    jpeg.Load(params.jpeg);
    // The form's value is flipped away from the loaded one. After a refused Store,
    // stored.huffmanoptimize must still be true, which proves nothing was written.
    jpeg.huffmanOptimize = false;
    // A loop over pointers to members: each required combo is cleared in its own copy of the form,
    // so each refusal is tested on its own.
    for (int JpegCodecForm::*required : {&JpegCodecForm::uidCreation, &JpegCodecForm::encColorConversion,
                                         &JpegCodecForm::decColorConversion, &JpegCodecForm::planar}) {
        JpegCodecForm form = jpeg;
        form.*required = -1;
        Dicom::DcmJpegParams stored = params.jpeg;
        EXPECT_FALSE(form.Store(stored));
        EXPECT_TRUE(stored.huffmanoptimize);
    }
    // The other two combos are not required: no selection stores entry 0.
    jpeg.compressedBits = -1;
    jpeg.subsampling = -1;
    // stored starts with 12 bits and subsampling 2, so the zeros afterwards prove the empty combos
    // were written as entry 0.
    Dicom::DcmJpegParams stored = params.jpeg;
    stored.compressedbits = 12;
    stored.subsampling = 2;
    ASSERT_TRUE(jpeg.Store(stored));
    EXPECT_FALSE(stored.huffmanoptimize);
    EXPECT_EQ(stored.compressedbits, 0);
    EXPECT_EQ(stored.subsampling, 0);
    EXPECT_EQ(stored.quality, 42);

    Jpeg2000CodecForm j2k;
    j2k.Load(params.jpeg2000);
    // For JPEG 2000, clearing the UID combo alone must make Store refuse.
    j2k.uidCreation = -1;
    EXPECT_FALSE(j2k.Store(params.jpeg2000));

    JpegLsCodecForm jpegls;
    jpegls.Load(params.jpegls);
    for (int JpegLsCodecForm::*required :
         {&JpegLsCodecForm::uidCreation, &JpegLsCodecForm::interleaveMode, &JpegLsCodecForm::planar}) {
        JpegLsCodecForm form = jpegls;
        form.*required = -1;
        // t1 is changed on a form that must be refused. t1 staying at 3 shows that a refused Store
        // writes no field.
        form.t1 = 99;
        EXPECT_FALSE(form.Store(params.jpegls));
        EXPECT_EQ(params.jpegls.t1, 3);
    }
}

TEST(CodecDlgsLogic, JpegLsOptionValuesAreWrittenEvenWhenDisabled)
{
    Dicom::DcmJpegLsParams params;
    JpegLsCodecForm form;
    form.Load(params);
    // With options disabled, Store writes the flag as false and still copies all five option
    // values.
    form.optionsEnabled = false;
    form.t1 = 10;
    form.t2 = 20;
    form.t3 = 30;
    form.reset = 200;
    form.limit = 128;
    ASSERT_TRUE(form.Store(params));
    EXPECT_FALSE(params.optionsenabled);
    EXPECT_EQ(params.t1, 10);
    EXPECT_EQ(params.t2, 20);
    EXPECT_EQ(params.t3, 30);
    EXPECT_EQ(params.reset, 200);
    EXPECT_EQ(params.limit, 128);
}

// Every value the fields accept survives a save and a reload: the ends of each field's range,
// written into router.xml and read back.
TEST(CodecDlgsLogic, FieldRangesAreWhatTheReaderKeeps)
{
    // Each field pairs its allowed range with a setter and a getter that convert through uint32_t,
    // so one loop can save and reload any field at both ends of its range.
    struct Field {
        const char* name;
        CodecFieldRange range;
        void (*set)(Dicom::DcmCodecParams&, std::uint32_t);
        std::uint32_t (*get)(const Dicom::DcmCodecParams&);
    };
    const Field fields[] = {
        {"jpeg fragmentsize", kFragmentSizeRange, [](auto& p, auto v) { p.jpeg.fragmentsize = int(v); },
         [](const auto& p) { return std::uint32_t(p.jpeg.fragmentsize); }},
        {"jpeg sv", kJpegSelectionValueRange, [](auto& p, auto v) { p.jpeg.sv = int(v); },
         [](const auto& p) { return std::uint32_t(p.jpeg.sv); }},
        {"jpeg pt", kJpegPointTransformRange, [](auto& p, auto v) { p.jpeg.pt = int(v); },
         [](const auto& p) { return std::uint32_t(p.jpeg.pt); }},
        {"jpeg2000 fragmentsize", kFragmentSizeRange, [](auto& p, auto v) { p.jpeg2000.fragmentsize = int(v); },
         [](const auto& p) { return std::uint32_t(p.jpeg2000.fragmentsize); }},
        {"jpegls fragmentsize", kJpegLsFragmentSizeRange, [](auto& p, auto v) { p.jpegls.fragmentsize = int(v); },
         [](const auto& p) { return std::uint32_t(p.jpegls.fragmentsize); }},
        {"jpegls t1", kJpegLsThresholdRange, [](auto& p, auto v) { p.jpegls.t1 = uint16_t(v); },
         [](const auto& p) { return std::uint32_t(p.jpegls.t1); }},
        {"jpegls t2", kJpegLsThresholdRange, [](auto& p, auto v) { p.jpegls.t2 = uint16_t(v); },
         [](const auto& p) { return std::uint32_t(p.jpegls.t2); }},
        {"jpegls t3", kJpegLsThresholdRange, [](auto& p, auto v) { p.jpegls.t3 = uint16_t(v); },
         [](const auto& p) { return std::uint32_t(p.jpegls.t3); }},
        {"jpegls limit", kJpegLsThresholdRange, [](auto& p, auto v) { p.jpegls.limit = uint16_t(v); },
         [](const auto& p) { return std::uint32_t(p.jpegls.limit); }},
        {"jpegls reset", kJpegLsResetRange, [](auto& p, auto v) { p.jpegls.reset = uint16_t(v); },
         [](const auto& p) { return std::uint32_t(p.jpegls.reset); }},
    };
    // One path is rewritten for every value. Each pass uses a fresh configuration, so only the
    // field under test differs from the defaults.
    const TestSupport::TempDir folder;
    const std::string path = (folder / "codec-ranges.xml").string();
    for (const Field& field : fields) {
        for (const std::int64_t end : {field.range.minimum, field.range.maximum}) {
            SCOPED_TRACE(testing::Message() << field.name << " = " << end);
            DcmConfiguration written;
            // The end value goes into an otherwise default configuration, which is saved and then
            // read into a second object. The comparison therefore covers both the writer and the
            // reader.
            field.set(written.codecparams, static_cast<std::uint32_t>(end));
            ASSERT_TRUE(written.SaveXMLConfiguration(path));
            DcmConfiguration read;
            ASSERT_TRUE(read.ReadXMLConfiguration(path));
            EXPECT_EQ(field.get(read.codecparams), static_cast<std::uint32_t>(end));
        }
    }
}
