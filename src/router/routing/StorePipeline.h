#pragma once
// StorePipeline: the steps the router adds to every object a C-STORE brought, apart from the
// protocol that brought it. The receive (VedAzorivScp's C-STORE provider) asks the pipeline in
// which form an object may arrive, receives it, and hands it over with a StoreCall; the pipeline
// runs its numbered steps on it, each seeing the changes of the steps before, and gives back the
// status to answer:
//   1 the check (the object is what the request announced), 2 the transfer time, 3
//   pseudonymisation, 4 attribute rules, 5 plug-ins, 7 forwarding begun before 6 when the bytes
//   are kept, 6 routing, 7 forwarding.
// What the steps need of the outside comes in through small handlers (StoreHandlers): the router
// gives its own (RouterStoreHandlers.h), a test can give small ones of its own. The configuration
// is only read, as it is when the step runs (a plug-in may change it meanwhile).
//
// Threads: a pipeline runs one object at a time on the association's thread; only the forwarding
// handler's Spool may run on another thread meanwhile, for an object whose bytes are kept.

#include "common/AssociationNumber.h"
#include "common/DcmStopWatch.h"
#include "Dicom/core/ReceiveBudget.h"
#include "Dicom/core/ReceivedObject.h"
#include "Dicom/forward/DcmForward.h"

#include <dcmtk/config/osconfig.h>
#include <dcmtk/dcmdata/dcxfer.h>
#include <dcmtk/ofstd/ofcond.h>

#include <future>
#include <string>

class DcmConfiguration;
class DcmDataset;

// Who sent an object and what its C-STORE request announced.
struct StoreCall {
    AssociationNumber association = 0;
    // As the association request carried them (not mapped).
    std::string callingAETitle;
    std::string calledAETitle;
    // The request's Affected SOP Class and Instance UIDs.
    std::string sopClassUid;
    std::string sopInstanceUid;
    // Started before the object was received (the transfer time is read from it).
    const DcmStopWatch& receiving;
};

// The lines of the steps and the answer.
class StoreReports {
public:
    virtual ~StoreReports() = default;
    // One line of the association at a report level (LogLevels) that the logger "router" writes;
    // the router's reads "SCP-<n>: " + text.
    virtual void Report(int level, AssociationNumber association, const std::string& text) = 0;
    // The object is about to be answered with `status` (the router dumps its response at TRACE).
    virtual void Answering(AssociationNumber association, Uint16 status) = 0;
};

// Step 3: takes the patient's name out of a dataset (DcmPseudo::PseudonymizeDataset's results).
class StorePseudonymiser {
public:
    virtual ~StorePseudonymiser() = default;
    virtual OFCondition Pseudonymise(AssociationNumber association, DcmDataset& dataset) = 0;
};

// Step 4: the attribute rules; false when they failed (DcmAttributes::process).
class StoreAttributeRules {
public:
    virtual ~StoreAttributeRules() = default;
    virtual bool Apply(AssociationNumber association, DcmDataset& dataset, const std::string& calling,
                       const std::string& called) = 0;
};

// Step 5: the plug-ins' dataset handlers. Called from several association threads at once.
class StorePlugins {
public:
    virtual ~StorePlugins() = default;
    virtual size_t HandlerCount() const = 0;
    // Offers the dataset to every handler; false when they failed.
    virtual bool Handle(AssociationNumber association, DcmDataset& dataset) = 0;
};

// Step 6: the destination the association's objects are routed to, decided for the whole
// association.
class StoreRouting {
public:
    virtual ~StoreRouting() = default;
    // The router's own AE title was called: nothing is routed.
    virtual bool RouterCalled() const = 0;
    // There is a store SCU for the called entity (false when the router itself is called, the
    // called AE title is not an entity, or the SCU could not be made).
    virtual bool HasDestination() const = 0;
    // With a destination: whether an unchanged object of this class in this syntax goes out as it
    // came (DcmStoreScu::PassesThrough).
    virtual bool PassesThrough(const std::string& sopClass, E_TransferSyntax syntax) const = 0;
    // With a destination: sends the object in its form; `status` takes the destination's answer
    // (DcmStoreScu::Store).
    virtual OFCondition Store(const Dicom::ReceivedObject& object, Uint16& status) = 0;
};

// Step 7: the forward module's two steps (Dicom::DcmForward::Select and Spool). Select runs on the
// association's thread; Spool of a selection that holds the bytes may run on another thread while
// the association's thread routes the object, any other on the association's thread.
class StoreForwarding {
public:
    virtual ~StoreForwarding() = default;
    virtual Dicom::DcmForward::Selection Select(DcmDataset* dataset, Dicom::DcmSpoolObject::Bytes asReceived,
                                                const std::string& calling, const std::string& called,
                                                AssociationNumber association) = 0;
    virtual Dicom::ForwardResult Spool(const Dicom::DcmForward::Selection& selection, const std::string& calling,
                                       AssociationNumber association) = 0;
};

