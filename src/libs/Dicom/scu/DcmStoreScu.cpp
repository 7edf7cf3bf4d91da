/*
 * Routes each received object to the destination over one outgoing association per SCU. Store
 * connects on demand (Connected), SendStore picks an accepted context and sends the kept bytes,
 * the dataset or a converted copy (SelectOutgoing), and Transfer runs the C-STORE exchange,
 * closing the association when it fails so the next object reconnects. AddContexts groups the
 * sender's accepted contexts by SOP class and turns them into a proposal through
 * BuildPresentationContextList, which rebuilds with fewer contexts per class until at most 128
 * remain. Init must run before the first Store: it keeps the source parameters, codec settings and
 * destination that every later step reads.
 */
#include "Dicom/scu/DcmStoreScu.h"

#include <cstring>

#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcuid.h>
#include <dcmtk/dcmnet/cond.h>
#include <dcmtk/dcmnet/diutil.h>

#include "Dicom/core/DcmStatusText.h"
#include "Dicom/core/DcmEncodedDataset.h"
#include "common/DcmStopWatch.h"
#include "Dicom/core/DcmUtils.h"
#include "common/RouterLog.h"

namespace {

// The syntaxes of a default context, always in this order.
const E_TransferSyntax kDefaultSyntaxes[] = {EXS_LittleEndianExplicit, EXS_BigEndianExplicit, EXS_LittleEndianImplicit};

// The two lossy JPEG syntaxes for which HandleImageSopClass may also propose a context with the
// other one.
bool IsJpegLossyPreferred(E_TransferSyntax preferred)
{
    return preferred == EXS_JPEGProcess1 || preferred == EXS_JPEGProcess2_4;
}

// Each new context takes the list's next id, so ids follow the order of proposal; the new last
// element is returned so the caller can add syntaxes to it at once.
DcmPresentationContext& NewContext(DcmPresentationContextList& list, const std::string& sopClass)
{
    list.emplace_back(list.GetNextContextId(), sopClass);
    return list.back();
}

// A default context carries all three syntaxes in the order of kDefaultSyntaxes.
void AddDefaults(DcmPresentationContext& context)
{
    for (const E_TransferSyntax syntax : kDefaultSyntaxes)
        context.AddTransferSyntax(syntax);
}

} // namespace

// The supported list is built once per SCU; the converter logs under "SCU-<n>".
DcmStoreScu::DcmStoreScu(AssociationNumber number) : VedAzorivScu(number)
{
    BuildSupportedTransferSyntaxList();
    converter_ = std::make_unique<DcmConvert>(FormatText("SCU-%u", number));
}

DcmStoreScu::~DcmStoreScu() = default;

void DcmStoreScu::BuildSupportedTransferSyntaxList()
{
    // Cached, so each IsSupportedTransferSyntax is a search in this vector.
    supportedSyntaxes_ = ConvertibleTransferSyntaxes();
}

bool DcmStoreScu::IsSupportedTransferSyntax(const std::string& transferSyntax)
{
    return Dicom::contains(supportedSyntaxes_, transferSyntax);
}

bool DcmStoreScu::IsImageSopClass(const std::string& sopClassUid)
{
    // Unknown UIDs count as images, so an unrecognised SOP class gets the image strategy
    // (preferred syntax plus defaults), not the non-image one.
    return dcmIsImageStorageSOPClassUID(sopClassUid.c_str()) || Dicom::isUnknownUID(sopClassUid);
}

