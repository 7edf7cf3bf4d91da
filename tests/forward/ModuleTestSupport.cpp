/*
 * Wraps storescp as a forwarding destination, writes numbered copies of CT_small.dcm, and counts
 * what lands in folders. Test objects differ only in their SOP Instance UID, TestUid(n), so a
 * destination's received UIDs show which objects arrived and how often.
 */
#include "ModuleTestSupport.h"

#include "support/DicomFiles.h"

#include <thread>

#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcfilefo.h>
#include <dcmtk/dcmdata/dcmetinf.h>

namespace ForwardTest {

using namespace TestSupport;

StoreScpPeer::StoreScpPeer(const std::string& aeTitle, std::vector<std::string> extra)
    : aeTitle_(aeTitle), options_{"+uf"}
{
    options_.insert(options_.end(), extra.begin(), extra.end());
}

bool StoreScpPeer::Start()
{
    return StoreScp::Start(aeTitle_, options_);
}

bool StoreScpPeer::WaitForReceived(size_t count, std::chrono::milliseconds timeout) const
{
    // The timeout goes on as a plain count of milliseconds.
    return WaitForFiles(count, static_cast<int>(timeout.count()));
}

std::string TestUid(int n)
{
    return "1.2.826.0.1.3680043.9.7777." + std::to_string(n);
}

std::unique_ptr<DcmDataset> MakeDataset(const std::string& sopInstanceUid)
{
    std::unique_ptr<DcmDataset> dataset = LoadSampleDataset("CT_small.dcm");
    dataset->putAndInsertString(DCM_SOPInstanceUID, sopInstanceUid.c_str());
    return dataset;
}

std::vector<fs::path> WriteObjects(const fs::path& folder, int count, int first)
{
    std::vector<fs::path> files;
    // One sample is loaded once and changed in place on each pass, so every file shares all data
    // but the UIDs.
    std::unique_ptr<DcmFileFormat> file = LoadSample("CT_small.dcm");
    for (int n = first; n < first + count; ++n) {
        const std::string uid = TestUid(n);
        file->getDataset()->putAndInsertString(DCM_SOPInstanceUID, uid.c_str());
        // The meta header's UID is set too, so it agrees with the dataset's.
        file->getMetaInfo()->putAndInsertString(DCM_MediaStorageSOPInstanceUID, uid.c_str());
        const fs::path path = folder / ("obj" + std::to_string(n) + ".dcm");
        // A file that fails to save is left out, so fewer than count paths can come back; count 3,
        // first 1 gives obj1.dcm to obj3.dcm with UIDs ending 7777.1 to 7777.3.
        if (file->saveFile(path.c_str(), EXS_LittleEndianExplicit).good())
            files.push_back(path);
    }
    return files;
}

size_t FileCount(const fs::path& folder)
{
    size_t count = 0;
    // With the error_code form a missing folder gives an empty loop, not an exception.
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(folder, ec))
        if (entry.is_regular_file())
            ++count;
    return count;
}

std::vector<fs::path> SubFolders(const fs::path& folder)
{
    std::vector<fs::path> folders;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(folder, ec))
        if (entry.is_directory())
            folders.push_back(entry.path());
    return folders;
}

} // namespace ForwardTest
