// VedAzorivScp: C-STORE reception and routing. Each object is received into memory, in the form
// its receive decides (Dicom::ReceivedObject: read; read with its bytes kept; only scanned); when
// it has arrived, one pipeline runs on it, each step seeing the changes of the steps before:
// checks, transfer-time log, pseudonymisation, attribute rules, plug-ins, routing to the called
// entity and forwarding. The C-STORE response carries the status the pipeline leaves (the
// destination's answer when the object was routed). All of it runs on the association's thread,
// except the spooling of an object whose bytes are kept, which runs on a thread of its own while
// the object is routed and reads only those bytes.

#include "router/routing/VedAzorivScp.h"

#include "Dicom/config/DcmConfiguration.h"
#include "Dicom/forward/DcmForward.h"
#include "Dicom/plugin/DcmPlugin.h"
#include "Dicom/scu/DcmPseudo.h"
#include "router/routing/BoundedReceive.h"
#include "Dicom/core/DcmBoundedParser.h"
#include "Dicom/core/DcmStatusText.h"
#include "Dicom/core/DcmUtils.h"
#include "common/NumberText.h"
#include "router/routing/RouterConfiguration.h"
#include "common/RouterLog.h"
#include "router/routing/StoreContext.h"

#include <dcmtk/dcmdata/dcfilefo.h>
#include <dcmtk/dcmdata/dcuid.h>
#include <dcmtk/dcmnet/dimse.h>

#include <cstring>
#include <future>
#include <stdexcept>
#include <string>
#include <system_error>

namespace {

std::string CalledAETitle(T_ASC_Association* assoc)
{
    return assoc != nullptr && assoc->params != nullptr ? assoc->params->DULparams.calledAPTitle : "";
}

std::string CallingAETitle(T_ASC_Association* assoc)
{
    return assoc != nullptr && assoc->params != nullptr ? assoc->params->DULparams.callingAPTitle : "";
}

} // namespace

void VedAzorivScp::PrepareStore(cStoreContext** context, T_ASC_Association* assoc, AssociationNumber number,
                                unsigned char presentationContextId)
{
    try {
        if (*context != nullptr) {
            // The routing decision holds for the whole association.
            (*context)->stopWatch.Restart();
            return;
        }
        *context = new cStoreContext(this, assoc, number);
        cStoreContext& store = **context;
        ReportAssociation(kTrace, number, "Prepare C-STORE context");

        const std::string called = CalledAETitle(assoc);
        std::string calling = CallingAETitle(assoc);
        store.presentationContextId = presentationContextId;
        store.status = STATUS_Success;

        if (theConfiguration == nullptr)
            throw std::logic_error("no configuration");
        const DcmConfiguration& config = *theConfiguration;
        if (called == config.aetitle) {
            store.noRouting = true;
            return;
        }

        DcmEntity destination;
        if (!config.entities.FindEntity(called, destination)) {
            store.status = STATUS_STORE_Refused_OutOfResources;
            ReportAssociation(kError, number, "Configuration error - cannot find called entity (abort request)");
            return;
        }

        store.storeScu = std::make_unique<DcmStoreScu>(number);
        if (config.enableaemapping)
            calling = config.aemapping.GetEntry(calling);
        const OFCondition init = store.storeScu->Init(
            assoc->params, &config.codecparams, calling.c_str(), &destination, config.trustedcertificatedir,
            config.trustedcertfiles, config.cyphersuites, config.readseedfile, config.writeseedfile,
            static_cast<unsigned long>(config.maxpdu), config.acsetimeout, config.dimsetimeout);
        if (init.bad())
            ReportAssociation(kError, number, "Initializing of C-STORE scu failed (%s)", init.text());
    } catch (...) {
        ReportAssociation(kError, number, "Exception while preparing store request");
    }
}

