// The walk that reads a received dataset's structure without building it. On real objects in
// every syntax it finds what the toolkit's full read finds (nesting, SOP Class and Instance
// UIDs); what it cannot vouch for it hands back, and the toolkit's answer stands; through the
// bounded parser a scanned dataset comes out as its UIDs and its bytes kept.

#include "Dicom/core/DcmDatasetScan.h"
#include "Dicom/core/DcmBoundedParser.h"

#include "support/DicomFiles.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcuid.h>

#include <fstream>
#include <iterator>

using Dicom::BoundedDatasetParser;
using Dicom::DatasetScan;
using TestSupport::DatasetEncoder;
using TestSupport::Text;
using Bytes = std::vector<uint8_t>;

namespace {

constexpr const char* kInstance = "1.2.826.0.1.3680043.2.1143.34.9";

// A file's dataset as it is on disk (after the meta information) and its syntax.
struct Encoded {
    Bytes bytes;
    E_TransferSyntax xfer = EXS_Unknown;
};

Encoded DatasetOf(const std::string& sample)
{
    std::ifstream in(TestSupport::SamplePath(sample), std::ios::binary);
    const Bytes file{std::istreambuf_iterator<char>(in), {}};
    Encoded encoded;
    // Preamble, "DICM", then the meta group's length element (explicit VR little endian).
    if (file.size() < 144)
        return encoded;
    const uint32_t group = file[140] | file[141] << 8 | file[142] << 16 | uint32_t(file[143]) << 24;
    encoded.bytes.assign(file.begin() + 144 + group, file.end());
    auto loaded = TestSupport::LoadSample(sample);
    encoded.xfer = loaded ? loaded->getDataset()->getOriginalXfer() : EXS_Unknown;
    return encoded;
}

// Scans the bytes as they come in pieces of `piece` bytes.
DatasetScan::Result Scan(DatasetScan& scan, const Bytes& bytes, size_t piece)
{
    for (size_t have = piece; have < bytes.size(); have += piece)
        if (scan.Advance(bytes.data(), have) != DatasetScan::Result::Scanning)
            break;
    return scan.Finish(bytes.data(), bytes.size());
}

// Feeds the bytes to the parser in PDVs of 16 KB.
BoundedDatasetParser::Result Parse(BoundedDatasetParser& parser, const Bytes& bytes)
{
    const size_t pdv = 16372;
    for (size_t at = 0; at < bytes.size(); at += pdv)
        parser.Stream().write(bytes.data() + at, static_cast<offile_off_t>(std::min(pdv, bytes.size() - at)));
    return parser.Finish();
}

// A UID as the toolkit gives it: without its padding.
std::string Trimmed(std::string value)
{
    while (!value.empty() && (value.back() == '\0' || value.back() == ' '))
        value.pop_back();
    return value;
}

const char* Name(DatasetScan::Result result)
{
    switch (result) {
    case DatasetScan::Result::Scanning: return "Scanning";
    case DatasetScan::Result::Complete: return "Complete";
    case DatasetScan::Result::TooDeep: return "TooDeep";
    case DatasetScan::Result::CutShort: return "CutShort";
    case DatasetScan::Result::Stopped: return "Stopped";
    case DatasetScan::Result::TooComplex: return "TooComplex";
    }
    return "?";
}

} // namespace