OFCondition DcmStoreScu::Init(T_ASC_Parameters* source, const Dicom::DcmCodecParams* codecs, const char* calling,
                              const DcmEntity* entity, const std::string& trustedDir,
                              const std::vector<std::string>& trustedFiles, const std::string& ciphers,
                              const std::string& readSeed, const std::string& writeSeed, unsigned long maxPDU,
                              int timeout, int dimseTimeout)
{
    // Nothing is stored when a pointer is missing, so a refused call changes no setting.
    if (source == nullptr || calling == nullptr || entity == nullptr)
        return EC_IllegalParameter;

    sourceParams_ = source;
    codecParams_ = codecs;
    // Kept as a member because ConfigureFor lends its TLS texts to the base until Connect.
    destination_ = {calling, *entity, trustedDir, trustedFiles, ciphers, readSeed, writeSeed};
    ConfigureFor(destination_, maxPDU, timeout, dimseTimeout);
    return EC_Normal;
}

OFCondition DcmStoreScu::Store(const Dicom::ReceivedObject& object, Uint16& status)
{
    // A read object goes as a dataset with its kept bytes; an object only scanned has no dataset
    // and goes as its bytes.
    if (DcmDataset* dataset = object.Dataset())
        return Store(dataset, status, object.AsReceived());
    return StoreAsReceived(*object.AsReceived(), status);
}

// The condition is written only when a connection is attempted; callers set it to EC_Normal first,
// so it stays good when the association was already open.
bool DcmStoreScu::Connected(Uint16& status, OFCondition& condition)
{
    // Between two objects the destination has nothing to say: anything that came meanwhile (an
    // abort, a release request, the connection closed) means the association is gone, and this
    // object opens a new one.
    if (IsConnected() && ASC_dataWaiting(GetAssociation(), 0)) {
        Report(kWarn, "Association to '%s' ended by the destination while idle (a new one is opened)",
               destination_.entity.aetitle.c_str());
        // Closing here makes the IsConnected test below false, so the same call opens a new
        // association.
        CloseAssociation(DUL_NETWORKCLOSED);
    }
    if (IsConnected())
        return true;
    Report(kDebug, "Connect to '%s'", destination_.entity.aetitle.c_str());
    condition = ConnectTo(destination_);
    if (condition.good())
        return true;
    // 0xA700 is the status the sender is answered with; the caller returns the connection's
    // condition.
    status = STATUS_STORE_Refused_OutOfResources;
    return false;
}

OFCondition DcmStoreScu::Store(DcmDataset* dataset, Uint16& status, const Dicom::ObjectBytes* asReceived)
{
    // Stays EC_Normal unless Connected had to connect and failed.
    OFCondition connected = EC_Normal;
    if (!Connected(status, connected))
        return connected;
    return SendStore(dataset, status, asReceived);
}

OFCondition DcmStoreScu::StoreAsReceived(const Dicom::ObjectBytes& object, Uint16& status)
{
    OFCondition connected = EC_Normal;
    if (!Connected(status, connected))
        return connected;
    return SendAsReceived(object, status);
}

