#include "router/routing/StorePipeline.h"

#include "common/NumberText.h"
#include "common/RouterLog.h"
#include "Dicom/config/DcmConfiguration.h"
#include "Dicom/core/DcmStatusText.h"
#include "Dicom/core/DcmUtils.h"

#include <dcmtk/dcmnet/dimse.h>

#include <cstdarg>
#include <exception>
#include <system_error>

using namespace LogLevels;

namespace {

void ReportV(StoreReports& reports, int level, AssociationNumber association, const char* format, va_list args)
{
    if (!IsReportLevelEnabled(level))
        return;
    reports.Report(level, association, FormatTextV(format, args, kReportTextLimit));
}

void ReportTo(StoreReports& reports, int level, AssociationNumber association, const char* format, ...)
    __attribute__((format(printf, 4, 5)));
void ReportTo(StoreReports& reports, int level, AssociationNumber association, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    ReportV(reports, level, association, format, args);
    va_end(args);
}

// The check of the SOP UIDs read (`uids`: their condition, Dicom::checkSopUids).
void CheckSopUids(StoreReports& reports, AssociationNumber association, const char* announcedSopClass,
                  const std::string& sopClass, const OFCondition& uids, Uint16& status)
{
    if (uids.bad()) {
        ReportTo(reports, kError, association, "Invalid dataset (%s)", uids.text());
        status = STATUS_STORE_Error_CannotUnderstand;
        return;
    }
    if (announcedSopClass == nullptr || sopClass != announcedSopClass) {
        status = STATUS_STORE_Error_DataSetDoesNotMatchSOPClass;
        ReportTo(reports, kError, association, "Dataset does not match SOP class in request");
    }
}

} // namespace

StorePipeline::StorePipeline(const DcmConfiguration& configuration, const StoreHandlers& handlers)
    : configuration_(configuration), handlers_(handlers)
{
}

void StorePipeline::Report(int level, AssociationNumber association, const char* format, ...) const
{
    va_list args;
    va_start(args, format);
    ReportV(handlers_.reports, level, association, format, args);
    va_end(args);
}

bool StorePipeline::MayChangeDatasets() const
{
    return configuration_.enablepseudo || configuration_.enableattributes ||
           (handlers_.plugins != nullptr && handlers_.plugins->HandlerCount() > 0);
}

StorePipeline::Form StorePipeline::AllowedForm(const std::string& sopClass, E_TransferSyntax syntax, Form most) const
{
    if (most == Form::Read || !handlers_.routing.HasDestination() || MayChangeDatasets())
        return Form::Read;
    if (most == Form::Scanned && !configuration_.enableforward && handlers_.routing.PassesThrough(sopClass, syntax))
        return Form::Scanned;
    return Form::ReadKept;
}

OFCondition StorePipeline::LimitForm(Dicom::ReceivedObject& object, const std::string& sopClass,
                                     Dicom::ReceiveBudget::Account* memory) const
{
    const Dicom::ObjectBytes* asReceived = object.AsReceived();
    if (asReceived == nullptr)
        return EC_Normal;
    return object.LimitTo(AllowedForm(sopClass, asReceived->transferSyntax, object.GetForm()), memory);
}

Uint16 StorePipeline::Run(const StoreCall& call, Dicom::ReceivedObject& object, Dicom::ReceiveBudget::Account* memory)
{
    Uint16 status = STATUS_Success;

    // 1. The dataset must be what the request announced.
    if (!CheckReceived(call, object, status))
        return status;

    // 2. Transfer time (only computed when it is logged).
    ReportTransferTime(call, object);

    // 3. Pseudonymisation. A dataset that may still carry the real name goes nowhere.
    if (!Pseudonymise(call, object.Dataset()))
        return Refuse(call.association);

    // 4. Attribute rules.
    ApplyAttributeRules(call, object.Dataset());

    // 5. Plug-ins.
    RunPlugins(call, object.Dataset());

    // The received bytes go on only while no step may have changed the dataset: a plug-in may
    // have changed the configuration while the object came or went through the steps.
    const OFCondition confirmed = LimitForm(object, call.sopClassUid, memory);
    if (confirmed.bad()) {
        Report(kError, call.association, "Dataset refused (cannot be read: %s)", confirmed.text());
        return Refuse(call.association);
    }

    // 7, begun before 6 when the received bytes are at hand: the forward rules are tested now
    // and the spool files are written from the bytes on a thread of their own while the dataset
    // is routed, so that the sender waits for the longer of the two rather than for both.
    std::future<Dicom::ForwardResult> spooling = SpoolWhileRouting(call, object);

    // 6. Routing to the called entity (the store SCU converts a copy when the destination needs
    // another syntax; the dataset itself stays as received).
    Route(call, object, status);

    // 7. Forwarding by rules: the dataset is on disk for every selected destination before the
    // answer goes out. A dataset a rule selected but that could not be kept for every
    // destination is answered with a failure, so that the sender sends it again.
    Forward(call, object, spooling, status);

    handlers_.reports.Answering(call.association, status);
    return status;
}