TEST(DatasetScan, RealObjectsScanAsTheToolkitReadsThem)
{
    struct Case {
        const char* sample;
        bool vouches; // the parser's scan road stands in for the read
    };
    const Case cases[] = {
        {"CT_small.dcm", true},           // explicit little endian
        {"MR_small_bigendian.dcm", true}, // explicit big endian
        {"liver_expb_1frame.dcm", true},
        {"MR_small_padded.dcm", true},
        {"test-SR.dcm", true}, // nested content
        {"reportsi.dcm", true},
        {"waveform_ecg.dcm", true},
        {"MR_small_jp2klossless.dcm", true}, // pixel data in fragments
        {"SC_rgb_rle.dcm", true},
        {"JPEG-lossy.dcm", true},
        {"UN_sequence.dcm", false}, // a sequence encoded as UN
        {"rtplan.dcm", false},      // implicit VR: walked, always read
        {"rtdose.dcm", false},
        {"MR_small_implicit.dcm", false},
        {"nested_priv_SQ.dcm", false}, // a private sequence, known by its creator
        {"priv_SQ.dcm", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sample);
        const Encoded encoded = DatasetOf(c.sample);
        ASSERT_FALSE(encoded.bytes.empty());
        BoundedDatasetParser whole(encoded.xfer);
        ASSERT_EQ(Parse(whole, encoded.bytes), BoundedDatasetParser::Result::Parsed);
        DcmDataset& read = *whole.Dataset();

        for (const size_t piece : {size_t(1), size_t(1000), encoded.bytes.size()}) {
            SCOPED_TRACE(testing::Message() << "pieces of " << piece);
            DatasetScan scan(encoded.xfer, Dicom::kMaxSequenceNesting);
            const DatasetScan::Result result = Scan(scan, encoded.bytes, piece);
            ASSERT_EQ(Name(result), std::string("Complete"));
            EXPECT_EQ(scan.Vouches(), c.vouches);
            EXPECT_EQ(scan.Nesting(), Dicom::SequenceNesting(read));
            EXPECT_EQ(Trimmed(scan.SopClassUid()), Text(read, DCM_SOPClassUID));
            EXPECT_EQ(Trimmed(scan.SopInstanceUid()), Text(read, DCM_SOPInstanceUID));
        }

        // Through the parser: the UIDs of what was scanned, the toolkit's read otherwise.
        Bytes kept;
        BoundedDatasetParser parser(encoded.xfer, Dicom::kMaxSequenceNesting, &kept, true);
        ASSERT_EQ(Parse(parser, encoded.bytes), BoundedDatasetParser::Result::Parsed);
        EXPECT_EQ(kept, encoded.bytes);
        EXPECT_EQ(parser.Complete(), !c.vouches);
        DcmDataset& out = parser.Complete() ? *parser.Dataset() : *parser.ScannedUids();
        EXPECT_EQ(Text(out, DCM_SOPClassUID), Text(read, DCM_SOPClassUID));
        EXPECT_EQ(Text(out, DCM_SOPInstanceUID), Text(read, DCM_SOPInstanceUID));
        EXPECT_EQ(out.getOriginalXfer(), encoded.xfer);
        if (parser.Complete())
            EXPECT_EQ(out.card(), read.card());
        else
            EXPECT_EQ(out.card(), 2u);
    }
}

TEST(DatasetScan, NestingIsBoundedAsByTheToolkitsRead)
{
    for (const int depth : {0, 10, 64, 65, 10000}) {
        for (const bool undefinedLengths : {true, false}) {
            SCOPED_TRACE(testing::Message()
                         << depth << " levels, " << (undefinedLengths ? "undefined lengths" : "explicit lengths"));
            const Bytes bytes = TestSupport::NestedDatasetBytes(depth, EXS_LittleEndianExplicit, undefinedLengths,
                                                                UID_SecondaryCaptureImageStorage, kInstance);
            Bytes kept;
            BoundedDatasetParser parser(EXS_LittleEndianExplicit, Dicom::kMaxSequenceNesting, &kept, true);
            const auto result = Parse(parser, bytes);
            if (depth > Dicom::kMaxSequenceNesting) {
                EXPECT_EQ(result, BoundedDatasetParser::Result::TooDeep);
                EXPECT_EQ(parser.Dataset(), nullptr);
                EXPECT_TRUE(kept.empty());
                continue;
            }
            ASSERT_EQ(result, BoundedDatasetParser::Result::Parsed);
            EXPECT_FALSE(parser.Complete());
            EXPECT_EQ(parser.Nesting(), depth);
            EXPECT_EQ(Text(*parser.ScannedUids(), DCM_SOPInstanceUID), kInstance);
            EXPECT_EQ(kept, bytes);
        }
    }
}