OFCondition VedAzorivScp::HandleStoreRequest(T_ASC_Association* assoc, AssociationNumber number,
                                             T_DIMSE_C_StoreRQ* request, unsigned char presentationContextId,
                                             cStoreContext* context)
{
    ReportAssociation(kTrace, number, "Handle store request");
    if (assoc == nullptr || request == nullptr) {
        ReportAssociation(kError, number, "Association data not available (abort request)");
        if (context != nullptr)
            context->status = STATUS_STORE_Error_CannotUnderstand;
        return DIMSE_NULLKEY;
    }
    try {
        if (!dcmIsaStorageSOPClassUID(request->AffectedSOPClassUID)) {
            // Received and processed all the same; the callback reports it as a previous error.
            if (context != nullptr)
                context->status = kStatusStoreRefusedSopClass;
            status_.CountError(DcmStatus::ServiceStore);
        }
        if (context != nullptr)
            context->stopWatch.Restart();

        const int timeout = theConfiguration != nullptr ? theConfiguration->dimsetimeout : 0;
        const OFCondition cond =
            ProvideStore(assoc, number, presentationContextId, request, context,
                         timeout > 0 ? DIMSE_NONBLOCKING : DIMSE_BLOCKING, timeout > 0 ? timeout : 0);
        if (cond.bad())
            ReportAssociation(kError, number, "C-STORE failed (%s)", cond.text());
        return cond;
    } catch (...) {
        ReportAssociation(kError, number, "Exception while handling C-STORE (abort)");
        if (context != nullptr)
            context->status = STATUS_STORE_Refused_OutOfResources;
        return DIMSE_OUTOFRESOURCES;
    }
}

OFCondition VedAzorivScp::ProvideStore(T_ASC_Association* assoc, AssociationNumber number,
                                       unsigned char presentationContextId, T_DIMSE_C_StoreRQ* request,
                                       cStoreContext* context, T_DIMSE_BlockingMode blockMode, int timeout)
{
    // The response, as the toolkit's store provider makes it.
    T_DIMSE_C_StoreRSP response;
    std::memset(&response, 0, sizeof response);
    response.DimseStatus = STATUS_Success;
    response.MessageIDBeingRespondedTo = request->MessageID;
    response.DataSetType = DIMSE_DATASET_NULL;
    OFStandard::strlcpy(response.AffectedSOPClassUID, request->AffectedSOPClassUID,
                        sizeof response.AffectedSOPClassUID);
    OFStandard::strlcpy(response.AffectedSOPInstanceUID, request->AffectedSOPInstanceUID,
                        sizeof response.AffectedSOPInstanceUID);
    response.opts = O_STORE_AFFECTEDSOPCLASSUID | O_STORE_AFFECTEDSOPINSTANCEUID;
    if (request->opts & O_STORE_RQ_BLANK_PADDING)
        response.opts |= O_STORE_RSP_BLANK_PADDING;
    if (dcmPeerRequiresExactUIDCopy.get())
        response.opts |= O_STORE_PEER_REQUIRES_EXACT_UID_COPY;

    // The receive decides the object's form: kept as the bytes it arrived in when nothing can
    // change it and it is routed; only scanned (its nesting and UIDs), not read, when besides no
    // forward rule needs its values and the destination takes it as it comes. Every object is
    // gathered in the association's buffer.
    using Form = Dicom::ReceivedObject::Form;
    const E_TransferSyntax syntax = AcceptedTransferSyntax(assoc, presentationContextId);
    std::vector<unsigned char> noContextBuffer;
    Dicom::ReceiveBudget::Account noContextMemory;
    std::vector<unsigned char>& buffer = context != nullptr ? context->receiveBuffer : noContextBuffer;
    Dicom::ReceiveBudget::Account& memory = context != nullptr ? context->memory : noContextMemory;
    // Once the object is done (it and its dataset are gone when this returns, answered or not), a
    // large buffer is freed and the account keeps only what the buffer still holds.
    struct Settle {
        std::vector<unsigned char>& buffer;
        Dicom::ReceiveBudget::Account& memory;
        ~Settle()
        {
            memory.Shrink(buffer);
            memory.Settle(buffer.capacity());
        }
    } settle{buffer, memory};
    ReceivedStore received =
        ReceiveStoredObject(assoc, presentationContextId, blockMode, timeout, buffer,
                            AllowedForm(context, request->AffectedSOPClassUID, syntax, Form::Scanned), memory);
    // A dataset that arrived but cannot be read is refused below; the association goes on.
    if (received.condition.bad() && !received.unreadable)
        return received.condition;
    if (received.object) {
        // Things may have changed while it came: the toolkit then reads it after all.
        if (ConfirmForm(context, request, *received.object).bad())
            return makeDcmnetCondition(DIMSEC_RECEIVEFAILED, OF_error, "DIMSE Failed to receive message");
        ReportAssociation(kDebug, number,
                          received.object->GetForm() == Form::Scanned ? "Dataset scanned, not read" : "Dataset read");
        HandOn(context, request, *received.object, response);
    } else {
        // Refused before the deep parse, cut short or unreadable, or without room in the memory
        // budget: nothing of it is kept, routed or forwarded.
        if (received.overBudget)
            ReportAssociation(kError, number, "Dataset refused (%s)", received.parseError.text());
        else if (received.unreadable)
            ReportAssociation(kError, number, "Dataset refused (cannot be read: %s)", received.parseError.text());
        else
            ReportAssociation(kError, number, "Dataset refused (nested deeper than %d levels)",
                              Dicom::kMaxSequenceNesting);
        response.DimseStatus = STATUS_STORE_Refused_OutOfResources;
        if (context != nullptr)
            context->status = response.DimseStatus;
        dumpStoreResponse(number, &response);
    }
    return DIMSE_sendStoreResponse(assoc, presentationContextId, request, &response, nullptr);
}