OFCondition DcmStoreScu::SendStore(DcmDataset* dataset, Uint16& status, const Dicom::ObjectBytes* asReceived)
{
    T_ASC_Association* association = GetAssociation();
    // SendStore can be called without Store's connecting step, so the association is checked
    // before anything else.
    if (association == nullptr) {
        Report(kError, "Association is gone");
        status = STATUS_STORE_Error_CannotUnderstand;
        return DIMSE_SENDFAILED;
    }
    if (dataset == nullptr) {
        Report(kError, "No dataset to process");
        status = STATUS_STORE_Error_CannotUnderstand;
        return DIMSE_BADDATA;
    }

    std::string sopClass;
    std::string sopInstance;
    // Both UIDs are needed for the request; a dataset without them is answered with 0xC000 and the
    // UID condition is returned.
    const OFCondition uids = Dicom::getSopUids(dataset, sopClass, sopInstance);
    if (uids.bad()) {
        Report(kError, "Invalid dataset (%s)", uids.text());
        status = STATUS_STORE_Error_CannotUnderstand;
        return uids;
    }

    const char* sopName = dcmFindNameOfUID(sopClass.c_str(), "Unknown SOP Class");
    // Starts as the syntax the dataset was read in; SelectOutgoing turns it into the syntax of the
    // transfer.
    DcmXfer xfer(dataset->getOriginalXfer());
    Report(kDebug, "Transfer syntax of received dataset is '%s' (%s)", xfer.getXferName(), xfer.getXferID());

    // The received object goes out as it is, or a converted copy of it does.
    const Outgoing outgoing = SelectOutgoing(dataset, sopClass, xfer);
    const T_ASC_PresentationContextID contextId = outgoing.contextId;
    // No suitable context: the object is refused with 0xA800, but EC_Normal is returned, so the
    // association is kept for the next object.
    if (contextId == 0) {
        Report(kError, "No presentation context ID found for %s/%s", sopClass.c_str(), sopName);
        status = kStatusStoreRefusedSopClass;
        return EC_Normal;
    }
    // The bytes as received go out when the context carries exactly their syntax; anything else
    // (another syntax, a converted copy) is encoded for the transfer.
    std::unique_ptr<Dicom::DcmEncodedDataset> bytes;
    // All three must hold: bytes were handed over, no copy was made, and the transfer's syntax
    // equals the one they arrived in. E.g. an object received in explicit little endian going
    // through an explicit little endian context passes through; the same object through a JPEG
    // context goes as a converted copy and is encoded.
    if (asReceived != nullptr && outgoing.dataset == dataset && xfer.getXfer() == asReceived->transferSyntax) {
        bytes = std::make_unique<Dicom::DcmEncodedDataset>(asReceived->bytes.data(), asReceived->bytes.size(),
                                                           xfer.getXfer());
        Report(kDebug, "Dataset passed through as received (%lu byte)",
               static_cast<unsigned long>(asReceived->bytes.size()));
    } else {
        Report(kDebug, "Dataset encoded for transfer");
    }

    // The request announces what is actually sent.
    if (outgoing.dataset != dataset)
        TakeSentUids(*outgoing.dataset, sopClass, sopInstance);
    // When set, bytes wraps the received buffer; otherwise the chosen dataset (received object or
    // copy) is encoded in xfer's syntax.
    return Transfer(contextId, sopClass, sopInstance, xfer, bytes ? *bytes : *outgoing.dataset, status);
}

OFCondition DcmStoreScu::SendAsReceived(const Dicom::ObjectBytes& object, Uint16& status)
{
    if (GetAssociation() == nullptr) {
        Report(kError, "Association is gone");
        status = STATUS_STORE_Error_CannotUnderstand;
        return DIMSE_SENDFAILED;
    }
    // No dataset is read here, so the UIDs that came with the bytes are checked instead.
    const OFCondition uids = Dicom::checkSopUids(object.sopClassUid, object.sopInstanceUid);
    if (uids.bad()) {
        Report(kError, "Invalid dataset (%s)", uids.text());
        status = STATUS_STORE_Error_CannotUnderstand;
        return uids;
    }

    const DcmXfer xfer(object.transferSyntax);
    Report(kDebug, "Transfer syntax of received dataset is '%s' (%s)", xfer.getXferName(), xfer.getXferID());
    // Only a context whose accepted syntax is exactly the object's can be used, because the bytes
    // are sent unchanged.
    const T_ASC_PresentationContextID contextId = AsReceivedContext(object.sopClassUid, object.transferSyntax);
    if (contextId == 0) {
        Report(kError, "No presentation context ID found for %s/%s", object.sopClassUid.c_str(),
               dcmFindNameOfUID(object.sopClassUid.c_str(), "Unknown SOP Class"));
        status = kStatusStoreRefusedSopClass;
        return EC_Normal;
    }
    // Informational only: the bytes are sent as they are either way.
    if (!IsSupportedTransferSyntax(xfer.getXferID()))
        Report(kDebug, "Conversion of dataset not supported. Conversion is disabled.");
    Dicom::DcmEncodedDataset bytes(object.bytes.data(), object.bytes.size(), object.transferSyntax);
    Report(kDebug, "Dataset passed through as received (%lu byte)", static_cast<unsigned long>(object.bytes.size()));
    return Transfer(contextId, object.sopClassUid, object.sopInstanceUid, xfer, bytes, status);
}

