// Orthanc as the PACS a router serves, run by the test with its own configuration, port and
// folders: objects routed to it are stored as sent, or converted when the destination asks for
// it, which is checked through Orthanc's DICOM side (a C-MOVE back); and C-FIND and C-MOVE
// relayed through the router reach it as an archive, its objects going straight to the move
// destination.

#include "support/OrthancPeer.h"
#include "support/QrArchive.h"
#include "support/RouterFixture.h"
#include "support/StoreScp.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <dcmtk/config/osconfig.h>
#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcfilefo.h>
#include <dcmtk/dcmdata/dcmetinf.h>
#include <dcmtk/dcmdata/dcrledrg.h>
#include <dcmtk/dcmdata/dcuid.h>

#include <map>
#include <set>

using namespace TestSupport;

namespace {

std::string Element(const fs::path& file, const DcmTagKey& key)
{
    return FileElement(file, key.getGroup(), key.getElement());
}

// The transfer syntax a file was written in (its meta header).
std::string TransferSyntax(const fs::path& file)
{
    DcmFileFormat format;
    OFString uid;
    if (format.loadFile(file.c_str()).good())
        format.getMetaInfo()->findAndGetOFString(DCM_TransferSyntaxUID, uid);
    return uid.c_str();
}

// The pixel data of a file, decoded to native form.
std::string Pixels(const fs::path& file)
{
    DcmRLEDecoderRegistration::registerCodecs();
    DcmFileFormat format;
    if (format.loadFile(file.c_str()).bad())
        return "unreadable " + file.string();
    DcmDataset* dataset = format.getDataset();
    if (dataset->chooseRepresentation(EXS_LittleEndianExplicit, nullptr).bad())
        return "undecodable " + file.string();
    const Uint8* bytes = nullptr;
    unsigned long count = 0;
    if (dataset->findAndGetUint8Array(DCM_PixelData, bytes, &count).bad() || bytes == nullptr)
        return "no pixel data in " + file.string();
    return std::string(reinterpret_cast<const char*>(bytes), count);
}

// The files a StoreScp received, by SOP Instance UID.
std::map<std::string, fs::path> ByInstance(const StoreScp& scp)
{
    std::map<std::string, fs::path> files;
    for (const auto& file : scp.Files())
        files[Element(file, DCM_SOPInstanceUID)] = file;
    return files;
}

RunResult Store(int port, const std::string& calling, const std::string& called, const fs::path& file)
{
    return Run({"storescu", "-aet", calling, "-aec", called, "127.0.0.1", std::to_string(port), file.string()});
}

// A Study Root C-MOVE of one study.
RunResult Move(int port, const std::string& calling, const std::string& called, const std::string& destination,
               const std::string& studyUid)
{
    return Run({"movescu", "-v", "-S", "-aet", calling, "-aec", called, "-aem", destination, "-k",
                "QueryRetrieveLevel=STUDY", "-k", "StudyInstanceUID=" + studyUid, "127.0.0.1", std::to_string(port)});
}

} // namespace