// The UIDs are those of the top level: the same tags inside an item are not taken, and of two,
// the first counts, as in the toolkit's read.
TEST(DatasetScan, UidsComeFromTheTopLevel)
{
    DatasetEncoder e;
    e.OpenSequence(0x0008, 0x0006)
        .Delimiter(0xE000, 0xFFFFFFFF)
        .Element(0x0008, 0x0016, "UI", "1.2.3.4")
        .Element(0x0008, 0x0018, "UI", "9.9.9.9.")
        .Delimiter(0xE00D)
        .Delimiter(0xE0DD)
        .Element(0x0008, 0x0016, "UI", std::string(UID_SecondaryCaptureImageStorage) + '\0')
        .Element(0x0008, 0x0018, "UI", std::string(kInstance) + '\0')
        .Element(0x0008, 0x0018, "UI", "5.5.5.5.");
    DatasetScan scan(EXS_LittleEndianExplicit, Dicom::kMaxSequenceNesting);
    ASSERT_EQ(Name(Scan(scan, e.bytes, 3)), std::string("Complete"));
    EXPECT_EQ(Trimmed(scan.SopClassUid()), UID_SecondaryCaptureImageStorage);
    EXPECT_EQ(Trimmed(scan.SopInstanceUid()), kInstance);
    EXPECT_EQ(scan.Nesting(), 1);
    // The second Instance UID is the toolkit's to drop: the parser reads this one.
    EXPECT_FALSE(scan.Vouches());

    // A dataset without them is not left scanned (it is refused further on): the toolkit reads it.
    DatasetEncoder bare;
    bare.Element(0x0010, 0x0010, "PN", "Doe^Jane");
    Bytes kept;
    BoundedDatasetParser parser(EXS_LittleEndianExplicit, Dicom::kMaxSequenceNesting, &kept, true);
    ASSERT_EQ(Parse(parser, bare.bytes), BoundedDatasetParser::Result::Parsed);
    EXPECT_TRUE(parser.Complete());
    EXPECT_EQ(Text(*parser.Dataset(), DCM_PatientName), "Doe^Jane");
}