bool VedAzorivScp::MayChangeDatasets() const
{
    if (theConfiguration == nullptr || theConfiguration->enablepseudo || theConfiguration->enableattributes)
        return true;
    if (DcmPlugin::Manager* plugins = GetPluginManager()) {
        DcmPlugin::HandlerRegistry* registry = plugins->getHandlerRegistry();
        if (registry != nullptr && registry->getHandlerCount() > 0)
            return true;
    }
    return false;
}

bool VedAzorivScp::ForwardingEnabled() const
{
    return theConfiguration != nullptr && theConfiguration->enableforward;
}

Dicom::ReceivedObject::Form VedAzorivScp::AllowedForm(const cStoreContext* context, const std::string& sopClass,
                                                      E_TransferSyntax syntax, Dicom::ReceivedObject::Form most) const
{
    using Form = Dicom::ReceivedObject::Form;
    if (most == Form::Read || context == nullptr || context->noRouting || !context->storeScu || MayChangeDatasets())
        return Form::Read;
    if (most == Form::Scanned && !ForwardingEnabled() && context->storeScu->PassesThrough(sopClass, syntax))
        return Form::Scanned;
    return Form::ReadKept;
}

OFCondition VedAzorivScp::ConfirmForm(cStoreContext* context, T_DIMSE_C_StoreRQ* request, Dicom::ReceivedObject& object)
{
    const Dicom::ObjectBytes* asReceived = object.AsReceived();
    if (asReceived == nullptr)
        return EC_Normal;
    return object.LimitTo(
        AllowedForm(context, request->AffectedSOPClassUID, asReceived->transferSyntax, object.GetForm()),
        context != nullptr ? &context->memory : nullptr);
}

void VedAzorivScp::storeSCPCallback(void* callbackData, T_DIMSE_StoreProgress* progress, T_DIMSE_C_StoreRQ* request,
                                    char* /*imageFileName*/, DcmDataset** received, T_DIMSE_C_StoreRSP* response,
                                    DcmDataset** /*statusDetail*/)
{
    if (progress == nullptr || progress->state != DIMSE_StoreEnd || received == nullptr || *received == nullptr ||
        response == nullptr)
        return;
    Dicom::ReceivedObject object = Dicom::ReceivedObject::Borrowed(**received);
    HandOn(static_cast<cStoreContext*>(callbackData), request, object, *response);
}

