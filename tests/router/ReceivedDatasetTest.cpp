// Datasets a sender gets wrong, through the real Router program from a raw upper-layer client:
// cut short in every shape, or in a shape the read stops short of (a stray delimiter, pixel data
// encoded as a sequence), on every road an object can take (passed through after a read, only
// scanned, pseudonymised, converted, spooled for forwarding), each refused with a failure status
// and nothing of it sent on, while the association goes on; an element out of order read alike in
// small and in large PDVs; a deflated dataset that would inflate without end, and a value that
// claims 4 GiB, refused without the memory they ask for; an object with a hundred thousand
// private creators refused at once, as too complex.

#include "support/DicomFiles.h"
#include "support/RawPdu.h"
#include "support/RouterFixture.h"
#include "support/StoreScp.h"
#include "support/StoreTestSupport.h"
#include "support/TestSupport.h"
#include "support/RawDeflate.h"

#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcuid.h>

#include <gtest/gtest.h>

#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <functional>
#include <iostream>
#include <iterator>
#include <map>
#include <set>

using namespace StoreTest;
using namespace TestSupport;
using namespace std::chrono_literals;

namespace {

constexpr const char* kSecondaryCapture = UID_SecondaryCaptureImageStorage;
constexpr const char* kCtImage = UID_CTImageStorage;

std::string Even(std::string uid)
{
    if (uid.size() % 2 != 0)
        uid.push_back('\0');
    return uid;
}

// A small Secondary Capture object in explicit VR little endian: (0008,0016), (0008,0018) and
// (0010,0010); with the UIDs of this file (up to 34 bytes) the last one begins at byte 76.
Bytes Good(const std::string& uid)
{
    DatasetEncoder e;
    e.Element(0x0008, 0x0016, "UI", Even(kSecondaryCapture))
        .Element(0x0008, 0x0018, "UI", Even(uid))
        .Element(0x0010, 0x0010, "PN", "Doe^Jane");
    return e.bytes;
}

struct Shape {
    const char* name;
    std::function<void(DatasetEncoder&)> tail; // appended to a good object
    const char* reason;                        // the ERROR line's reason
};

// Inserts the bytes right after (0008,0018).
void AfterInstanceUid(DatasetEncoder& e, const Bytes& bytes)
{
    const Bytes name = {0x10, 0x00, 0x10, 0x00};
    const auto at = std::search(e.bytes.begin(), e.bytes.end(), name.begin(), name.end());
    e.bytes.insert(at, bytes.begin(), bytes.end());
}

// The ways a dataset can end too early, or hold what the read stops short of; every one has an
// even length, as PDVs must.
const std::vector<Shape>& CutShapes()
{
    static const std::vector<Shape> shapes = {
        {"a value shorter than its length",
         [](DatasetEncoder& e) { e.Element(0x7FE0, 0x0010, "OB", std::string(16, 'x'), 200000); },
         "cut short, ends inside the value of (7fe0,0010): 200000 bytes claimed, 16 arrived"},
        {"a header cut inside its tag",
         [](DatasetEncoder& e) {
             e.bytes.insert(e.bytes.end(), {0x10, 0x00});
         },
         "cut short, ends inside an element header"},
        {"a header cut inside its length",
         [](DatasetEncoder& e) {
             e.Element(0x7FE0, 0x0010, "OB", "");
             e.bytes.resize(e.bytes.size() - 2);
         },
         "cut short, ends inside an element header"},
        {"a sequence of defined length running past the end",
         [](DatasetEncoder& e) {
             e.Element(0x0040, 0x0275, "SQ", "", 40).Delimiter(0xE000, 32).Element(0x0040, 0x0009, "SH", "STEP1 ");
         },
         "cut short, ends inside an item of (0040,0275)"},
        {"a sequence of undefined length never closed",
         [](DatasetEncoder& e) {
             e.OpenSequence(0x0040, 0x0275).Delimiter(0xE000, 0xFFFFFFFF).Element(0x0040, 0x0009, "SH", "STEP1 ");
         },
         "cut short, ends inside an item of (0040,0275)"},
        {"a value claiming 4 GiB",
         [](DatasetEncoder& e) { e.Element(0x7FE0, 0x0010, "OB", std::string(16, 'x'), 0xFFFFFFF0); },
         "cut short, ends inside the value of (7fe0,0010): 4294967280 bytes claimed, 16 arrived"},
        // Found by the fuzz target: the toolkit's lenient read takes the open sequence as complete.
        {"a sequence whose item is closed and whose delimiter never comes",
         [](DatasetEncoder& e) {
             e.OpenSequence(0x0040, 0x0275)
                 .Delimiter(0xE000, 0xFFFFFFFF)
                 .Element(0x0040, 0x0009, "SH", "STEP1 ")
                 .Delimiter(0xE00D);
         },
         "cut short, ends inside (0040,0275)"},
        // The toolkit's lenient read stops at these and reports success with what came before.
        {"a stray item delimiter right after (0008,0018), pixel data claiming 2 MB with 4 bytes after it",
         [](DatasetEncoder& e) {
             AfterInstanceUid(e, {0xFE, 0xFF, 0x0D, 0xE0, 0, 0, 0, 0});
             e.Element(0x7FE0, 0x0010, "OB", "abcd", 2000000);
         },
         "not read to its end, (fffe,e00d) at byte 76: an item delimiter outside any item"},
        {"a stray sequence delimiter right after (0008,0018)",
         [](DatasetEncoder& e) {
             AfterInstanceUid(e, {0xFE, 0xFF, 0xDD, 0xE0, 0, 0, 0, 0});
         },
         "not read to its end, (fffe,e0dd) at byte 76: a sequence delimiter outside a sequence"},
        {"pixel data encoded as a sequence of fragments",
         [](DatasetEncoder& e) {
             // The read took the fragment for an item whose element claims more than the item
             // holds, skipped the rest of it and reported success.
             e.OpenSequence(0x7FE0, 0x0010).Delimiter(0xE000, 0).Delimiter(0xE000, 16);
             e.bytes.insert(e.bytes.end(), {0x11, 0x11, 0x22, 0x22});
             e.bytes.insert(e.bytes.end(), 12, 'x');
             e.Delimiter(0xE0DD);
         },
         "not read to its end, (1111,2222) at byte 120: a value longer than its item"},
    };
    return shapes;
}

// An association from SRC to `called` with one context for the SOP class in the syntax.
bool Associate(RawDicomClient& client, int port, const std::string& called, const std::string& sopClass,
               const std::string& syntax)
{
    if (!client.Connect(port))
        return false;
    RawAssociateRQ rq;
    rq.callingAETitle = "SRC";
    rq.calledAETitle = called;
    rq.contexts = {RawPresentationContext{1, sopClass, {syntax}}};
    return client.Associate(rq).type == 0x02;
}

// One C-STORE of the bytes in PDVs of at most `pdv` bytes; the response status, or -1.
int Store(RawDicomClient& client, const Bytes& dataset, const std::string& sopClass, const std::string& uid,
          uint16_t messageId, size_t pdv = 16372)
{
    std::vector<RawCommandElement> command = RawRequest(0x0001, sopClass, messageId, 0x0000);
    command.push_back(RawUI(0x1000, uid));
    if (!client.SendCommand(1, command) || !client.SendDataset(1, dataset, pdv))
        return -1;
    const std::optional<RawCommand> answer = DecodeCommandPData(client.Read(60s));
    return answer && answer->status ? *answer->status : -1;
}

std::set<std::string> SpooledInstances(const fs::path& spool)
{
    std::set<std::string> names;
    if (fs::exists(spool))
        for (const auto& entry : fs::recursive_directory_iterator(spool))
            if (entry.is_regular_file())
                names.insert(entry.path().filename().string());
    return names;
}

Bytes FileBytes(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

// The dataset of a file as it is on disk (after the meta information).
Bytes DatasetBytes(const fs::path& file)
{
    const Bytes bytes = FileBytes(file);
    const uint32_t group = bytes[140] | bytes[141] << 8 | bytes[142] << 16 | uint32_t(bytes[143]) << 24;
    return Bytes(bytes.begin() + 144 + group, bytes.end());
}

std::vector<DcmTagKey> Tags(DcmItem& item)
{
    std::vector<DcmTagKey> tags;
    for (DcmObject* element = item.nextInContainer(nullptr); element != nullptr;
         element = item.nextInContainer(element))
        tags.push_back(element->getTag());
    return tags;
}

} // namespace

TEST(ReceivedDataset, CutShortIsRefusedOnEveryRoadAndNothingGoesOn)
{
    struct Road {
        const char* name;
        std::vector<std::string> sinkOptions;
        bool scanned; // a good object first: the destination is open and takes the syntax
        std::function<void(RouterXml&, int sinkPort, const fs::path& spool)> configure;
    };
    const Road roads[] = {
        {"passed through after a read",
         {},
         false,
         [](RouterXml& c, int sink, const fs::path&) {
             c.Entity("SINK", sink, {{"enableconversion", "false"}});
         }},
        {"only scanned",
         {},
         true,
         [](RouterXml& c, int sink, const fs::path&) {
             c.Entity("SINK", sink, {{"enableconversion", "false"}});
         }},
        {"pseudonymised",
         {},
         false,
         [](RouterXml& c, int sink, const fs::path&) { c.Entity("SINK", sink).Set("dicom", "enablepseudo", true); }},
        {"converted",
         {"+xi"},
         false,
         [](RouterXml& c, int sink, const fs::path&) {
             c.Entity("SINK", sink, {{"enableconversion", "true"}});
         }},
        {"spooled for forwarding",
         {},
         false,
         [](RouterXml& c, int sink, const fs::path& spool) {
             c.Entity("SINK", sink)
                 .Entity("ARCHIVE", FreePort())
                 .Set("forward", "enable", true)
                 .Set("forward", "storefolder", spool.string())
                 .Child("forward", "<forwardlist><action status=\"1\" description=\"all\" type=\"0\" priority=\"0\" "
                                   "aetitle=\"ARCHIVE\" /></forwardlist>");
         }},
    };
    for (const Road& road : roads) {
        SCOPED_TRACE(road.name);
        StoreScp sink;
        ASSERT_TRUE(sink.Start("SINK", road.sinkOptions));
        RouterFixture router;
        const fs::path spool = router.Folder() / "spool";
        fs::create_directories(spool);
        router.Config().Entity("SRC", 104).Access("SINK");
        road.configure(router.Config(), sink.Port(), spool);
        ASSERT_TRUE(router.Start()) << router.Diagnostics();
        const long peakBefore = ProcessMemoryKiB(router.Pid(), "VmPeak");

        std::set<std::string> good;
        int association = 0;
        for (const Shape& shape : CutShapes()) {
            SCOPED_TRACE(shape.name);
            ++association;
            const std::string base = "1.2.826.0.1.3680043.2.1143.41." + std::to_string(association);
            RawDicomClient client;
            ASSERT_TRUE(
                Associate(client, router.Port(), "SINK", kSecondaryCapture, UID_LittleEndianExplicitTransferSyntax));
            uint16_t message = 1;
            if (road.scanned) {
                ASSERT_EQ(Store(client, Good(base + ".1"), kSecondaryCapture, base + ".1", message++), 0x0000);
                good.insert(base + ".1");
            }
            DatasetEncoder cut;
            cut.bytes = Good(base + ".2");
            shape.tail(cut);
            EXPECT_EQ(Store(client, cut.bytes, kSecondaryCapture, base + ".2", message++), 0xA700) << router.Log();
            // The association goes on.
            EXPECT_EQ(Store(client, Good(base + ".3"), kSecondaryCapture, base + ".3", message++), 0x0000);
            good.insert(base + ".3");
            EXPECT_TRUE(client.Release());
            EXPECT_TRUE(router.WaitForLogLine("ERROR", "SCP-" + std::to_string(association) +
                                                           ": Dataset refused (cannot be read: " + shape.reason + ")"))
                << router.Log();
        }
        ASSERT_TRUE(sink.WaitForFiles(good.size())) << router.Log();
        EXPECT_EQ(sink.InstanceUids(), good);
        for (const std::string& name : SpooledInstances(spool))
            EXPECT_FALSE(name.size() > 2 && name.compare(name.size() - 2, 2, ".2") == 0) << "spooled: " << name;
        // The 4 GiB that a value claimed were never asked for.
        EXPECT_LT(ProcessMemoryKiB(router.Pid(), "VmPeak") - peakBefore, 2L << 20);
        EXPECT_FALSE(router.LogContains("ERROR", "DIMSE Failure")) << router.Log();
        EXPECT_EQ(router.Stop(), 0);
    }
}

// The toolkit's incremental reader, fed piece by piece, read this object differently for
// different splits (in 70-byte pieces it found garbage elements and lost study, series and pixel
// data). Read in one go it is the same object in any PDVs.
TEST(ReceivedDataset, ElementOutOfOrderIsReadAlikeInSmallAndLargePdvs)
{
    // CT_small with its private (0009,1031) moved before (0008,0016).
    const Bytes original = DatasetBytes(SamplePath("CT_small.dcm"));
    DatasetEncoder moved;
    const Bytes needle = {0x09, 0x00, 0x31, 0x10};
    const auto at = std::search(original.begin(), original.end(), needle.begin(), needle.end());
    ASSERT_NE(at, original.end());
    const size_t length = 8 + (at[6] | at[7] << 8);
    const Bytes classTag = {0x08, 0x00, 0x16, 0x00};
    const auto before = std::search(original.begin(), original.end(), classTag.begin(), classTag.end());
    ASSERT_LT(before, at);
    moved.bytes.assign(original.begin(), before);
    moved.bytes.insert(moved.bytes.end(), at, at + static_cast<std::ptrdiff_t>(length));
    moved.bytes.insert(moved.bytes.end(), before, at);
    moved.bytes.insert(moved.bytes.end(), at + static_cast<std::ptrdiff_t>(length), original.end());
    ASSERT_EQ(moved.bytes.size(), original.size());
    auto reference = LoadSampleDataset("CT_small.dcm");
    const std::string instance = Text(*reference, DCM_SOPInstanceUID);

    StoreScp sink;
    ASSERT_TRUE(sink.Start("SINK"));
    RouterFixture router;
    router.Config().Entity("SRC", 104).Entity("SINK", sink.Port()).Access("SINK").Set("dicom", "enablepseudo", true);
    ASSERT_TRUE(router.Start()) << router.Diagnostics();
    // The same object twice, the second with another last digit of its instance UID (the same
    // length), so that both arrive as files of their own.
    std::map<std::string, size_t> pdvOf;
    for (const size_t pdv : {size_t(70), size_t(16372)}) {
        std::string uid = instance;
        Bytes bytes = moved.bytes;
        if (pdv != 70) {
            const auto at = std::search(bytes.begin(), bytes.end(), instance.begin(), instance.end());
            ASSERT_NE(at, bytes.end());
            uid.back() = uid.back() == '9' ? '8' : '9';
            std::copy(uid.begin(), uid.end(), at);
        }
        pdvOf[uid] = pdv;
        RawDicomClient client;
        ASSERT_TRUE(Associate(client, router.Port(), "SINK", kCtImage, UID_LittleEndianExplicitTransferSyntax));
        EXPECT_EQ(Store(client, bytes, kCtImage, uid, 1, pdv), 0x0000) << pdv << router.Log();
        EXPECT_TRUE(client.Release());
    }
    ASSERT_TRUE(sink.WaitForFiles(2)) << router.Log();
    for (const fs::path& file : sink.Files()) {
        auto received = LoadDicomFile(file);
        ASSERT_TRUE(received);
        DcmDataset& dataset = *received->getDataset();
        SCOPED_TRACE(testing::Message() << "PDVs of " << pdvOf[Text(dataset, DCM_SOPInstanceUID)] << " bytes");
        EXPECT_EQ(testing::PrintToString(Tags(dataset)), testing::PrintToString(Tags(*reference)));
        EXPECT_EQ(Text(dataset, DCM_StudyInstanceUID), Text(*reference, DCM_StudyInstanceUID));
        EXPECT_EQ(Text(dataset, DCM_SeriesInstanceUID), Text(*reference, DCM_SeriesInstanceUID));
        EXPECT_EQ(DecodedPixels(dataset), DecodedPixels(*reference));
    }
    EXPECT_EQ(router.Stop(), 0);
}

// Half a gigabyte of zeros in a deflated dataset of some two megabytes: refused once the inflated
// bytes pass the bound, with the router's memory far below what the whole would take.
TEST(ReceivedDataset, DeflatedDatasetInflatingPastTheBoundIsRefused)
{
    const std::string uid = "1.2.826.0.1.3680043.2.1143.41.99";
    DatasetEncoder plain;
    plain.bytes = Good(uid);
    plain.Element(0x0009, 0x0010, "LO", "QUENDRA TEST").Element(0x0009, 0x1001, "OB", "", uint32_t(1) << 29);
    Bytes deflated(1 << 23);
    z_stream zs{};
    ASSERT_EQ(deflateInit2(&zs, Z_BEST_SPEED, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY), Z_OK);
    zs.next_out = deflated.data();
    zs.avail_out = static_cast<uInt>(deflated.size());
    zs.next_in = plain.bytes.data();
    zs.avail_in = static_cast<uInt>(plain.bytes.size());
    ASSERT_EQ(deflate(&zs, Z_NO_FLUSH), Z_OK);
    const Bytes zeros(1 << 20, 0);
    for (int chunk = 0; chunk < 512; ++chunk) {
        zs.next_in = const_cast<Bytef*>(zeros.data());
        zs.avail_in = static_cast<uInt>(zeros.size());
        ASSERT_EQ(deflate(&zs, chunk == 511 ? Z_FINISH : Z_NO_FLUSH), chunk == 511 ? Z_STREAM_END : Z_OK);
    }
    deflated.resize(zs.total_out + (zs.total_out % 2));
    deflateEnd(&zs);

    StoreScp sink;
    ASSERT_TRUE(sink.Start("SINK"));
    RouterFixture router;
    router.Config().Entity("SRC", 104).Entity("SINK", sink.Port()).Access("SINK");
    ASSERT_TRUE(router.Start()) << router.Diagnostics();
    const long before = ProcessMemoryKiB(router.Pid(), "VmHWM");
    RawDicomClient client;
    ASSERT_TRUE(
        Associate(client, router.Port(), "SINK", kSecondaryCapture, UID_DeflatedExplicitVRLittleEndianTransferSyntax));
    EXPECT_EQ(Store(client, deflated, kSecondaryCapture, uid, 1), 0xA700) << router.Log();
    EXPECT_EQ(
        Store(client, TestSupport::RawDeflate(Good(uid + "1"), Z_BEST_SPEED, true), kSecondaryCapture, uid + "1", 2),
        0x0000);
    EXPECT_TRUE(client.Release());
    EXPECT_TRUE(router.WaitForLogLine(
        "ERROR", "SCP-1: Dataset refused (cannot be read: deflated dataset inflates to more than 268435456 bytes)"))
        << router.Log();
    // The bound's worth of inflated bytes at most, not the gigabyte.
    const long grown = ProcessMemoryKiB(router.Pid(), "VmHWM") - before;
    std::cout << "memory taken by the deflated dataset: " << grown / 1024 << " MiB\n";
    EXPECT_LT(grown, 400L << 10);
    ASSERT_TRUE(sink.WaitForFiles(1));
    EXPECT_EQ(sink.InstanceUids(), std::set<std::string>{uid + "1"});
    EXPECT_EQ(router.Stop(), 0);
}

// An implicit VR object of 1.6 MB holding a hundred thousand private creators: the toolkit's
// search among them would take minutes of CPU. It is refused as too complex once its item passes
// the bound of private creators, the rest of it dropped as it arrives; the association goes on.
TEST(ReceivedDataset, ObjectWithTooManyPrivateCreatorsIsRefusedAtOnce)
{
    const std::string uid = "1.2.826.0.1.3680043.2.1143.41.100";
    auto implicitElement = [](Bytes& bytes, uint16_t group, uint16_t element, const std::string& value) {
        const uint32_t length = static_cast<uint32_t>(value.size());
        bytes.insert(bytes.end(), {static_cast<uint8_t>(group), static_cast<uint8_t>(group >> 8),
                                   static_cast<uint8_t>(element), static_cast<uint8_t>(element >> 8),
                                   static_cast<uint8_t>(length), static_cast<uint8_t>(length >> 8),
                                   static_cast<uint8_t>(length >> 16), static_cast<uint8_t>(length >> 24)});
        bytes.insert(bytes.end(), value.begin(), value.end());
    };
    auto object = [&](const std::string& instance, int creators) {
        Bytes bytes;
        implicitElement(bytes, 0x0008, 0x0016, Even(kSecondaryCapture));
        implicitElement(bytes, 0x0008, 0x0018, Even(instance));
        for (int n = 0; n < creators; ++n)
            implicitElement(bytes, static_cast<uint16_t>(0x0009 + 2 * (n / 240)), static_cast<uint16_t>(0x10 + n % 240),
                            "CREATOR ");
        return bytes;
    };
    const Bytes complex = object(uid, 100000);

    StoreScp sink;
    ASSERT_TRUE(sink.Start("SINK"));
    RouterFixture router;
    router.Config().Entity("SRC", 104).Entity("SINK", sink.Port()).Access("SINK");
    ASSERT_TRUE(router.Start()) << router.Diagnostics();
    RawDicomClient client;
    ASSERT_TRUE(Associate(client, router.Port(), "SINK", kSecondaryCapture, UID_LittleEndianImplicitTransferSyntax));
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(Store(client, complex, kSecondaryCapture, uid, 1), 0xA700) << router.Log();
    std::cout << complex.size() << " bytes with 100000 private creators answered in "
              << std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() << " s\n";
    // A real object's handful of private creators goes through.
    EXPECT_EQ(Store(client, object(uid + "1", 20), kSecondaryCapture, uid + "1", 2), 0x0000) << router.Log();
    EXPECT_TRUE(client.Release());
    EXPECT_TRUE(router.WaitForLogLine("ERROR", "SCP-1: Dataset refused (cannot be read: too complex, (0011,0038) at "
                                               "byte 16076: more than 1000 private creators in one item)"))
        << router.Log();
    ASSERT_TRUE(sink.WaitForFiles(1)) << router.Log();
    EXPECT_EQ(sink.InstanceUids(), std::set<std::string>{uid + "1"});
    EXPECT_EQ(router.Stop(), 0);
}