OFCondition DcmStoreScu::Transfer(T_ASC_PresentationContextID contextId, const std::string& sopClass,
                                  const std::string& sopInstance, const DcmXfer& xfer, DcmDataset& toSend,
                                  Uint16& status)
{
    T_ASC_Association* association = GetAssociation();
    // nextMsgID++ gives each request on this association its own message id.
    T_DIMSE_C_StoreRQ request = StoreRequest(association->nextMsgID++, sopClass, sopInstance);

    Report(kDebug, "Transfer syntax for transfer is '%s", XferText(xfer).c_str());
    TraceDump(": Sent C-STORE request", request, nullptr, contextId, DIMSE_OUTGOING);
    Report(kTrace, "Begin store transfer");

    T_DIMSE_C_StoreRSP response;
    // Zeroed so the dump and the status test below read defined values even when the exchange
    // fails before any response arrives.
    std::memset(&response, 0, sizeof response);
    // Filled by the toolkit when the destination sends status detail; deleted here after the dump.
    DcmDataset* statusDetail = nullptr;
    OFCondition result = EC_Normal;
    try {
        DcmStopWatch watch;
        // Blocking mode and DIMSE timeout come from the configuration ConfigureFor set in Init.
        result = DIMSE_storeUser(association, contextId, &request, nullptr, &toSend, nullptr, nullptr, DimseBlockMode(),
                                 DimseTimeoutSeconds(), &response, &statusDetail, nullptr, 0);
        if (result.bad()) {
            status = STATUS_STORE_Error_CannotUnderstand;
        } else {
            status = response.DimseStatus;
            // The sent length is computed only when INFO logging is on, because calcElementLength
            // walks the whole dataset.
            if (RouterLogger().isEnabledFor(OFLogger::INFO_LOG_LEVEL)) {
                const double seconds = watch.GetElapsedSeconds();
                ReportTransferred(seconds, sopInstance, toSend.calcElementLength(xfer.getXfer(), EET_ExplicitLength));
            }
        }
    } catch (...) {
        // Any exception is turned into 0xC000 and a bad condition, so it ends like a failed
        // exchange and the association is closed below.
        Report(kError, "Unknown exception while transmitting dataset");
        status = STATUS_STORE_Error_CannotUnderstand;
        result = EC_PutbackFailed;
    }

    TraceDump(": C-STORE Response", response, statusDetail, contextId, DIMSE_INCOMING);
    if (result.bad())
        Report(kError, "C-STORE failed (%s)", result.text());
    // An error status in a well-formed response is only logged; the association stays open.
    if (IsErrorStatus(response.DimseStatus))
        Report(kWarn, "Response contains error status");
    delete statusDetail;
    if (result.bad()) {
        // After a failed exchange (the destination aborted, the connection broke or timed out
        // half-way) the association carries nothing more: it is given up, and the next object
        // opens a new one.
        CloseAssociation(result);
        Report(kInfo, "Association to '%s' given up (the next object opens a new one)",
               destination_.entity.aetitle.c_str());
    }
    return result;
}