void VedAzorivScp::HandOn(cStoreContext* context, T_DIMSE_C_StoreRQ* request, Dicom::ReceivedObject& object,
                          T_DIMSE_C_StoreRSP& response)
{
    if (context == nullptr) {
        // No SCP to report through: the router's logger directly, with the number 0.
        OFLOG_ERROR(RouterLogger(), "SCP-0: Internal error (no context data)");
        response.DimseStatus = STATUS_STORE_Refused_OutOfResources;
        return;
    }
    if (context->scp == nullptr) {
        OFLOG_ERROR(RouterLogger(), "SCP-" << context->associationId << ": Internal error (no access to context data)");
        response.DimseStatus = STATUS_STORE_Refused_OutOfResources;
        return;
    }
    context->scp->ProcessStoredDataset(*context, request, object, response);
}

void VedAzorivScp::ProcessStoredDataset(cStoreContext& context, T_DIMSE_C_StoreRQ* request,
                                        Dicom::ReceivedObject& object, T_DIMSE_C_StoreRSP& response)
{
    Uint16& status = response.DimseStatus;
    if (!CheckStoreContext(context, response))
        return;
    const std::string calling = CallingAETitle(context.association);
    const std::string called = CalledAETitle(context.association);

    // 1. The dataset must be what the request announced.
    if (!CheckReceived(context, request, object, status))
        return;

    // 2. Transfer time (only computed when it is logged).
    ReportTransferTime(context, request, object);

    // 3. Pseudonymisation. A dataset that may still carry the real name goes nowhere.
    if (!Pseudonymise(context, object.Dataset(), response))
        return;

    // 4. Attribute rules.
    ApplyAttributeRules(context.associationId, object.Dataset(), calling, called);

    // 5. Plug-ins.
    RunPlugins(context, object.Dataset());

    // The received bytes go on only while no step may have changed the dataset: a plug-in may
    // have changed the configuration while the object came or went through the steps.
    const OFCondition confirmed = ConfirmForm(&context, request, object);
    if (confirmed.bad()) {
        ReportAssociation(kError, context.associationId, "Dataset refused (cannot be read: %s)", confirmed.text());
        RefuseStored(context, response);
        return;
    }

    // 7, begun before 6 when the received bytes are at hand: the forward rules are tested now
    // and the spool files are written from the bytes on a thread of their own while the dataset
    // is routed, so that the sender waits for the longer of the two rather than for both.
    std::future<Dicom::ForwardResult> spooling = SpoolWhileRouting(context, object, calling, called);

    // 6. Routing to the called entity (the store SCU converts a copy when the destination needs
    // another syntax; the dataset itself stays as received).
    Route(context, object, called, status);

    // 7. Forwarding by rules: the dataset is on disk for every selected destination before the
    // answer goes out. A dataset a rule selected but that could not be kept for every
    // destination is answered with a failure, so that the sender sends it again.
    Forward(context, object, spooling, calling, called, status);

    dumpStoreResponse(context.associationId, &response);
    context.status = status;
}

bool VedAzorivScp::CheckStoreContext(cStoreContext& context, T_DIMSE_C_StoreRSP& response)
{
    const AssociationNumber number = context.associationId;
    if (IsErrorStatus(context.status))
        ReportAssociation(kWarn, number, "Previous status is error status (ignored)");
    if (context.association == nullptr) {
        ReportAssociation(kError, number, "Source association gone");
        RefuseStored(context, response);
        return false;
    }
    if (context.association->params == nullptr) {
        ReportAssociation(kError, number, "Invalid association parameter");
        RefuseStored(context, response);
        return false;
    }
    if (theConfiguration == nullptr) {
        ReportAssociation(kError, number, "Internal error (no access to context data)");
        response.DimseStatus = context.status = STATUS_STORE_Refused_OutOfResources;
        return false;
    }
    return true;
}

void VedAzorivScp::RefuseStored(cStoreContext& context, T_DIMSE_C_StoreRSP& response)
{
    response.DimseStatus = context.status = STATUS_STORE_Refused_OutOfResources;
    dumpStoreResponse(context.associationId, &response);
}

