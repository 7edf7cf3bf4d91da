/*
 * Helpers that exchange DICOM objects with a storescp child process. They register codecs once,
 * load files fully into memory, extract decoded pixel bytes, compare items, send C-STORE requests
 * over one association, and run storescp as a receiving destination. StoreScp owns a
 * StoreScpProcess holding the child and its temporary directory. Start sets folder and port, which
 * Files, WaitForFiles and Output then read, and the destructor calls Stop. StoreOnOneAssociation
 * ties dataset i to presentation context 2*i+1 both when proposing and when sending, so its two
 * loops must visit the datasets in the same order.
 */
#include "StoreTestSupport.h"

#include "DJ2KDecoderRegistration.h"
#include "DJ2KEncoderRegistration.h"
#include "TestSupport.h"

#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcuid.h>
#include <dcmtk/dcmnet/assoc.h>
#include <dcmtk/dcmnet/dimse.h>
#include <dcmtk/ofstd/ofstd.h>
#include <dcmtk/dcmdata/dcrledrg.h>
#include <dcmtk/dcmdata/dcrleerg.h>
#include <dcmtk/dcmjpeg/djdecode.h>
#include <dcmtk/dcmjpeg/djencode.h>
#include <dcmtk/dcmjpls/djdecode.h>
#include <dcmtk/dcmjpls/djencode.h>

#include <gtest/gtest.h>

#include <csignal>

#include <algorithm>
#include <cstring>
#include <chrono>
#include <mutex>
#include <thread>