OFCondition DcmStoreScu::AddContexts(T_ASC_Parameters* params)
{
    Report(kTrace, "Add presentation contexts");
    // Without any accepted context on the sender's side there is nothing to derive a proposal
    // from.
    if (sourceParams_ == nullptr || ASC_countAcceptedPresentationContexts(sourceParams_) == 0) {
        Report(kError, "Invalid source association parameter");
        return DIMSE_NOVALIDPRESENTATIONCONTEXTID;
    }

    AcceptedSyntaxes accepted;
    T_ASC_PresentationContext context;
    // Zeroed before ASC_getPresentationContext fills it on each pass.
    std::memset(&context, 0, sizeof context);
    const int count = ASC_countPresentationContexts(sourceParams_);
    for (int i = 0; i < count; ++i) {
        const OFCondition fetched = ASC_getPresentationContext(sourceParams_, i, &context);
        if (fetched.bad()) {
            Report(kError, "Failed to prepare list of abstract syntaxes (%s)", fetched.text());
            return fetched;
        }
        // Only contexts accepted from the sender count, and only their accepted syntax. E.g. two
        // CT contexts accepted with explicit and implicit little endian give CT -> [explicit,
        // implicit]; a third with explicit again adds nothing.
        if (context.resultReason != ASC_P_ACCEPTANCE)
            continue;
        std::vector<std::string>& syntaxes = accepted[context.abstractSyntax];
        if (!Dicom::contains(syntaxes, context.acceptedTransferSyntax))
            syntaxes.emplace_back(context.acceptedTransferSyntax);
    }
    // Every context of the sender was rejected: nothing to propose.
    if (accepted.empty())
        return DIMSE_NOVALIDPRESENTATIONCONTEXTID;
    Report(kTrace, "Found %lu accepted SOP classes in the source association request",
           static_cast<unsigned long>(accepted.size()));

    DcmPresentationContextList list;
    BuildPresentationContextList(list, accepted);
    if (list.empty()) {
        Report(kError, "Empty list of presentation contexts");
        return DIMSE_NOVALIDPRESENTATIONCONTEXTID;
    }
    // The contexts are proposed with the SCU role only.
    return list.AddToAssociation(params, ASC_SC_ROLE_SCU);
}

void DcmStoreScu::BuildPresentationContextList(DcmPresentationContextList& list, const AcceptedSyntaxes& accepted)
{
    // preferredsyntax is stored as a number and cast to the toolkit's transfer syntax enum.
    const auto preferred = static_cast<E_TransferSyntax>(destination_.entity.preferredsyntax);
    const bool conversion = destination_.entity.enableconversion;
    const bool deflated = destination_.entity.deflatednonimage;

    Report(kTrace, "Build presentation context list");
    // Richest strategy first: several image contexts, an own deflated context and a second JPEG
    // context. E.g. 50 image SOP classes with JPEG baseline preferred give 3 contexts each, 150 in
    // all, which is over 128, so thinning starts.
    BuildPresentationContextList(list, accepted, preferred, conversion, deflated, true, true, true);
    if (list.size() <= kMaxContexts)
        return;
    Report(kDebug, "Default strategy produces to many contexts (try to thin out)");

    // Each fallback rebuilds the whole list with one more feature switched off; the deflated step
    // is tried only when deflation is configured for non-image classes, the JPEG step only when a
    // lossy JPEG syntax is preferred.
    if (deflated) {
        Report(kDebug, "Strip out single context for 'Derived syntax')");
        BuildPresentationContextList(list, accepted, preferred, conversion, deflated, true, false, true);
        if (list.size() <= kMaxContexts)
            return;
        Report(kDebug, "Still too many contexts (try further to thin out)");
    }
    if (IsJpegLossyPreferred(preferred)) {
        Report(kDebug, "Strip out second context for JPEG lossy (either 8 or 12bit)");
        BuildPresentationContextList(list, accepted, preferred, conversion, deflated, true, false, false);
        if (list.size() <= kMaxContexts)
            return;
        Report(kDebug, "Still too many contexts (try further to thin out)");
    }
    Report(kDebug, "Allow only one presentation context per SOP");
    // Last strategy: one context per image class (preferred plus defaults) and one per non-image
    // class. E.g. 150 SOP classes still give at least 150 contexts, and the list is cut.
    BuildPresentationContextList(list, accepted, preferred, conversion, deflated, false, false, false);
    if (list.size() > kMaxContexts) {
        Report(kWarn, "Too many presentation contexts (only the first 128 contexts will be negotiated)");
        // The list holds more than 128 here, so this only drops its tail: the contexts of the
        // classes last in byte-wise UID order.
        list.resize(kMaxContexts, DcmPresentationContext(0, std::string()));
    }
}