bool VedAzorivScp::CheckReceived(cStoreContext& context, T_DIMSE_C_StoreRQ* request,
                                 const Dicom::ReceivedObject& object, Uint16& status)
{
    CheckObject(context.associationId, request, object, status);
    if (!IsErrorStatus(status))
        return true;
    ReportAssociation(kError, context.associationId, "Dataset check failed");
    status = context.status = STATUS_STORE_Refused_OutOfResources;
    return false;
}

void VedAzorivScp::ReportTransferTime(const cStoreContext& context, T_DIMSE_C_StoreRQ* request,
                                      const Dicom::ReceivedObject& object)
{
    if (!RouterLogger().isEnabledFor(OFLogger::INFO_LOG_LEVEL))
        return;
    const double seconds = context.stopWatch.GetElapsedSeconds();
    // A scanned dataset is its bytes: their number is what came.
    DcmDataset* const dataset = object.Dataset();
    const Uint32 bytes = dataset == nullptr
                             ? static_cast<Uint32>(object.AsReceived()->bytes.size())
                             : dataset->calcElementLength(dataset->getOriginalXfer(), EET_UndefinedLength);
    ReportAssociation(kInfo, context.associationId, "Dataset received in %s seconds (UID: %s, %lu byte, %s KByte/s)",
                      FixedText(seconds, 3).c_str(), PeerText(request->AffectedSOPInstanceUID).c_str(),
                      static_cast<unsigned long>(bytes), FixedText(KiloBytesPerSecond(bytes, seconds), 2).c_str());
}

bool VedAzorivScp::Pseudonymise(cStoreContext& context, DcmDataset* dataset, T_DIMSE_C_StoreRSP& response)
{
    const AssociationNumber number = context.associationId;
    if (!theConfiguration->enablepseudo) {
        ReportAssociation(kTrace, number, "Pseudonymization/Anonymization not enabled");
        return true;
    }
    // An object only scanned (met here only when the configuration changed since its receive)
    // keeps the name in its bytes.
    bool nameSafe = dataset != nullptr;
    try {
        const OFCondition pseudo = dataset != nullptr ? DcmPseudo(number).PseudonymizeDataset(*dataset) : EC_Normal;
        if (pseudo.bad()) {
            ReportAssociation(kWarn, number, "Anonymization failed");
            nameSafe = pseudo == EC_TagNotFound;
        }
    } catch (...) {
        ReportAssociation(kError, number, "Exception during pseudonymization");
        nameSafe = false;
    }
    if (nameSafe)
        return true;
    ReportAssociation(kError, number, "Patient name not removed - dataset neither routed nor forwarded");
    RefuseStored(context, response);
    return false;
}

void VedAzorivScp::ApplyAttributeRules(AssociationNumber number, DcmDataset* dataset, const std::string& calling,
                                       const std::string& called)
{
    const DcmConfiguration& config = *theConfiguration;
    if (!config.enableattributes) {
        ReportAssociation(kTrace, number, "Modifications of attributes not enabled");
        return;
    }
    ReportAssociation(kTrace, number, "Process attribute modifications");
    // An object only scanned has nothing to change (ConfirmForm reads it after all).
    if (dataset == nullptr)
        return;
    try {
        if (config.attributes.process(number, dataset, calling, called))
            ReportAssociation(kDebug, number, "Applying attribute modifications finshed");
        else
            ReportAssociation(kWarn, number, "Applying attribute modifications failed");
    } catch (...) {
        ReportAssociation(kError, number, "Exception while changing attributes");
    }
}