// What the walk cannot vouch for goes to the toolkit, whose answer is the parser's answer as if
// there had been no scan; what is cut short, or what the walk cannot follow to its end, is refused
// by both before anything is read.
TEST(DatasetScan, WhatItCannotVouchForTheToolkitReads)
{
    const std::string uid = std::string(kInstance) + '\0';
    const std::string sopClass = std::string(UID_SecondaryCaptureImageStorage) + '\0';
    struct Case {
        const char* what;
        E_TransferSyntax xfer;
        Bytes bytes;
        DatasetScan::Result walked;
    };
    std::vector<Case> cases;
    auto start = [&](bool big = false) {
        DatasetEncoder e(big);
        e.Element(0x0008, 0x0016, "UI", sopClass).Element(0x0008, 0x0018, "UI", uid);
        return e;
    };
    {
        DatasetEncoder e = start(); // a sequence encoded as UN: walked in implicit VR, read
        e.OpenSequence(0x0009, 0x1010, "UN").Delimiter(0xE000, 0xFFFFFFFF).Delimiter(0xE00D).Delimiter(0xE0DD);
        cases.push_back({"UN of undefined length", EXS_LittleEndianExplicit, e.bytes, DatasetScan::Result::Complete});
    }
    {
        DatasetEncoder e = start();
        e.Element(0x0010, 0x0010, "ZZ", "Doe^Jane");
        cases.push_back({"a VR the standard does not have", EXS_LittleEndianExplicit, e.bytes,
                         DatasetScan::Result::CutShort}); // read with a 32-bit length, as the toolkit does
    }
    {
        DatasetEncoder e = start(); // an item of 8 bytes whose element claims 20
        e.Element(0x0040, 0x0275, "SQ", "", 16).Delimiter(0xE000, 8);
        e.Element(0x0040, 0x0009, "SH", "STEP1 ", 20);
        cases.push_back({"length past its item", EXS_LittleEndianExplicit, e.bytes, DatasetScan::Result::Stopped});
    }
    {
        DatasetEncoder e = start();
        e.Element(0x0010, 0x0010, "PN", "Doe^Jane");
        e.bytes.resize(e.bytes.size() - 4);
        cases.push_back({"value cut short", EXS_LittleEndianExplicit, e.bytes, DatasetScan::Result::CutShort});
    }
    {
        DatasetEncoder e = start();
        e.OpenSequence(0x0040, 0x0275).Delimiter(0xE000, 0xFFFFFFFF);
        cases.push_back({"sequence left open", EXS_LittleEndianExplicit, e.bytes, DatasetScan::Result::CutShort});
    }
    {
        DatasetEncoder e(true);
        e.Element(0x0008, 0x0016, "UI", sopClass).Element(0x0010, 0x0010, "PN", "Doe^Jane");
        e.Element(0x0008, 0x0018, "UI", uid);
        cases.push_back({"elements out of order", EXS_BigEndianExplicit, e.bytes, DatasetScan::Result::Complete});
    }
    {
        DatasetEncoder e;
        e.Element(0x0008, 0x0016, "UI", sopClass).Element(0x0008, 0x0018, "LO", uid);
        cases.push_back({"SOP Instance UID as LO", EXS_LittleEndianExplicit, e.bytes, DatasetScan::Result::Complete});
    }
    {
        DatasetEncoder e = start(); // encapsulated pixel data in a native syntax
        e.OpenSequence(0x7FE0, 0x0010, "OB").Delimiter(0xE000, 0).Delimiter(0xE000, 4);
        e.bytes.insert(e.bytes.end(), {1, 2, 3, 4});
        e.Delimiter(0xE0DD);
        cases.push_back(
            {"fragments in explicit little endian", EXS_LittleEndianExplicit, e.bytes, DatasetScan::Result::Complete});
    }
    {
        DatasetEncoder e = start(); // native pixel data in an encapsulated syntax
        e.Element(0x7FE0, 0x0010, "OB", std::string(4, '\x7F'));
        cases.push_back({"native pixel data in RLE", EXS_RLELossless, e.bytes, DatasetScan::Result::Complete});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DatasetScan scan(c.xfer, Dicom::kMaxSequenceNesting);
        EXPECT_EQ(Name(Scan(scan, c.bytes, c.bytes.size())), std::string(Name(c.walked)));
        EXPECT_FALSE(scan.Vouches());

        BoundedDatasetParser plain(c.xfer);
        const auto expected = Parse(plain, c.bytes);
        if (c.walked == DatasetScan::Result::CutShort || c.walked == DatasetScan::Result::Stopped) {
            EXPECT_EQ(expected, BoundedDatasetParser::Result::Malformed);
        }
        Bytes kept;
        BoundedDatasetParser scanning(c.xfer, Dicom::kMaxSequenceNesting, &kept, true);
        EXPECT_EQ(Parse(scanning, c.bytes), expected);
        EXPECT_TRUE(scanning.Complete());
        EXPECT_EQ(std::string(scanning.ParseError().text()), plain.ParseError().text());
        if (expected == BoundedDatasetParser::Result::Parsed) {
            ASSERT_NE(scanning.Dataset(), nullptr);
            EXPECT_EQ(scanning.Dataset()->card(), plain.Dataset()->card());
            EXPECT_EQ(Text(*scanning.Dataset(), DCM_SOPInstanceUID), Text(*plain.Dataset(), DCM_SOPInstanceUID));
        }
    }
}
