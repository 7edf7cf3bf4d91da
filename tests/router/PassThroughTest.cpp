// Objects nobody changes go through the router byte for byte: a sender that puts exact bytes on
// the wire -> Router -> storescp in bit-preserving mode, whose file must end in those bytes.
// With an attribute rule on, or a destination that takes only another syntax, the object is
// encoded again (and changed or converted) as before. The road taken shows in the DEBUG lines:
// read or only scanned on the way in, passed through or encoded again on the way out.

#include "support/RouterFixture.h"
#include "support/StoreTestSupport.h"
#include "support/TestSupport.h"

#include "Dicom/core/DcmEncodedDataset.h"

#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcmetinf.h>
#include <dcmtk/dcmdata/dcuid.h>
#include <dcmtk/dcmnet/assoc.h>
#include <dcmtk/dcmnet/dimse.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>

using namespace StoreTest;
using namespace TestSupport;

namespace {

const char kInstance[] = "1.2.826.0.1.3680043.2.1143.34.7";

// A hand-made dataset with what encoding it again would alter: an odd value length, private
// elements, a sequence and item of undefined length, and trailing padding.
Bytes Fixture(bool bigEndian)
{
    DatasetEncoder e(bigEndian);
    e.Element(0x0008, 0x0016, "UI", std::string(UID_SecondaryCaptureImageStorage) + '\0')
        .Element(0x0008, 0x0018, "UI", std::string(kInstance) + '\0')
        .Element(0x0008, 0x0060, "CS", "OT")
        .Element(0x0009, 0x0010, "LO", "QUENDRA TEST")
        .Element(0x0009, 0x1001, "OB", std::string("\x01\x02\x03\x04", 4))
        .Element(0x0010, 0x0010, "PN", "Doe^Jane")
        .Element(0x0010, 0x0020, "LO", "ID7") // odd length, no padding
        .OpenSequence(0x0040, 0x0275)
        .Delimiter(0xE000, 0xFFFFFFFF)
        .Element(0x0040, 0x0009, "SH", "STEP1 ")
        .Delimiter(0xE00D)
        .Delimiter(0xE0DD)
        .Element(0xFFFC, 0xFFFC, "OB", std::string(7, '\0')); // odd as well: the whole stays even
    return e.bytes;
}

// Sends the bytes as they are, in `syntax`, `times` times over one association that proposes
// only that syntax. The first status other than success, or 0.
int SendAsIs(int port, const std::string& called, const Bytes& bytes, E_TransferSyntax syntax, int times = 1)
{
    Dicom::DcmEncodedDataset dataset(bytes.data(), bytes.size(), syntax);

    T_ASC_Network* network = nullptr;
    if (ASC_initializeNetwork(NET_REQUESTOR, 0, 10, &network).bad())
        return -3;
    T_ASC_Parameters* params = nullptr;
    ASC_createAssociationParameters(&params, 16384);
    ASC_setAPTitles(params, "SRC", called.c_str(), nullptr);
    const std::string address = "127.0.0.1:" + std::to_string(port);
    ASC_setPresentationAddresses(params, "localhost", address.c_str());
    const char* syntaxes[] = {DcmXfer(syntax).getXferID()};
    ASC_addPresentationContext(params, 1, UID_SecondaryCaptureImageStorage, syntaxes, 1);
    int status = -1;
    T_ASC_Association* assoc = nullptr;
    if (ASC_requestAssociation(network, params, &assoc).good()) {
        status = 0;
        for (int sent = 0; sent < times && status == 0; ++sent) {
            T_DIMSE_C_StoreRQ request;
            std::memset(&request, 0, sizeof request);
            request.MessageID = static_cast<DIC_US>(sent + 1);
            OFStandard::strlcpy(request.AffectedSOPClassUID, UID_SecondaryCaptureImageStorage,
                                sizeof request.AffectedSOPClassUID);
            OFStandard::strlcpy(request.AffectedSOPInstanceUID, kInstance, sizeof request.AffectedSOPInstanceUID);
            request.DataSetType = DIMSE_DATASET_PRESENT;
            request.Priority = DIMSE_PRIORITY_MEDIUM;
            T_DIMSE_C_StoreRSP response;
            std::memset(&response, 0, sizeof response);
            DcmDataset* detail = nullptr;
            status = DIMSE_storeUser(assoc, 1, &request, nullptr, &dataset, nullptr, nullptr, DIMSE_BLOCKING, 0,
                                     &response, &detail)
                             .good()
                         ? response.DimseStatus
                         : -1;
            delete detail;
        }
        ASC_releaseAssociation(assoc);
        ASC_destroyAssociation(&assoc);
    } else {
        ASC_destroyAssociationParameters(&params);
    }
    ASC_dropNetwork(&network);
    return status;
}

Bytes FileBytes(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

bool EndsWith(const Bytes& file, const Bytes& tail)
{
    return file.size() >= tail.size() && std::equal(tail.begin(), tail.end(), file.end() - tail.size());
}

class PassThroughTest : public testing::Test {
protected:
    void SetUp() override { router.Config().Entity("SRC", 104); }

    // Sends the fixture to `sink` through the router and returns the file storescp wrote.
    fs::path Route(StoreScp& sink, const Bytes& bytes, E_TransferSyntax syntax)
    {
        EXPECT_EQ(SendAsIs(router.Port(), sink.AETitle(), bytes, syntax), 0) << router.Diagnostics();
        EXPECT_TRUE(sink.WaitForFiles(1)) << sink.Output();
        const auto files = sink.Files();
        return files.empty() ? fs::path() : files.front();
    }

    RouterFixture router;
};

} // namespace

TEST_F(PassThroughTest, UnchangedObjectsArriveByteForByte)
{
    for (const E_TransferSyntax syntax : {EXS_LittleEndianExplicit, EXS_BigEndianExplicit}) {
        SCOPED_TRACE(DcmXfer(syntax).getXferName());
        RouterFixture fresh;
        StoreScp sink;
        ASSERT_TRUE(sink.Start("SINK", {"+B", "+uf"}));
        // Without conversion the router proposes the sender's syntax only, so big endian goes on.
        fresh.Config().Entity("SRC", 104).Entity("SINK", sink.Port(), {{"enableconversion", "false"}}).Access("SINK");
        ASSERT_TRUE(fresh.Start()) << fresh.Diagnostics();
        const Bytes sent = Fixture(syntax == EXS_BigEndianExplicit);
        // Twice: the first object is read (the destination's syntaxes are not known before it),
        // the second only scanned, as the destination takes it as it comes.
        ASSERT_EQ(SendAsIs(fresh.Port(), "SINK", sent, syntax, 2), 0) << fresh.Diagnostics();
        ASSERT_TRUE(sink.WaitForFiles(2)) << sink.Output();
        for (const fs::path& file : sink.Files()) {
            EXPECT_TRUE(EndsWith(FileBytes(file), sent));
            EXPECT_EQ(LoadDicomFile(file)->getDataset()->getOriginalXfer(), syntax);
        }
        const auto lines = fresh.LogLines();
        auto count = [&](const std::string& text) {
            return std::count_if(lines.begin(), lines.end(),
                                 [&](const RouterLogLine& line) { return line.level == "DEBUG" && line.text == text; });
        };
        EXPECT_EQ(count("SCP-1: Dataset read"), 1) << fresh.Log();
        EXPECT_EQ(count("SCP-1: Dataset scanned, not read"), 1);
        EXPECT_EQ(count("SCP-1: Route dataset as received (pass-through)"), 2);
        // The sender hears what it heard before, and the INFO lines are those of any routed object.
        EXPECT_TRUE(fresh.LogContains("INFO", "SCP-1: Dataset received in "));
        EXPECT_TRUE(fresh.LogContains("INFO", "SCU-1: "));
        EXPECT_EQ(fresh.Stop(), 0);
    }
}

TEST_F(PassThroughTest, RuleEnabledChangesTheObjectAsBefore)
{
    StoreScp sink;
    ASSERT_TRUE(sink.Start("SINK", {"+B"}));
    router.Config()
        .Entity("SINK", sink.Port())
        .Access("SINK")
        .Set("attributes", "enable", true)
        .Child("attributes",
               "<attribute name=\"Institution\" description=\"\"><actionlist>"
               "<action type=\"0\" description=\"\" tagkey=\"00080080\" seqkey=\"ffffffff\" seqitem=\"-2\" "
               "tagvalue=\"Example Hospital\" /></actionlist><conditionlist listtype=\"0\">"
               "<condition type=\"2\" description=\"\" istrue=\"true\" isregex=\"false\" match=\"SRC\" />"
               "</conditionlist></attribute>");
    ASSERT_TRUE(router.Start()) << router.Diagnostics();
    const Bytes sent = Fixture(false);
    const fs::path file = Route(sink, sent, EXS_LittleEndianExplicit);
    ASSERT_FALSE(file.empty());
    EXPECT_FALSE(EndsWith(FileBytes(file), sent));
    auto received = LoadDicomFile(file);
    EXPECT_EQ(Text(*received->getDataset(), DCM_InstitutionName), "Example Hospital");
    EXPECT_EQ(Text(*received->getDataset(), DCM_PatientName), "Doe^Jane");
    EXPECT_TRUE(router.HasLogLine("DEBUG", "SCP-1: Route dataset (encoded again)"));
    EXPECT_FALSE(router.LogContains("DEBUG", "pass-through"));
    EXPECT_EQ(router.Stop(), 0);
}

TEST_F(PassThroughTest, DestinationTakingAnotherSyntaxGetsAConvertedCopy)
{
    StoreScp sink;
    ASSERT_TRUE(sink.Start("SINK", {"+B", "+xi"}));
    router.Config().Entity("SINK", sink.Port(), {{"enableconversion", "true"}}).Access("SINK");
    ASSERT_TRUE(router.Start()) << router.Diagnostics();
    const Bytes sent = Fixture(true);
    const fs::path file = Route(sink, sent, EXS_BigEndianExplicit);
    ASSERT_FALSE(file.empty());
    auto received = LoadDicomFile(file);
    DcmDataset& dataset = *received->getDataset();
    EXPECT_EQ(dataset.getOriginalXfer(), EXS_LittleEndianImplicit);
    EXPECT_EQ(Text(dataset, DCM_SOPInstanceUID), kInstance);
    EXPECT_EQ(Text(dataset, DCM_PatientName), "Doe^Jane");
    DcmItem* step = nullptr;
    ASSERT_TRUE(dataset.findAndGetSequenceItem(DCM_RequestAttributesSequence, step, 0).good());
    EXPECT_EQ(Text(*step, DCM_ScheduledProcedureStepID), "STEP1");
    EXPECT_TRUE(router.HasLogLine("DEBUG", "SCU-1: Dataset encoded for transfer"));
    EXPECT_TRUE(router.HasLogLine("DEBUG", "SCP-1: Route dataset as received (pass-through)"));
    EXPECT_EQ(router.Stop(), 0);
}

// Forwarded as well: the spool file is written from the received bytes (meta information, then
// the dataset exactly as it came) while the object is routed, and both roads keep the bytes. The
// forward destination is down, so the file stays in the spool to be looked at.
TEST_F(PassThroughTest, ForwardedObjectIsSpooledAsReceived)
{
    for (const E_TransferSyntax syntax : {EXS_LittleEndianExplicit, EXS_BigEndianExplicit}) {
        SCOPED_TRACE(DcmXfer(syntax).getXferName());
        RouterFixture fresh;
        StoreScp sink;
        ASSERT_TRUE(sink.Start("SINK", {"+B"}));
        const fs::path spool = fresh.Folder() / "spool";
        fs::create_directories(spool);
        fresh.Config()
            .Entity("SRC", 104)
            .Entity("SINK", sink.Port(), {{"enableconversion", "false"}})
            .Entity("ARCHIVE", FreePort())
            .Access("SINK")
            .Set("forward", "enable", true)
            .Set("forward", "storefolder", spool.string())
            .Child("forward", "<forwardlist><action status=\"1\" description=\"all\" type=\"0\" priority=\"0\" "
                              "aetitle=\"ARCHIVE\" /></forwardlist>");
        ASSERT_TRUE(fresh.Start()) << fresh.Diagnostics();
        const Bytes sent = Fixture(syntax == EXS_BigEndianExplicit);
        ASSERT_EQ(SendAsIs(fresh.Port(), "SINK", sent, syntax), 0) << fresh.Diagnostics();
        ASSERT_TRUE(sink.WaitForFiles(1)) << sink.Output();
        EXPECT_TRUE(EndsWith(FileBytes(sink.Files().front()), sent));

        fs::path spooled;
        for (const auto& folder : fs::directory_iterator(spool))
            if (fs::exists(folder.path() / kInstance))
                spooled = folder.path() / kInstance;
        ASSERT_FALSE(spooled.empty()) << fresh.Log();
        EXPECT_TRUE(EndsWith(FileBytes(spooled), sent));
        auto file = LoadDicomFile(spooled);
        ASSERT_TRUE(file);
        DcmMetaInfo& meta = *file->getMetaInfo();
        EXPECT_EQ(Text(meta, DCM_MediaStorageSOPClassUID), UID_SecondaryCaptureImageStorage);
        EXPECT_EQ(Text(meta, DCM_MediaStorageSOPInstanceUID), kInstance);
        EXPECT_EQ(Text(meta, DCM_TransferSyntaxUID), DcmXfer(syntax).getXferID());
        EXPECT_EQ(Text(*file->getDataset(), DCM_PatientID), "ID7");
        EXPECT_TRUE(fresh.LogContains("DEBUG", "' (dataset as received)")) << fresh.Log();
        EXPECT_TRUE(fresh.HasLogLine("DEBUG", "SCP-1: Route dataset as received (pass-through)"));
        EXPECT_EQ(fresh.Stop(), 0);
    }
}