void VedAzorivScp::RunPlugins(cStoreContext& context, DcmDataset* dataset)
{
    DcmPlugin::Manager* plugins = GetPluginManager();
    if (plugins == nullptr)
        return;
    const AssociationNumber number = context.associationId;
    try {
        ReportAssociation(kTrace, number, "Check plugin(s) for dataset handling");
        DcmPlugin::HandlerRegistry* registry = plugins->getHandlerRegistry();
        // Handlers make every object read (MayChangeDatasets): one only scanned meets none.
        if (registry == nullptr || registry->getHandlerCount() == 0 || dataset == nullptr) {
            ReportAssociation(kDebug, number, "No dataset plugin registered");
            return;
        }
        ReportAssociation(kTrace, number, "%lu plugin(s) for dataset handling registered",
                          static_cast<unsigned long>(registry->getHandlerCount()));
        ReportAssociation(kDebug, number, "Process dataset by plugins");
        if (registry->handleDataset(static_cast<int>(number), context.association, dataset))
            ReportAssociation(kDebug, number, "Dataset processed by plugins successfully");
        else
            ReportAssociation(kWarn, number, "Failed to process dataset by plugins");
    } catch (...) {
        ReportAssociation(kError, number, "Exception while handling dataset by plugins");
    }
}

std::future<Dicom::ForwardResult> VedAzorivScp::SpoolWhileRouting(cStoreContext& context,
                                                                  const Dicom::ReceivedObject& object,
                                                                  const std::string& calling, const std::string& called)
{
    Dicom::DcmForward* const module = theConfiguration->enableforward ? GetForward() : nullptr;
    const Dicom::ObjectBytes* const asReceived = object.AsReceived();
    std::future<Dicom::ForwardResult> spooling;
    if (module == nullptr || asReceived == nullptr)
        return spooling; // selected and spooled after routing, on this thread (Forward)
    const AssociationNumber number = context.associationId;
    ReportAssociation(kTrace, number, "Process dataset in forward module (check rule set)");
    // Whatever happens here is reported in step 7, through the future.
    std::promise<Dicom::ForwardResult> here;
    try {
        const Dicom::DcmForward::Selection selection =
            module->Select(object.Dataset(), asReceived->bytes, calling, called, number);
        try {
            // The spool thread is given a spool object that holds the bytes, and so no dataset.
            if (selection.object.FromBytes())
                spooling = std::async(std::launch::async, [module, selection, calling, number] {
                    return module->Spool(selection, calling, number);
                });
        } catch (const std::system_error&) {
            // No thread to be had: spooled on this one.
        }
        if (!spooling.valid()) {
            here.set_value(module->Spool(selection, calling, number));
            spooling = here.get_future();
        }
    } catch (...) {
        here.set_exception(std::current_exception());
        spooling = here.get_future();
    }
    return spooling;
}

void VedAzorivScp::Route(cStoreContext& context, const Dicom::ReceivedObject& object, const std::string& called,
                         Uint16& status)
{
    const AssociationNumber number = context.associationId;
    if (context.noRouting) {
        ReportAssociation(kInfo, number, "skip routing of the dataset (called AE is router AE)");
        return;
    }
    ReportAssociation(kTrace, number, "Route dataset to '%s'", called.c_str());
    try {
        if (!context.storeScu) {
            ReportAssociation(kError, number, "Routing failed (C-STORE scu not initialized)");
            status = STATUS_STORE_Refused_OutOfResources;
            return;
        }
        ReportAssociation(kDebug, number,
                          object.AsReceived() != nullptr ? "Route dataset as received (pass-through)"
                                                         : "Route dataset (encoded again)");
        const OFCondition routed = context.storeScu->Store(object, status);
        if (routed.bad()) {
            ReportAssociation(kError, number, "Routing failed (%s)", routed.text());
            status = STATUS_STORE_Refused_OutOfResources;
        }
    } catch (...) {
        ReportAssociation(kError, number, "Exception while routing dataset");
        status = STATUS_STORE_Refused_OutOfResources;
    }
}