void DcmStoreScu::BuildPresentationContextList(DcmPresentationContextList& list, const AcceptedSyntaxes& accepted,
                                               E_TransferSyntax preferred, bool enableConversion, bool deflatedNonImage,
                                               bool severalImageContexts, bool ownDeflatedContext,
                                               bool secondJpegContext)
{
    // Without conversion, each accepted syntax of the sender becomes its own one-syntax context,
    // so the destination is offered only what can go out unchanged.
    if (!enableConversion)
        Report(kDebug, "Conversion disabled by configuration. Propose contexts of sender only.");
    // Cleared so each fallback build starts from nothing.
    list.clear();
    for (const auto& entry : accepted) {
        if (!enableConversion) {
            for (const std::string& syntax : entry.second)
                NewContext(list, entry.first).AddTransferSyntax(syntax);
        } else if (IsImageSopClass(entry.first)) {
            HandleImageSopClass(list, entry, preferred, severalImageContexts, secondJpegContext);
        } else {
            HandleNonImageSopClass(list, entry, deflatedNonImage, ownDeflatedContext);
        }
    }
}

void DcmStoreScu::HandleImageSopClass(DcmPresentationContextList& list, const AcceptedSyntaxes::value_type& entry,
                                      E_TransferSyntax preferred, bool severalImageContexts, bool secondJpegContext)
{
    const std::string& sopClass = entry.first;
    // One accepted syntax that this SCU cannot convert into, or that is lossy, is proposed alone
    // in a single context, with no preferred or default context.
    if (entry.second.size() == 1) {
        const std::string& only = entry.second.front();
        if (!IsSupportedTransferSyntax(only) || DcmXfer(only.c_str()).isLossy()) {
            NewContext(list, sopClass).AddTransferSyntax(only);
            return;
        }
    }

    // otherJpeg is the lossy JPEG syntax that is not the preferred one; it is used only when
    // secondJpeg is set.
    const bool secondJpeg = IsJpegLossyPreferred(preferred) && secondJpegContext;
    const E_TransferSyntax otherJpeg = preferred == EXS_JPEGProcess1 ? EXS_JPEGProcess2_4 : EXS_JPEGProcess1;
    if (secondJpeg)
        Report(kDebug, "JPEG Lossy Transfer Syntax detected (extend presentation context list)");

    // Several contexts: the preferred syntax alone, the other JPEG alone when wanted, and one with
    // the defaults. E.g. JPEG baseline preferred gives [baseline], [extended], [three defaults]: 3
    // contexts.
    if (severalImageContexts) {
        NewContext(list, sopClass).AddTransferSyntax(preferred);
        if (secondJpeg)
            NewContext(list, sopClass).AddTransferSyntax(otherJpeg);
        AddDefaults(NewContext(list, sopClass));
        return;
    }
    // Fewer contexts: the preferred syntax leads a context that also carries the defaults. E.g.
    // JPEG baseline preferred gives [baseline + defaults], [extended + defaults]: 2 contexts
    // instead of 3.
    DcmPresentationContext& first = NewContext(list, sopClass);
    first.AddTransferSyntax(preferred);
    AddDefaults(first);
    if (secondJpeg) {
        DcmPresentationContext& second = NewContext(list, sopClass);
        second.AddTransferSyntax(otherJpeg);
        AddDefaults(second);
    }
}