// Routed to Orthanc: to the entity without conversion the CT arrives as sent; to the entity that
// prefers RLE the MR is converted; what Orthanc stored, retrieved from it by C-MOVE, holds the
// same pixels either way.
TEST(OrthancBehindTheRouter, StoresRoutedObjectsAsSentAndConverted)
{
    StoreScp checker;
    ASSERT_TRUE(checker.Start("CHECKER", {"+xa"}));
    // Two router entities lead to this one Orthanc, so it answers to any called AE title.
    OrthancPeer pacs("PACS");
    pacs.CheckCalledAETitle(false).AddModality("CHECKER", checker.Port());
    ASSERT_TRUE(pacs.Start()) << pacs.Diagnostics();

    RouterFixture router;
    router.Config()
        .Entity("MODALITY", 104)
        .Entity("PACS", pacs.Port())
        .Entity("PACSRLE", pacs.Port(), {{"enableconversion", "true"}, {"preferredsyntax", "22"}})
        .Access("PACS")
        .Access("PACSRLE");
    ASSERT_TRUE(router.Start()) << router.Diagnostics();

    const fs::path ct = SamplePath("CT_small.dcm");
    const fs::path mr = SamplePath("MR_small.dcm");
    RunResult sent = Store(router.Port(), "MODALITY", "PACS", ct);
    ASSERT_EQ(sent.code, 0) << sent.err << router.Log();
    sent = Store(router.Port(), "MODALITY", "PACSRLE", mr);
    ASSERT_EQ(sent.code, 0) << sent.err << router.Log();
    EXPECT_EQ(router.Stop(), 0);

    for (const fs::path& file : {ct, mr}) {
        const RunResult moved = Move(pacs.Port(), "CHECKER", "PACS", "CHECKER", Element(file, DCM_StudyInstanceUID));
        EXPECT_EQ(moved.code, 0) << moved.err << pacs.Diagnostics();
    }
    ASSERT_TRUE(checker.WaitForFiles(2)) << pacs.Diagnostics();
    const auto stored = ByInstance(checker);
    ASSERT_EQ(stored.size(), 2u);
    const fs::path storedCt = stored.at(Element(ct, DCM_SOPInstanceUID));
    const fs::path storedMr = stored.at(Element(mr, DCM_SOPInstanceUID));
    EXPECT_EQ(TransferSyntax(storedCt), UID_LittleEndianExplicitTransferSyntax);
    EXPECT_EQ(TransferSyntax(storedMr), UID_RLELosslessTransferSyntax);
    EXPECT_TRUE(Pixels(storedCt) == Pixels(ct)) << "the CT's pixels changed";
    EXPECT_TRUE(Pixels(storedMr) == Pixels(mr)) << "the MR's pixels changed in the conversion";
}

// Orthanc as the archive the relay queries: a C-FIND through the router finds its studies, and a
// C-MOVE through the router makes Orthanc send the study to the move destination itself.
TEST(OrthancBehindTheRouter, FindAndMoveRelayQueryTheArchive)
{
    StoreScp sink;
    ASSERT_TRUE(sink.Start("SINK"));
    OrthancPeer pacs("PACS");
    pacs.AddModality("QUERIER", 104).AddModality("SINK", sink.Port());
    ASSERT_TRUE(pacs.Start()) << pacs.Diagnostics();
    const fs::path ct = SamplePath("CT_small.dcm");
    const fs::path mr = SamplePath("MR_small.dcm");
    for (const fs::path& file : {ct, mr})
        ASSERT_EQ(Store(pacs.Port(), "LOADER", "PACS", file).code, 0) << pacs.Diagnostics();

    RouterFixture router;
    router.Config().Entity("QUERIER", 104).Entity("PACS", pacs.Port()).Access("PACS");
    ASSERT_TRUE(router.Start()) << router.Diagnostics();

    TempDir answers("quendra-orthanc-find");
    const RunResult found =
        TestSupport::Run({"findscu", "-S", "-aet", "QUERIER", "-aec", "PACS", "-X", "-od", answers.path().string(),
                          "-k", "QueryRetrieveLevel=STUDY", "-k", "StudyInstanceUID", "-k", "PatientName", "127.0.0.1",
                          std::to_string(router.Port())});
    EXPECT_EQ(found.code, 0) << found.err << router.Log();
    std::set<std::string> studies;
    for (const auto& entry : fs::directory_iterator(answers.path()))
        studies.insert(Element(entry.path(), DCM_StudyInstanceUID));
    EXPECT_EQ(studies, (std::set<std::string>{Element(ct, DCM_StudyInstanceUID), Element(mr, DCM_StudyInstanceUID)}));

    const RunResult moved = Move(router.Port(), "QUERIER", "PACS", "SINK", Element(ct, DCM_StudyInstanceUID));
    EXPECT_EQ(moved.code, 0) << moved.err << router.Log();
    ASSERT_TRUE(sink.WaitForFiles(1)) << router.Log() << pacs.Diagnostics();
    EXPECT_EQ(sink.InstanceUids(), (std::set<std::string>{Element(ct, DCM_SOPInstanceUID)}));
    EXPECT_NE((moved.out + moved.err).find("Received Final Move Response (Success)"), std::string::npos)
        << moved.out << moved.err;
    EXPECT_EQ(router.Stop(), 0);
}