namespace storetest {

void RegisterCodecs()
{
    static std::once_flag once;
    // call_once lets every test call this freely. The registrations are global, so they run only
    // on the first call, and concurrent callers wait for it to finish.
    std::call_once(once, [] {
        DJDecoderRegistration::registerCodecs();
        DJEncoderRegistration::registerCodecs();
        DJLSDecoderRegistration::registerCodecs();
        // Raw mode: the toolkit's cooked JPEG-LS encoder overruns its buffer on images that do
        // not compress (noise, tiny colour images).
        DJLSEncoderRegistration::registerCodecs(0, 0, 0, 0, OFFalse);
        DcmRLEDecoderRegistration::registerCodecs();
        DcmRLEEncoderRegistration::registerCodecs();
        DJ2KDecoderRegistration::registerCodecs();
        DJ2KEncoderRegistration::registerCodecs();
    });
}

std::unique_ptr<DcmFileFormat> Load(const std::filesystem::path& file)
{
    // A failed load is reported with EXPECT, so the test continues and the caller still gets an
    // object.
    auto format = std::make_unique<DcmFileFormat>();
    const OFCondition status = format->loadFile(file.c_str());
    EXPECT_TRUE(status.good()) << file << ": " << status.text();
    // Read every value now, so the dataset no longer depends on the file.
    format->loadAllDataIntoMemory();
    return format;
}

std::unique_ptr<DcmFileFormat> LoadSample(const std::string& name)
{
    return Load(testsupport::SamplePath(name));
}

Bytes DecodedPixels(const DcmDataset& dataset)
{
    // Conversion happens on the copy, so the caller's dataset keeps its original representation.
    // Compressed input needs RegisterCodecs to have run.
    DcmDataset copy(dataset);
    if (copy.chooseRepresentation(EXS_LittleEndianExplicit, nullptr).bad())
        return {};
    const Uint8* data = nullptr;
    unsigned long count = 0;
    if (copy.findAndGetUint8Array(DCM_PixelData, data, &count).bad() || data == nullptr)
        return {};
    // data points into the copy's pixel element, so the bytes must be copied out before the copy
    // goes out of scope.
    return Bytes(data, data + count);
}

std::string Text(DcmItem& item, const DcmTagKey& key)
{
    OFString value;
    if (item.findAndGetOFString(key, value).bad())
        return {};
    return value.c_str();
}

std::string Difference(DcmItem& a, DcmItem& b)
{
    // A missing or extra element shows up here as a count mismatch. Only when the counts agree are
    // elements compared position by position.
    if (a.card() != b.card())
        return "element count " + std::to_string(a.card()) + " against " + std::to_string(b.card());
    for (unsigned long i = 0; i < a.card(); ++i) {
        DcmElement* x = a.getElement(i);
        DcmElement* y = b.getElement(i);
        if (x->getTag() != y->getTag())
            return "tag " + std::string(x->getTag().toString().c_str()) + " against " + y->getTag().toString().c_str();
        if (x->compare(*y) != 0)
            return "value of " + std::string(x->getTag().toString().c_str());
    }
    return {};
}

std::vector<int> StoreOnOneAssociation(int port, const std::string& calling, const std::string& called,
                                       const std::vector<DcmDataset*>& datasets, const std::string& sopClassOverride)
{
    T_ASC_Network* network = nullptr;
    // Requestor only, with no listening port and a 10-second ACSE timeout. An empty result means
    // the network could not even be set up.
    if (ASC_initializeNetwork(NET_REQUESTOR, 0, 10, &network).bad())
        return {};
    T_ASC_Parameters* params = nullptr;
    ASC_createAssociationParameters(&params, 16384);
    ASC_setAPTitles(params, calling.c_str(), called.c_str(), nullptr);
    const std::string address = "127.0.0.1:" + std::to_string(port);
    ASC_setPresentationAddresses(params, "localhost", address.c_str());
    // Presentation context IDs are odd, so dataset 0 gets 1 and dataset 2 gets 5. An encapsulated
    // dataset offers only its own syntax; an uncompressed one offers all three uncompressed
    // syntaxes.
    for (size_t i = 0; i < datasets.size(); ++i) {
        OFString sopClass;
        datasets[i]->findAndGetOFString(DCM_SOPClassUID, sopClass);
        const DcmXfer xfer(datasets[i]->getOriginalXfer());
        const char* uncompressed[] = {UID_LittleEndianExplicitTransferSyntax, UID_LittleEndianImplicitTransferSyntax,
                                      UID_BigEndianExplicitTransferSyntax};
        const char* own[] = {xfer.getXferID()};
        const bool encapsulated = xfer.isEncapsulated();
        ASC_addPresentationContext(params, static_cast<T_ASC_PresentationContextID>(2 * i + 1), sopClass.c_str(),
                                   encapsulated ? own : uncompressed, encapsulated ? 1 : 3);
    }
    std::vector<int> statuses;
    T_ASC_Association* assoc = nullptr;
    // If the association is rejected, statuses stays empty, which callers can tell apart from a
    // list of per-dataset failures.
    if (ASC_requestAssociation(network, params, &assoc).good()) {
        DIC_US messageId = 1;
        for (size_t i = 0; i < datasets.size(); ++i) {
            const auto id = static_cast<T_ASC_PresentationContextID>(2 * i + 1);
            OFString sopClass;
            OFString sopInstance;
            datasets[i]->findAndGetOFString(DCM_SOPClassUID, sopClass);
            if (datasets[i]->findAndGetOFString(DCM_SOPInstanceUID, sopInstance).bad() || sopInstance.empty())
                sopInstance = "1.2.3.4";  // announced all the same
            T_DIMSE_C_StoreRQ request;
            // The request is zeroed so fields not set below are well defined.
            std::memset(&request, 0, sizeof request);
            request.MessageID = messageId++;
            // An override announces a SOP class other than the one in the dataset, while the
            // dataset itself is sent unchanged.
            const std::string affected = sopClassOverride.empty() ? std::string(sopClass.c_str()) : sopClassOverride;
            OFStandard::strlcpy(request.AffectedSOPClassUID, affected.c_str(), sizeof request.AffectedSOPClassUID);
            OFStandard::strlcpy(request.AffectedSOPInstanceUID, sopInstance.c_str(), sizeof request.AffectedSOPInstanceUID);
            request.DataSetType = DIMSE_DATASET_PRESENT;
            request.Priority = DIMSE_PRIORITY_MEDIUM;
            T_DIMSE_C_StoreRSP response;
            std::memset(&response, 0, sizeof response);
            DcmDataset* detail = nullptr;
            const OFCondition cond = DIMSE_storeUser(assoc, id, &request, nullptr, datasets[i], nullptr, nullptr,
                                                     DIMSE_BLOCKING, 0, &response, &detail);
            delete detail;
            // -1 marks a failed exchange, so it cannot be confused with a DIMSE status such as 0
            // for success.
            statuses.push_back(cond.good() ? response.DimseStatus : -1);
        }
        ASC_releaseAssociation(assoc);
        ASC_destroyAssociation(&assoc);
    } else {
        // Once an association exists it holds the parameters, so exactly one of the two is
        // destroyed to avoid freeing them twice.
        if (assoc != nullptr)
            ASC_destroyAssociation(&assoc);
        else
            ASC_destroyAssociationParameters(&params);
    }
    ASC_dropNetwork(&network);
    return statuses;
}

struct StoreScpProcess {
    testsupport::ChildProcess child;
    testsupport::TempDir dir{"quendra-storescp"};
};

StoreScp::StoreScp() = default;
StoreScp::~StoreScp() { Stop(); }

bool StoreScp::Start(const std::string& aeTitle, const std::vector<std::string>& options)
{
    for (int attempt = 0; attempt < 3; ++attempt) {
        // Each attempt replaces the previous StoreScpProcess, giving a fresh temporary directory
        // and child.
        process = std::make_unique<StoreScpProcess>();
        folder = process->dir / "in";
        std::filesystem::create_directories(folder);
        // The port is retried up to 3 times, since a port reported free can be taken before
        // storescp binds it.
        port = testsupport::FreePort();
        std::vector<std::string> argv = {"storescp", "-aet", aeTitle, "-od", folder.string()};
        argv.insert(argv.end(), options.begin(), options.end());
        argv.push_back(std::to_string(port));
        // The port is the last argument, after any extra options. The child runs inside its
        // temporary directory.
        if (!process->child.Start(argv, {}, process->dir.path()))
            continue;
        if (testsupport::WaitForPort(port, std::chrono::seconds(5)))
            return true;
        // A child that did not open its port within 5 seconds is killed and reaped before the next
        // attempt replaces it.
        process->child.Signal(SIGKILL);
        process->child.Wait();
    }
    return false;
}

void StoreScp::Stop()
{
    // Nothing happens if Start was never called or the child has already exited, so the
    // destructor's call after an explicit Stop sends no second signal.
    if (process && process->child.Running()) {
        process->child.Signal(SIGTERM);
        process->child.Wait(std::chrono::seconds(5));
    }
}

std::vector<std::filesystem::path> StoreScp::Files() const
{
    std::vector<std::filesystem::path> files;
    std::error_code ec;
    // The error_code overloads turn a missing folder into an empty list instead of an exception,
    // and listing stops at the first error.
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
        if (it->is_regular_file())
            files.push_back(it->path());
    // Sorting by path makes the order independent of how the directory lists its entries.
    std::sort(files.begin(), files.end());
    return files;
}

bool StoreScp::WaitForFiles(size_t count, int milliseconds) const
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    // The folder is polled every 10 ms, and success is checked before the deadline. With 0 ms, one
    // scan decides the result.
    while (Files().size() < count) {
        if (std::chrono::steady_clock::now() > until)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

std::string StoreScp::Output() const
{
    // stdout comes before stderr. The result is empty before Start.
    return process ? process->child.Stdout() + process->child.Stderr() : std::string();
}

} // namespace storetest
