// A received dataset is taken only when the walk followed it to its end and the toolkit's read
// took every byte: under the router's lenient settings the toolkit stops at a delimiter out of
// place, or skips the rest of an item whose element claims more than it holds (pixel data encoded
// as a sequence of fragments), and reports success with a cut-down dataset. Those shapes are
// refused on every road the parser has (read, read with its bytes kept, only scanned), in every
// syntax a peer may send, saying where it stopped. An item with more private creators than the
// bound is refused too (the toolkit's search among them is quadratic); the bound holds per item.

#include "PeerDatasetSettings.h"

#include "Dicom/core/DcmBoundedParser.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcuid.h>

#include <zlib.h>

#include <functional>
#include <memory>

using Dicom::BoundedDatasetParser;
using Result = Dicom::BoundedDatasetParser::Result;
using Bytes = std::vector<uint8_t>;

namespace {

constexpr const char* kInstance = "1.2.826.0.1.3680043.2.1143.48.1"; // 31 characters, padded to 32

// Element headers written by hand in explicit VR little or big endian, or implicit VR.
struct Writer {
    E_TransferSyntax xfer;
    Bytes bytes;

    bool Big() const { return xfer == EXS_BigEndianExplicit; }
    bool Implicit() const { return xfer == EXS_LittleEndianImplicit; }
    void U16(uint16_t v)
    {
        bytes.push_back(static_cast<uint8_t>(Big() ? v >> 8 : v));
        bytes.push_back(static_cast<uint8_t>(Big() ? v : v >> 8));
    }
    void U32(uint32_t v)
    {
        U16(static_cast<uint16_t>(Big() ? v >> 16 : v));
        U16(static_cast<uint16_t>(Big() ? v : v >> 16));
    }
    Writer& Header(uint16_t group, uint16_t element, const char* vr, uint32_t length)
    {
        U16(group);
        U16(element);
        const std::string name = vr;
        if (Implicit()) {
            U32(length);
        } else if (name == "OB" || name == "SQ" || name == "UN") {
            bytes.insert(bytes.end(), {static_cast<uint8_t>(vr[0]), static_cast<uint8_t>(vr[1]), 0, 0});
            U32(length);
        } else {
            bytes.insert(bytes.end(), {static_cast<uint8_t>(vr[0]), static_cast<uint8_t>(vr[1])});
            U16(static_cast<uint16_t>(length));
        }
        return *this;
    }
    Writer& Element(uint16_t group, uint16_t element, const char* vr, const std::string& value)
    {
        Header(group, element, vr, static_cast<uint32_t>(value.size()));
        bytes.insert(bytes.end(), value.begin(), value.end());
        return *this;
    }
    Writer& Raw(const std::string& value)
    {
        bytes.insert(bytes.end(), value.begin(), value.end());
        return *this;
    }
    Writer& Delimiter(uint16_t element, uint32_t length = 0)
    {
        U16(0xFFFE);
        U16(element);
        U32(length);
        return *this;
    }
    // SOP Class and Instance UID: 26 + 8 and 32 + 8 bytes.
    Writer& Uids()
    {
        return Element(0x0008, 0x0016, "UI", std::string(UID_SecondaryCaptureImageStorage) + '\0')
            .Element(0x0008, 0x0018, "UI", std::string(kInstance) + '\0');
    }
};

Bytes Deflated(const Bytes& bytes)
{
    Bytes packed(compressBound(static_cast<uLong>(bytes.size())) + 2);
    z_stream zs{};
    deflateInit2(&zs, Z_BEST_SPEED, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    zs.next_in = const_cast<Bytef*>(bytes.data());
    zs.avail_in = static_cast<uInt>(bytes.size());
    zs.next_out = packed.data();
    zs.avail_out = static_cast<uInt>(packed.size());
    deflate(&zs, Z_FINISH);
    packed.resize(zs.total_out);
    deflateEnd(&zs);
    return packed;
}

// The bytes in the syntax: explicit VR little endian deflated for the deflated syntax.
Bytes Encode(E_TransferSyntax xfer, const std::function<void(Writer&)>& write)
{
    const bool deflated = xfer == EXS_DeflatedLittleEndianExplicit;
    Writer w{deflated ? EXS_LittleEndianExplicit : xfer, {}};
    write(w);
    return deflated ? Deflated(w.bytes) : w.bytes;
}

// The roads of a received object through the parser.
enum class Road { Read, ReadKept, Scanned };

const char* Name(Road road)
{
    switch (road) {
    case Road::Read: return "read";
    case Road::ReadKept: return "read, bytes kept";
    case Road::Scanned: return "only scanned";
    }
    return "?";
}

struct Parsed {
    Result result;
    std::string reason;
    bool datasetLeft;
    bool bytesLeft;
};

// Feeds the bytes in PDVs of 16 KB on the road.
Parsed Parse(E_TransferSyntax xfer, const Bytes& bytes, Road road)
{
    Bytes kept = {1, 2, 3}; // what an earlier object left
    BoundedDatasetParser parser(xfer, Dicom::kMaxSequenceNesting, road == Road::Read ? nullptr : &kept,
                                road == Road::Scanned);
    const size_t pdv = 16372;
    for (size_t at = 0; at < bytes.size(); at += pdv)
        parser.Stream().write(bytes.data() + at, static_cast<offile_off_t>(std::min(pdv, bytes.size() - at)));
    const Result result = parser.Finish();
    return {result, parser.ParseError().text(), parser.Dataset() != nullptr || parser.ScannedUids() != nullptr,
            road != Road::Read && !kept.empty()};
}

} // namespace

TEST(ReadToTheEnd, DatasetsTheReadStopsShortOfAreRefusedOnEveryRoad)
{
    struct Shape {
        const char* name;
        bool explicitVrOnly;
        std::function<void(Writer&)> write;
        const char* reason;
        const char* implicitReason = nullptr; // where a sequence's header is shorter in implicit VR
    };
    const Shape shapes[] = {
        {"a stray item delimiter after (0008,0018), then a value claiming 2 MB", false,
         [](Writer& w) {
             w.Uids().Delimiter(0xE00D).Element(0x0010, 0x0010, "PN", "Doe^Jane");
             w.Header(0x7FE0, 0x0010, "OB", 2000000).Raw("abcd");
         },
         "not read to its end, (fffe,e00d) at byte 74: an item delimiter outside any item"},
        {"a stray sequence delimiter after (0008,0018)", false,
         [](Writer& w) { w.Uids().Delimiter(0xE0DD).Element(0x0010, 0x0010, "PN", "Doe^Jane"); },
         "not read to its end, (fffe,e0dd) at byte 74: a sequence delimiter outside a sequence"},
        {"a stray item at the top level", false,
         [](Writer& w) { w.Uids().Delimiter(0xE000, 8).Element(0x0010, 0x0010, "PN", "Doe^Jane"); },
         "not read to its end, (fffe,e000) at byte 74: an item outside a sequence"},
        {"pixel data encoded as a sequence of fragments", true,
         [](Writer& w) {
             // The toolkit reads the fragment as an item whose first element claims more than the
             // item holds, skips the rest of it and reports success.
             w.Uids().Element(0x0010, 0x0010, "PN", "Doe^Jane").Header(0x7FE0, 0x0010, "SQ", 0xFFFFFFFF);
             w.Delimiter(0xE000, 0).Delimiter(0xE000, 16).Raw(std::string("\x11\x11\x22\x22", 4) + "xxxxxxxxxxxx");
             w.Delimiter(0xE0DD);
         },
         "not read to its end, (1111,2222) at byte 118: a value longer than its item"},
        {"a sequence delimiter inside a sequence of defined length, before its end", false,
         [](Writer& w) {
             w.Uids().Header(0x0040, 0x0275, "SQ", 16).Delimiter(0xE0DD).Delimiter(0xE000, 0);
             w.Element(0x0040, 0x0280, "ST", "text");
         },
         "not read to its end, (fffe,e0dd) at byte 86: a sequence delimiter before the end of (0040,0275) of "
         "defined length",
         "not read to its end, (fffe,e0dd) at byte 82: a sequence delimiter before the end of (0040,0275) of "
         "defined length"},
    };
    for (const bool routerSettings : {false, true}) {
        std::unique_ptr<PeerDatasetSettings> settings;
        if (routerSettings)
            settings = std::make_unique<PeerDatasetSettings>();
        for (const E_TransferSyntax xfer : {EXS_LittleEndianExplicit, EXS_BigEndianExplicit, EXS_LittleEndianImplicit,
                                            EXS_DeflatedLittleEndianExplicit}) {
            for (const Shape& shape : shapes) {
                if (shape.explicitVrOnly && xfer == EXS_LittleEndianImplicit)
                    continue;
                const Bytes bytes = Encode(xfer, shape.write);
                for (const Road road : {Road::Read, Road::ReadKept, Road::Scanned}) {
                    SCOPED_TRACE(testing::Message()
                                 << (routerSettings ? "router's settings, " : "toolkit's defaults, ")
                                 << DcmXfer(xfer).getXferName() << ", " << shape.name << ", " << Name(road));
                    const Parsed parsed = Parse(xfer, bytes, road);
                    EXPECT_EQ(parsed.result, Result::Malformed);
                    EXPECT_EQ(parsed.reason, xfer == EXS_LittleEndianImplicit && shape.implicitReason != nullptr
                                                 ? shape.implicitReason
                                                 : shape.reason);
                    EXPECT_FALSE(parsed.datasetLeft);
                    EXPECT_FALSE(parsed.bytesLeft);
                }
            }
        }
    }
}

// Where no walk runs (no syntax given: the toolkit finds it from the first bytes), the read alone
// must take every byte; one that stops at a stray delimiter and calls it success is refused.
TEST(ReadToTheEnd, AReadThatStopsShortWithoutAWalkIsRefused)
{
    const PeerDatasetSettings routerSettings;
    const Bytes whole =
        Encode(EXS_LittleEndianExplicit, [](Writer& w) { w.Uids().Element(0x0010, 0x0010, "PN", "Doe^Jane"); });
    const Parsed taken = Parse(EXS_Unknown, whole, Road::Read);
    EXPECT_EQ(taken.result, Result::Parsed) << taken.reason;

    const Bytes stray = Encode(EXS_LittleEndianExplicit,
                               [](Writer& w) { w.Uids().Delimiter(0xE00D).Element(0x0010, 0x0010, "PN", "Doe^Jane"); });
    const Parsed refused = Parse(EXS_Unknown, stray, Road::Read);
    EXPECT_EQ(refused.result, Result::Malformed);
    EXPECT_EQ(refused.reason, "not read to its end, the read stops at byte 82 of 98 after (0008,0018)");
    EXPECT_FALSE(refused.datasetLeft);
}

TEST(ReadToTheEnd, ItemsWithMorePrivateCreatorsThanTheBoundAreRefused)
{
    // `creators` private creators in the item (groups 0009, 000b, ... each with up to 240), one
    // private element of the last block; `nested`: the same again in an item of a sequence.
    const auto write = [](Writer& w, int creators) {
        uint16_t group = 0x0009;
        for (int n = 0; n < creators; ++n) {
            group = static_cast<uint16_t>(0x0009 + 2 * (n / 240));
            w.Element(group, static_cast<uint16_t>(0x0010 + n % 240), "LO", "CREATOR ");
        }
        if (creators > 0)
            w.Element(group, static_cast<uint16_t>((0x0010 + (creators - 1) % 240) << 8 | 0x01), "LO", "value ");
    };
    struct Case {
        int top;
        int nested;
        Result expected;
    };
    const Case cases[] = {
        {Dicom::kMaxPrivateCreators, 0, Result::Parsed},
        {Dicom::kMaxPrivateCreators, Dicom::kMaxPrivateCreators, Result::Parsed}, // the bound holds per item
        {Dicom::kMaxPrivateCreators + 1, 0, Result::Malformed},
        {1, Dicom::kMaxPrivateCreators + 1, Result::Malformed},
    };
    const PeerDatasetSettings routerSettings;
    for (const E_TransferSyntax xfer :
         {EXS_LittleEndianExplicit, EXS_LittleEndianImplicit, EXS_DeflatedLittleEndianExplicit}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message()
                         << DcmXfer(xfer).getXferName() << ", " << c.top << " creators, " << c.nested << " in an item");
            const Bytes bytes = Encode(xfer, [&](Writer& w) {
                w.Uids();
                write(w, c.top);
                w.Header(0x7FD1, 0x1000, "UN", 0xFFFFFFFF); // private, no creator: a sequence as UN
                w.Delimiter(0xE000, 0xFFFFFFFF);
                Writer inside{EXS_LittleEndianImplicit, {}}; // a UN sequence's items are implicit VR
                write(inside, c.nested);
                w.Raw(std::string(inside.bytes.begin(), inside.bytes.end()));
                w.Delimiter(0xE00D).Delimiter(0xE0DD);
            });
            for (const Road road : {Road::Read, Road::Scanned}) {
                SCOPED_TRACE(Name(road));
                const Parsed parsed = Parse(xfer, bytes, road);
                EXPECT_EQ(parsed.result, c.expected) << parsed.reason;
                if (c.expected == Result::Malformed) {
                    EXPECT_EQ(parsed.reason.rfind("too complex, (", 0), 0u) << parsed.reason;
                    EXPECT_NE(parsed.reason.find(": more than 1000 private creators in one item"), std::string::npos)
                        << parsed.reason;
                    EXPECT_FALSE(parsed.datasetLeft);
                }
            }
        }
    }
}
