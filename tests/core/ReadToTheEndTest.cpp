// A received dataset is taken only when the walk followed it to its end and the toolkit's read
// took every byte: under the router's lenient settings the toolkit stops at a delimiter out of
// place, or skips the rest of an item whose element claims more than it holds (pixel data encoded
// as a sequence of fragments), and reports success with a cut-down dataset. Those shapes are
// refused on every road the parser has (read, read with its bytes kept, only scanned), in every
// syntax a peer may send, saying where it stopped. An item with more private creators than the
// bound is refused too (the toolkit's search among them is quadratic); the bound holds per item.

#include "ElementWriter.h"
#include "PeerDatasetSettings.h"

#include "Dicom/core/DcmBoundedParser.h"

#include "support/TestSupport.h"
#include "support/RawDeflate.h"

#include <gtest/gtest.h>

#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcuid.h>

#include <functional>
#include <memory>

using Dicom::BoundedDatasetParser;
using Result = Dicom::BoundedDatasetParser::Result;
using Bytes = std::vector<uint8_t>;

namespace {

constexpr const char* kInstance = "1.2.826.0.1.3680043.2.1143.48.1"; // 31 characters, padded to 32

using Writer = CoreTest::ElementWriter;

// The bytes in the syntax: explicit VR little endian deflated for the deflated syntax.
Bytes Encode(E_TransferSyntax xfer, const std::function<void(Writer&)>& write)
{
    const bool deflated = xfer == EXS_DeflatedLittleEndianExplicit;
    Writer w{deflated ? EXS_LittleEndianExplicit : xfer, {}};
    write(w);
    return deflated ? TestSupport::RawDeflate(w.bytes) : w.bytes;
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
             w.Uids(kInstance).Delimiter(0xE00D).Element(0x0010, 0x0010, "PN", "Doe^Jane");
             w.Header(0x7FE0, 0x0010, "OB", 2000000).Value("abcd");
         },
         "not read to its end, (fffe,e00d) at byte 74: an item delimiter outside any item"},
        {"a stray sequence delimiter after (0008,0018)", false,
         [](Writer& w) { w.Uids(kInstance).Delimiter(0xE0DD).Element(0x0010, 0x0010, "PN", "Doe^Jane"); },
         "not read to its end, (fffe,e0dd) at byte 74: a sequence delimiter outside a sequence"},
        {"a stray item at the top level", false,
         [](Writer& w) { w.Uids(kInstance).Delimiter(0xE000, 8).Element(0x0010, 0x0010, "PN", "Doe^Jane"); },
         "not read to its end, (fffe,e000) at byte 74: an item outside a sequence"},
        {"pixel data encoded as a sequence of fragments", true,
         [](Writer& w) {
             // The toolkit reads the fragment as an item whose first element claims more than the
             // item holds, skips the rest of it and reports success.
             w.Uids(kInstance).Element(0x0010, 0x0010, "PN", "Doe^Jane").Header(0x7FE0, 0x0010, "SQ", 0xFFFFFFFF);
             w.Delimiter(0xE000, 0).Delimiter(0xE000, 16).Value(std::string("\x11\x11\x22\x22", 4) + "xxxxxxxxxxxx");
             w.Delimiter(0xE0DD);
         },
         "not read to its end, (1111,2222) at byte 118: a value longer than its item"},
        {"a sequence delimiter inside a sequence of defined length, before its end", false,
         [](Writer& w) {
             w.Uids(kInstance).Header(0x0040, 0x0275, "SQ", 16).Delimiter(0xE0DD).Delimiter(0xE000, 0);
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
    const Bytes whole = Encode(EXS_LittleEndianExplicit,
                               [](Writer& w) { w.Uids(kInstance).Element(0x0010, 0x0010, "PN", "Doe^Jane"); });
    const Parsed taken = Parse(EXS_Unknown, whole, Road::Read);
    EXPECT_EQ(taken.result, Result::Parsed) << taken.reason;

    const Bytes stray = Encode(EXS_LittleEndianExplicit, [](Writer& w) {
        w.Uids(kInstance).Delimiter(0xE00D).Element(0x0010, 0x0010, "PN", "Doe^Jane");
    });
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
                w.Uids(kInstance);
                write(w, c.top);
                w.Header(0x7FD1, 0x1000, "UN", 0xFFFFFFFF); // private, no creator: a sequence as UN
                w.Delimiter(0xE000, 0xFFFFFFFF);
                Writer inside{EXS_LittleEndianImplicit, {}}; // a UN sequence's items are implicit VR
                write(inside, c.nested);
                w.Value(std::string(inside.bytes.begin(), inside.bytes.end()));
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