void DcmStoreScu::HandleNonImageSopClass(DcmPresentationContextList& list, const AcceptedSyntaxes::value_type& entry,
                                         bool deflatedNonImage, bool ownDeflatedContext)
{
    const std::string& sopClass = entry.first;
    // The UID text of deflated explicit little endian, compared with the sender's accepted
    // syntaxes.
    const std::string deflated = DcmXfer(EXS_DeflatedLittleEndianExplicit).getXferID();
    // Deflated is proposed when configured for non-image classes or when the sender itself used it
    // for this class.
    if (deflatedNonImage || Dicom::contains(entry.second, deflated)) {
        // Own context gives 2 contexts, [deflated] and [defaults]; otherwise 1 context [deflated,
        // then defaults].
        if (ownDeflatedContext) {
            NewContext(list, sopClass).AddTransferSyntax(deflated);
            AddDefaults(NewContext(list, sopClass));
        } else {
            DcmPresentationContext& context = NewContext(list, sopClass);
            context.AddTransferSyntax(deflated);
            AddDefaults(context);
        }
        return;
    }
    // Any other non-image class gets one default context, whatever syntax the sender used.
    AddDefaults(NewContext(list, sopClass));
}

bool DcmStoreScu::ConversionEnabled()
{
    return destination_.entity.enableconversion;
}

T_ASC_PresentationContextID DcmStoreScu::AsReceivedContext(const std::string& sopClass, E_TransferSyntax received) const
{
    // Without an association or a known syntax there is no accepted context to match.
    if (!IsConnected() || received == EXS_Unknown)
        return 0;
    const DcmXfer xfer(received);
    // Stream-compressed (deflated) syntaxes never take the pass-through path.
    if (xfer.getStreamCompression() != ESC_none)
        return 0;
    // Without conversion SelectOutgoing takes the first context accepted with the object's own
    // syntax, whatever that syntax.
    if (!destination_.entity.enableconversion)
        return AcceptedContextWith(sopClass, xfer.getXferID());
    // With conversion, the first accepted context is the one SelectOutgoing takes for an object in
    // its own syntax when that context carries exactly that syntax.
    for (const auto& context : GetAcceptedContexts().GetContextsFor(sopClass)) {
        // Returns on the first accepted context either way. E.g. a first accepted context with
        // JPEG baseline, for an object received in JPEG baseline, gives 0, since the JPEG choice
        // depends on the object.
        if (context.GetResult() != ASC_P_ACCEPTANCE)
            continue;
        const std::string& syntax = context.GetAcceptedTransferSyntax();
        const bool asItCame = syntax == xfer.getXferID() && syntax != UID_JPEGProcess1TransferSyntax &&
                              syntax != UID_JPEGProcess2_4TransferSyntax;
        return asItCame ? context.GetId() : 0;
    }
    return 0;
}

DcmStoreScu::Outgoing DcmStoreScu::SelectOutgoing(DcmDataset* received, const std::string& sopClass, DcmXfer& xfer)
{
    Outgoing outgoing;
    outgoing.dataset = received;
    // The callback gives the dataset for a candidate context's syntax, or null when it cannot be
    // converted into that syntax.
    outgoing.contextId =
        SelectPresentationContext(received, sopClass, xfer, [&](const std::string& syntax) -> DcmDataset* {
            const E_TransferSyntax target = DcmXfer(syntax.c_str()).getXfer();
            // Already in the target representation: the received object is sent, and no copy is
            // needed.
            if (target != EXS_Unknown && received->hasRepresentation(target, nullptr)) {
                outgoing.dataset = received;
                return received;
            }
            // One copy serves every candidate context; the received object stays as it is.
            if (!outgoing.copy)
                outgoing.copy = std::make_unique<DcmDataset>(*received);
            // A failed conversion rejects this candidate; outgoing.dataset keeps its earlier
            // value.
            if (!ConvertDataset(outgoing.copy.get(), syntax))
                return nullptr;
            outgoing.dataset = outgoing.copy.get();
            return outgoing.dataset;
        });
    return outgoing;
}

bool DcmStoreScu::ConvertDataset(DcmDataset* dataset, const std::string& transferSyntax)
{
    // Uses this SCU's converter and the codec settings borrowed in Init.
    return ConvertWith(*converter_, codecParams_, dataset, transferSyntax);
}