Uint16 StorePipeline::Refuse(AssociationNumber association)
{
    handlers_.reports.Answering(association, STATUS_STORE_Refused_OutOfResources);
    return STATUS_STORE_Refused_OutOfResources;
}

bool StorePipeline::CheckReceived(const StoreCall& call, const Dicom::ReceivedObject& object, Uint16& status)
{
    CheckObject(handlers_.reports, call.association, call.sopClassUid.c_str(), object, status);
    if (!IsErrorStatus(status))
        return true;
    Report(kError, call.association, "Dataset check failed");
    status = STATUS_STORE_Refused_OutOfResources;
    return false;
}

void StorePipeline::ReportTransferTime(const StoreCall& call, const Dicom::ReceivedObject& object)
{
    if (!RouterLogger().isEnabledFor(OFLogger::INFO_LOG_LEVEL))
        return;
    const double seconds = call.receiving.GetElapsedSeconds();
    // A scanned dataset is its bytes: their number is what came.
    DcmDataset* const dataset = object.Dataset();
    const Uint32 bytes = dataset == nullptr
                             ? static_cast<Uint32>(object.AsReceived()->bytes.size())
                             : dataset->calcElementLength(dataset->getOriginalXfer(), EET_UndefinedLength);
    Report(kInfo, call.association, "Dataset received in %s seconds (UID: %s, %lu byte, %s KByte/s)",
           FixedText(seconds, 3).c_str(), PeerText(call.sopInstanceUid).c_str(), static_cast<unsigned long>(bytes),
           FixedText(KiloBytesPerSecond(bytes, seconds), 2).c_str());
}

bool StorePipeline::Pseudonymise(const StoreCall& call, DcmDataset* dataset)
{
    const AssociationNumber number = call.association;
    if (!configuration_.enablepseudo) {
        Report(kTrace, number, "Pseudonymization/Anonymization not enabled");
        return true;
    }
    // An object only scanned (met here only when the configuration changed since its receive)
    // keeps the name in its bytes.
    bool nameSafe = dataset != nullptr;
    try {
        const OFCondition pseudo =
            dataset != nullptr ? handlers_.pseudonymiser.Pseudonymise(number, *dataset) : EC_Normal;
        if (pseudo.bad()) {
            Report(kWarn, number, "Anonymization failed");
            nameSafe = pseudo == EC_TagNotFound;
        }
    } catch (...) {
        Report(kError, number, "Exception during pseudonymization");
        nameSafe = false;
    }
    if (nameSafe)
        return true;
    Report(kError, number, "Patient name not removed - dataset neither routed nor forwarded");
    return false;
}

void StorePipeline::ApplyAttributeRules(const StoreCall& call, DcmDataset* dataset)
{
    const AssociationNumber number = call.association;
    if (!configuration_.enableattributes) {
        Report(kTrace, number, "Modifications of attributes not enabled");
        return;
    }
    Report(kTrace, number, "Process attribute modifications");
    // An object only scanned has nothing to change (LimitForm reads it after all).
    if (dataset == nullptr)
        return;
    try {
        if (handlers_.attributeRules.Apply(number, *dataset, call.callingAETitle, call.calledAETitle))
            Report(kDebug, number, "Applying attribute modifications finshed");
        else
            Report(kWarn, number, "Applying attribute modifications failed");
    } catch (...) {
        Report(kError, number, "Exception while changing attributes");
    }
}

void StorePipeline::RunPlugins(const StoreCall& call, DcmDataset* dataset)
{
    StorePlugins* const plugins = handlers_.plugins;
    if (plugins == nullptr)
        return;
    const AssociationNumber number = call.association;
    try {
        Report(kTrace, number, "Check plugin(s) for dataset handling");
        const size_t handlers = plugins->HandlerCount();
        // Handlers make every object read (MayChangeDatasets): one only scanned meets none.
        if (handlers == 0 || dataset == nullptr) {
            Report(kDebug, number, "No dataset plugin registered");
            return;
        }
        Report(kTrace, number, "%lu plugin(s) for dataset handling registered", static_cast<unsigned long>(handlers));
        Report(kDebug, number, "Process dataset by plugins");
        if (plugins->Handle(number, *dataset))
            Report(kDebug, number, "Dataset processed by plugins successfully");
        else
            Report(kWarn, number, "Failed to process dataset by plugins");
    } catch (...) {
        Report(kError, number, "Exception while handling dataset by plugins");
    }
}