// The handlers a pipeline calls; none owned, each must outlive the pipeline.
struct StoreHandlers {
    StoreReports& reports;
    StorePseudonymiser& pseudonymiser;
    StoreAttributeRules& attributeRules;
    StorePlugins* plugins; // null: no plug-in manager (step 5 does nothing, says nothing)
    StoreRouting& routing;
    StoreForwarding* forwarding; // null: no forward module
};

class StorePipeline {
public:
    using Form = Dicom::ReceivedObject::Form;

    StorePipeline(const DcmConfiguration& configuration, const StoreHandlers& handlers);

    // The one decision of the form (Dicom::ReceivedObject) an object of this SOP class in this
    // syntax may be in, at most `most`, by the configuration as it is now: Scanned when it is
    // routed, no step can change it (pseudonymisation, attribute rules, a plug-in's dataset
    // handler), no forward rule looks at it and the destination takes it as it came; ReadKept
    // when it is routed and no step can change it; else Read. The receive asks it before the
    // object comes and, through LimitForm, once it has come; Run asks it again after the
    // plug-ins, which may have changed the configuration.
    Form AllowedForm(const std::string& sopClass, E_TransferSyntax syntax, Form most) const;
    // Brings the object down to what AllowedForm allows now for an object of `sopClass` (a scanned
    // object is read after all, kept bytes are let go). Bad, with the reason and the object
    // unchanged, when a scanned object cannot be read (or `memory`, the association's account,
    // has no room for its read).
    OFCondition LimitForm(Dicom::ReceivedObject& object, const std::string& sopClass,
                          Dicom::ReceiveBudget::Account* memory) const;

    // Runs the steps on the object (which may be read after all on the way, taking from
    // `memory`) and returns the status to answer: the destination's answer when it was routed,
    // 0xA700 when the check, pseudonymisation, the recheck of its form or routing failed or it was
    // not spooled for every destination a rule selected, 0xB006 when it was neither routed nor
    // selected by a rule, else 0x0000. Every exception of a step is caught and logged.
    Uint16 Run(const StoreCall& call, Dicom::ReceivedObject& object, Dicom::ReceiveBudget::Account* memory);

    // The check of step 1 on a dataset: 0xC000 into `status` for a missing dataset or an invalid
    // SOP Class or Instance UID, 0xA900 for a SOP class other than `announcedSopClass` (null: no
    // request, so none matches); otherwise `status` stays as it is. Each failure is reported.
    static void CheckDataset(StoreReports& reports, AssociationNumber association, const char* announcedSopClass,
                             DcmDataset* dataset, Uint16& status);
    // The same for a received object: its dataset, or the UIDs of one only scanned.
    static void CheckObject(StoreReports& reports, AssociationNumber association, const char* announcedSopClass,
                            const Dicom::ReceivedObject& object, Uint16& status);

private:
    // A line of the association through the reports handler (nothing is formatted for a level
    // the logger does not write).
    void Report(int level, AssociationNumber association, const char* format, ...) const
        __attribute__((format(printf, 4, 5)));
    // Whether a step may change a received dataset.
    bool MayChangeDatasets() const;
    // 0xA700, answered.
    Uint16 Refuse(AssociationNumber association);

    // The steps of Run. A step that changes a dataset is given null for an object only scanned,
    // which it meets only when the configuration changed after the receive's LimitForm:
    // pseudonymisation then refuses it, the others change nothing.
    // 1. The object is what the request announced; else `status` is 0xA700.
    bool CheckReceived(const StoreCall& call, const Dicom::ReceivedObject& object, Uint16& status);
    // 2. INFO "Dataset received in ..." (nothing computed below INFO).
    void ReportTransferTime(const StoreCall& call, const Dicom::ReceivedObject& object);
    // 3. Pseudonymisation when enabled; false when the patient's name may be left in the object.
    bool Pseudonymise(const StoreCall& call, DcmDataset* dataset);
    // 4. The attribute rules when enabled.
    void ApplyAttributeRules(const StoreCall& call, DcmDataset* dataset);
    // 5. The plug-ins' dataset handlers.
    void RunPlugins(const StoreCall& call, DcmDataset* dataset);
    // 7 begun before 6: for an object whose bytes are kept, when forwarding is on, the rules are
    // tested now and the spool files written from the bytes on a thread of their own; the future
    // gives the result (it is not valid when nothing was begun). The thread reads the bytes only.
    std::future<Dicom::ForwardResult> SpoolWhileRouting(const StoreCall& call, const Dicom::ReceivedObject& object);
    // 6. Routing to the called entity; `status` takes the destination's answer, or 0xA700.
    void Route(const StoreCall& call, const Dicom::ReceivedObject& object, Uint16& status);
    // 7. Forwarding by rules: the result of `spooling`, or the rules tested and the object spooled
    // here; `status` as the result asks (0xA700 when not spooled for every destination, 0xB006
    // when not selected and not routed).
    void Forward(const StoreCall& call, const Dicom::ReceivedObject& object,
                 std::future<Dicom::ForwardResult>& spooling, Uint16& status);

    const DcmConfiguration& configuration_;
    StoreHandlers handlers_;
};