void VedAzorivScp::Forward(cStoreContext& context, const Dicom::ReceivedObject& object,
                           std::future<Dicom::ForwardResult>& spooling, const std::string& calling,
                           const std::string& called, Uint16& status)
{
    const AssociationNumber number = context.associationId;
    if (!theConfiguration->enableforward) {
        ReportAssociation(kTrace, number, "Forward not enabled");
        return;
    }
    if (!spooling.valid())
        ReportAssociation(kTrace, number, "Process dataset in forward module (check rule set)");
    Dicom::DcmForward* const module = GetForward();
    if (module == nullptr) {
        ReportAssociation(kError, number, "Forward failed (forward module not available)");
        return;
    }
    try {
        // Selected and spooled here, on this thread, unless that began before routing.
        const Dicom::ForwardResult result =
            spooling.valid()
                ? spooling.get()
                : module->Spool(module->Select(object.Dataset(), {}, calling, called, number), calling, number);
        switch (result) {
        case Dicom::ForwardResult::Spooled: ReportAssociation(kTrace, number, "Forward scheduled"); break;
        case Dicom::ForwardResult::NotSpooled:
            ReportAssociation(kError, number,
                              "Forward failed (dataset not spooled for every destination), report failure status");
            status = STATUS_STORE_Refused_OutOfResources;
            break;
        case Dicom::ForwardResult::NotSelected:
            if (context.noRouting) {
                ReportAssociation(kWarn, number,
                                  "No forward scheduled for dataset (and no routing), report warning status");
                status = STATUS_STORE_Warning_ElementsDiscarded;
            } else {
                ReportAssociation(kDebug, number, "No forward scheduled for dataset");
            }
            break;
        }
    } catch (...) {
        ReportAssociation(kError, number, "Exception while forwarding dataset");
        status = STATUS_STORE_Refused_OutOfResources;
    }
}

void VedAzorivScp::CheckObject(AssociationNumber number, T_DIMSE_C_StoreRQ* request,
                               const Dicom::ReceivedObject& object, unsigned short& status)
{
    if (DcmDataset* dataset = object.Dataset()) {
        CheckDataset(number, request, dataset, status);
        return;
    }
    const Dicom::ObjectBytes& scanned = *object.AsReceived();
    CheckSopUids(number, request, scanned.sopClassUid, Dicom::checkSopUids(scanned.sopClassUid, scanned.sopInstanceUid),
                 status);
}

void VedAzorivScp::CheckDataset(AssociationNumber number, T_DIMSE_C_StoreRQ* request, DcmDataset* dataset,
                                unsigned short& status)
{
    if (dataset == nullptr) {
        ReportAssociation(kError, number, "Dataset not valid (NULL)");
        status = STATUS_STORE_Error_CannotUnderstand;
        return;
    }
    std::string sopClass;
    std::string sopInstance;
    const OFCondition uids = Dicom::getSopUids(dataset, sopClass, sopInstance);
    CheckSopUids(number, request, sopClass, uids, status);
}

void VedAzorivScp::CheckSopUids(AssociationNumber number, T_DIMSE_C_StoreRQ* request, const std::string& sopClass,
                                const OFCondition& uids, unsigned short& status)
{
    if (uids.bad()) {
        ReportAssociation(kError, number, "Invalid dataset (%s)", uids.text());
        status = STATUS_STORE_Error_CannotUnderstand;
        return;
    }
    if (request == nullptr || sopClass != request->AffectedSOPClassUID) {
        status = STATUS_STORE_Error_DataSetDoesNotMatchSOPClass;
        ReportAssociation(kError, number, "Dataset does not match SOP class in request");
    }
}

void VedAzorivScp::FinishStore(cStoreContext* context, AssociationNumber number)
{
    try {
        // Forwarding learns that the association is complete: its spooled datasets may go.
        if (theConfiguration != nullptr && theConfiguration->enableforward) {
            if (Dicom::DcmForward* module = GetForward())
                module->AssocFinished(number);
        }
    } catch (...) {
        ReportAssociation(kError, number, "Exception while finishing store request");
    }
    try {
        if (context != nullptr) {
            if (context->storeScu) {
                context->storeScu->CloseAssociation(EC_Normal);
                context->storeScu.reset();
            }
            delete context;
        }
    } catch (...) {
        ReportAssociation(kError, number, "Exception while finishing store request");
    }
}