std::future<Dicom::ForwardResult> StorePipeline::SpoolWhileRouting(const StoreCall& call,
                                                                   const Dicom::ReceivedObject& object)
{
    StoreForwarding* const forwarding = configuration_.enableforward ? handlers_.forwarding : nullptr;
    const Dicom::ObjectBytes* const asReceived = object.AsReceived();
    std::future<Dicom::ForwardResult> spooling;
    if (forwarding == nullptr || asReceived == nullptr)
        return spooling; // selected and spooled after routing, on this thread (Forward)
    const AssociationNumber number = call.association;
    Report(kTrace, number, "Process dataset in forward module (check rule set)");
    // Whatever happens here is reported in step 7, through the future.
    std::promise<Dicom::ForwardResult> here;
    try {
        const Dicom::DcmForward::Selection selection =
            forwarding->Select(object.Dataset(), asReceived->bytes, call.callingAETitle, call.calledAETitle, number);
        const std::string& calling = call.callingAETitle;
        try {
            // The spool thread is given a spool object that holds the bytes, and so no dataset.
            if (selection.object.FromBytes())
                spooling = std::async(std::launch::async, [forwarding, selection, calling, number] {
                    return forwarding->Spool(selection, calling, number);
                });
        } catch (const std::system_error&) {
            // No thread to be had: spooled on this one.
        }
        if (!spooling.valid()) {
            here.set_value(forwarding->Spool(selection, calling, number));
            spooling = here.get_future();
        }
    } catch (...) {
        here.set_exception(std::current_exception());
        spooling = here.get_future();
    }
    return spooling;
}

void StorePipeline::Route(const StoreCall& call, const Dicom::ReceivedObject& object, Uint16& status)
{
    const AssociationNumber number = call.association;
    StoreRouting& routing = handlers_.routing;
    if (routing.RouterCalled()) {
        Report(kInfo, number, "skip routing of the dataset (called AE is router AE)");
        return;
    }
    Report(kTrace, number, "Route dataset to '%s'", call.calledAETitle.c_str());
    try {
        if (!routing.HasDestination()) {
            Report(kError, number, "Routing failed (C-STORE scu not initialized)");
            status = STATUS_STORE_Refused_OutOfResources;
            return;
        }
        Report(kDebug, number,
               object.AsReceived() != nullptr ? "Route dataset as received (pass-through)"
                                              : "Route dataset (encoded again)");
        const OFCondition routed = routing.Store(object, status);
        if (routed.bad()) {
            Report(kError, number, "Routing failed (%s)", routed.text());
            status = STATUS_STORE_Refused_OutOfResources;
        }
    } catch (...) {
        Report(kError, number, "Exception while routing dataset");
        status = STATUS_STORE_Refused_OutOfResources;
    }
}

void StorePipeline::Forward(const StoreCall& call, const Dicom::ReceivedObject& object,
                            std::future<Dicom::ForwardResult>& spooling, Uint16& status)
{
    const AssociationNumber number = call.association;
    if (!configuration_.enableforward) {
        Report(kTrace, number, "Forward not enabled");
        return;
    }
    if (!spooling.valid())
        Report(kTrace, number, "Process dataset in forward module (check rule set)");
    StoreForwarding* const forwarding = handlers_.forwarding;
    if (forwarding == nullptr) {
        Report(kError, number, "Forward failed (forward module not available)");
        return;
    }
    try {
        // Selected and spooled here, on this thread, unless that began before routing.
        const Dicom::ForwardResult result =
            spooling.valid() ? spooling.get()
                             : forwarding->Spool(forwarding->Select(object.Dataset(), {}, call.callingAETitle,
                                                                    call.calledAETitle, number),
                                                 call.callingAETitle, number);
        switch (result) {
        case Dicom::ForwardResult::Spooled: Report(kTrace, number, "Forward scheduled"); break;
        case Dicom::ForwardResult::NotSpooled:
            Report(kError, number, "Forward failed (dataset not spooled for every destination), report failure status");
            status = STATUS_STORE_Refused_OutOfResources;
            break;
        case Dicom::ForwardResult::NotSelected:
            if (handlers_.routing.RouterCalled()) {
                Report(kWarn, number, "No forward scheduled for dataset (and no routing), report warning status");
                status = STATUS_STORE_Warning_ElementsDiscarded;
            } else {
                Report(kDebug, number, "No forward scheduled for dataset");
            }
            break;
        }
    } catch (...) {
        Report(kError, number, "Exception while forwarding dataset");
        status = STATUS_STORE_Refused_OutOfResources;
    }
}

void StorePipeline::CheckObject(StoreReports& reports, AssociationNumber association, const char* announcedSopClass,
                                const Dicom::ReceivedObject& object, Uint16& status)
{
    if (DcmDataset* dataset = object.Dataset()) {
        CheckDataset(reports, association, announcedSopClass, dataset, status);
        return;
    }
    const Dicom::ObjectBytes& scanned = *object.AsReceived();
    CheckSopUids(reports, association, announcedSopClass, scanned.sopClassUid,
                 Dicom::checkSopUids(scanned.sopClassUid, scanned.sopInstanceUid), status);
}

void StorePipeline::CheckDataset(StoreReports& reports, AssociationNumber association, const char* announcedSopClass,
                                 DcmDataset* dataset, Uint16& status)
{
    if (dataset == nullptr) {
        ReportTo(reports, kError, association, "Dataset not valid (NULL)");
        status = STATUS_STORE_Error_CannotUnderstand;
        return;
    }
    std::string sopClass;
    std::string sopInstance;
    const OFCondition uids = Dicom::getSopUids(dataset, sopClass, sopInstance);
    CheckSopUids(reports, association, announcedSopClass, sopClass, uids, status);
}
