/*
 * Gives the store tests their toolkit plumbing: a once-only codec registration, pixel decoding, an
 * element-by-element comparison of two items, and a minimal C-STORE requester that sends a list of
 * datasets over one association and collects one status each. DecodedPixels needs the codecs of
 * RegisterCodecs to decode compressed datasets. KeptSyntaxDestinations drives three receivers:
 * Start brings them up and creates jpegOnly_, so it must come before Cases and Arrived. Cases
 * lists what each destination should make of each sample, Arrived gathers what got there keyed by
 * SOP Instance UID, and ExpectArrived checks one sent sample against that map.
 */
#include "support/StoreTestSupport.h"

#include "dcmj2k/DJ2KDecoderRegistration.h"
#include "dcmj2k/DJ2KEncoderRegistration.h"
#include "support/TestSupport.h"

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

namespace StoreTest {

void RegisterCodecs()
{
    // call_once lets repeated or concurrent calls register each codec in the toolkit's global
    // registry a single time.
    static std::once_flag once;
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

Bytes DecodedPixels(const DcmDataset& dataset)
{
    // The work happens on a copy because chooseRepresentation changes the dataset it runs on. A
    // compressed source needs the registered codecs, or the call fails and the result is empty.
    DcmDataset copy(dataset);
    if (copy.chooseRepresentation(EXS_LittleEndianExplicit, nullptr).bad())
        return {};
    const Uint8* data = nullptr;
    unsigned long count = 0;
    // The array points into the copy, so its bytes are copied out before the copy ends. A missing
    // Pixel Data element also gives empty, so two datasets without pixels compare equal.
    if (copy.findAndGetUint8Array(DCM_PixelData, data, &count).bad() || data == nullptr)
        return {};
    return Bytes(data, data + count);
}

std::string Difference(DcmItem& a, DcmItem& b)
{
    // Elements are paired by position, which works because an item keeps its elements in tag
    // order. A count mismatch is reported before any tag, e.g. "element count 12 against 11".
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
    // A requester with no listening port and a 10-second timeout; it is dropped again on every
    // path at the end.
    T_ASC_Network* network = nullptr;
    if (ASC_initializeNetwork(NET_REQUESTOR, 0, 10, &network).bad())
        return {};
    T_ASC_Parameters* params = nullptr;
    // 16384 is the largest PDU this side offers to receive.
    ASC_createAssociationParameters(&params, 16384);
    ASC_setAPTitles(params, calling.c_str(), called.c_str(), nullptr);
    const std::string address = "127.0.0.1:" + std::to_string(port);
    ASC_setPresentationAddresses(params, "localhost", address.c_str());
    // Context IDs are the odd numbers 2*i+1 (1, 3, 5, ...), as DICOM requires, so the sending loop
    // finds dataset i's context from its index alone.
    for (size_t i = 0; i < datasets.size(); ++i) {
        OFString sopClass;
        datasets[i]->findAndGetOFString(DCM_SOPClassUID, sopClass);
        const DcmXfer xfer(datasets[i]->getOriginalXfer());
        const char* uncompressed[] = {UID_LittleEndianExplicitTransferSyntax, UID_LittleEndianImplicitTransferSyntax,
                                      UID_BigEndianExplicitTransferSyntax};
        const char* own[] = {xfer.getXferID()};
        // An encapsulated or deflated dataset is offered only in the syntax it was read in, since
        // nothing is converted here. A receiver that takes none of the offered syntaxes therefore
        // rejects that dataset's context; an uncompressed dataset is offered in all three
        // uncompressed syntaxes.
        const bool alone = xfer.isEncapsulated() || xfer.getStreamCompression() != ESC_none;
        ASC_addPresentationContext(params, static_cast<T_ASC_PresentationContextID>(2 * i + 1), sopClass.c_str(),
                                   alone ? own : uncompressed, alone ? 1 : 3);
    }
    std::vector<int> statuses;
    T_ASC_Association* assoc = nullptr;
    if (ASC_requestAssociation(network, params, &assoc).good()) {
        DIC_US messageId = 1;
        for (size_t i = 0; i < datasets.size(); ++i) {
            const auto id = static_cast<T_ASC_PresentationContextID>(2 * i + 1);
            OFString sopClass;
            OFString sopInstance;
            datasets[i]->findAndGetOFString(DCM_SOPClassUID, sopClass);
            if (datasets[i]->findAndGetOFString(DCM_SOPInstanceUID, sopInstance).bad() || sopInstance.empty())
                sopInstance = "1.2.3.4"; // announced all the same
            T_DIMSE_C_StoreRQ request;
            // Zeroing clears the options bitmask, so none of the request's optional fields are
            // sent.
            std::memset(&request, 0, sizeof request);
            request.MessageID = messageId++;
            // The override changes only the request; the presentation context still carries the
            // dataset's own SOP class, so an override makes the two disagree.
            const std::string affected = sopClassOverride.empty() ? std::string(sopClass.c_str()) : sopClassOverride;
            OFStandard::strlcpy(request.AffectedSOPClassUID, affected.c_str(), sizeof request.AffectedSOPClassUID);
            OFStandard::strlcpy(request.AffectedSOPInstanceUID, sopInstance.c_str(),
                                sizeof request.AffectedSOPInstanceUID);
            request.DataSetType = DIMSE_DATASET_PRESENT;
            request.Priority = DIMSE_PRIORITY_MEDIUM;
            T_DIMSE_C_StoreRSP response;
            std::memset(&response, 0, sizeof response);
            DcmDataset* detail = nullptr;
            // This is a blocking send with no timeout. Any status detail in the response belongs
            // to the caller and is deleted at once.
            const OFCondition cond = DIMSE_storeUser(assoc, id, &request, nullptr, datasets[i], nullptr, nullptr,
                                                     DIMSE_BLOCKING, 0, &response, &detail);
            delete detail;
            // -1 lies outside the 16-bit unsigned DIMSE statuses, e.g. 0 for success.
            statuses.push_back(cond.good() ? response.DimseStatus : -1);
        }
        // Releasing and then destroying the association also frees params.
        ASC_releaseAssociation(assoc);
        ASC_destroyAssociation(&assoc);
    } else {
        // A rejected request can still leave an association object that owns params, so params are
        // freed on their own only when no association exists.
        if (assoc != nullptr)
            ASC_destroyAssociation(&assoc);
        else
            ASC_destroyAssociationParameters(&params);
    }
    ASC_dropNetwork(&network);
    return statuses;
}

const std::vector<std::string>& KeptSyntaxDestinations::Samples()
{
    // Cases gives outcomes by position in this list, so the order matters.
    static const std::vector<std::string> samples = {"SC_rgb_jpeg_dcmtk.dcm", "SC_rgb_small_odd.dcm",
                                                     "SC_rgb_gdcm_KY.dcm", "image_dfl.dcm"};
    return samples;
}

bool KeptSyntaxDestinations::Start()
{
    TestSupport::TestPeerOptions options;
    options.aeTitle = "JPEG";
    options.abstractSyntaxes = {UID_SecondaryCaptureImageStorage};
    options.transferSyntaxes = {UID_JPEGProcess1TransferSyntax};
    jpegOnly_ = std::make_unique<TestSupport::DicomTestPeer>(options);
    // && stops at the first failure, leaving later destinations unstarted.
    const bool started = everything_.Start("ALL", {"+xa"}) && uncompressed_.Start("PLAIN") && jpegOnly_->Start();
    EXPECT_TRUE(started) << "a destination did not start";
    return started;
}

std::vector<KeptSyntaxDestinations::Case> KeptSyntaxDestinations::Cases() const
{
    // E.g. PLAIN keeps the explicit little endian sample as it is and gets the other three
    // decoded; JPEG takes only the first.
    return {
        {"ALL", everything_.Port(), {Own, Own, Own, Own}},
        {"PLAIN", uncompressed_.Port(), {Decoded, Own, Decoded, Decoded}},
        {"JPEG", jpegOnly_->Port(), {Own, Refused, Refused, Refused}},
    };
}

std::map<std::string, std::unique_ptr<DcmDataset>> KeptSyntaxDestinations::Arrived(const Case& c)
{
    std::map<std::string, std::unique_ptr<DcmDataset>> arrived;
    // The test peer keeps what it received in memory, so nothing is waited for here; what has not
    // arrived yet is simply absent.
    if (c.ae == "JPEG") {
        for (size_t i = 0; i < jpegOnly_->DatasetCount(); ++i) {
            TestSupport::TestPeerDataset received = jpegOnly_->DatasetAt(i);
            arrived[TestSupport::Text(*received.dataset, DCM_SOPInstanceUID)] = std::move(received.dataset);
        }
        return arrived;
    }
    StoreScp& sink = c.ae == "ALL" ? everything_ : uncompressed_;
    // The wait is for as many files as there are samples not refused; e.g. PLAIN has four
    // outcomes, none Refused, so four files. A time-out fails the test with storescp's output but
    // still returns what is there.
    const auto refused = std::count(c.outcomes.begin(), c.outcomes.end(), Refused);
    EXPECT_TRUE(sink.WaitForFiles(c.outcomes.size() - static_cast<size_t>(refused))) << sink.Output();
    for (const auto& file : sink.Files()) {
        auto received = TestSupport::LoadDicomFile(file);
        // The dataset is copied out of the loaded file, so the map owns it after received is
        // freed.
        arrived[TestSupport::Text(*received->getDataset(), DCM_SOPInstanceUID)] =
            std::make_unique<DcmDataset>(*received->getDataset());
    }
    return arrived;
}

bool KeptSyntaxDestinations::ExpectArrived(Outcome outcome, DcmDataset& sent,
                                           const std::map<std::string, std::unique_ptr<DcmDataset>>& arrived)
{
    const auto found = arrived.find(TestSupport::Text(sent, DCM_SOPInstanceUID));
    if (outcome == Refused) {
        EXPECT_TRUE(found == arrived.end());
        // A refused sample must be absent; false tells the caller there is nothing more to check.
        return false;
    }
    EXPECT_TRUE(found != arrived.end()) << "not arrived under its own SOP Instance UID";
    // The result is still true, since the sample was meant to arrive, though there is nothing to
    // compare.
    if (found == arrived.end())
        return true;
    DcmDataset& got = *found->second;
    // Syntax names rather than enum values are compared, so a failure prints readable names.
    // Pixels are compared after decoding both sides, so a lossy sample kept in its own syntax
    // still matches byte for byte.
    const E_TransferSyntax expected = outcome == Own ? sent.getOriginalXfer() : EXS_LittleEndianExplicit;
    EXPECT_EQ(std::string(DcmXfer(got.getOriginalXfer()).getXferName()), DcmXfer(expected).getXferName());
    EXPECT_TRUE(DecodedPixels(got) == DecodedPixels(sent));
    return true;
}

} // namespace StoreTest
