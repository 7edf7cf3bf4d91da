#pragma once
// DcmStoreScu: the C-STORE service user through which the router routes every object it receives
// to the entity the sender called. One per incoming association: it connects at the first Store,
// proposes presentation contexts derived from those the router accepted from the sender (widened
// by the syntaxes it can convert into and the destination's preferred syntax, thinned to the 128
// one association can carry), converts each object for the context the destination accepted and
// hands the destination's status back. With conversion disabled for the destination an object
// goes in its own syntax, or decoded into an uncompressed one, or not at all (0xA800): it is
// never encoded anew.
//
// A failed exchange gives the association up; the next object opens a new one, as the first
// object did.
//
// Store never changes the dataset it is given: when an object must be converted for the
// destination, a copy is converted and sent (SelectOutgoing), so later steps (forwarding) see the
// object as it was received. When the caller also hands over the bytes the object arrived in
// (nothing changed it) and the destination accepted exactly that syntax, those bytes are sent
// unchanged instead of encoding the dataset again. An object that was never read (only scanned)
// has no dataset: it goes out as its bytes through a context that carries exactly their syntax
// (StoreAsReceived), and nothing that converts or encodes can be handed it.

#include <list>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Dicom/config/DcmCodecParams.h"
#include "Dicom/convert/DcmConvert.h"
#include "Dicom/config/DcmEntities.h"
#include "Dicom/core/ReceivedObject.h"
#include "Dicom/scu/VedAzorivScu.h"

class DcmStoreScu : public VedAzorivScu {
public:
    // SOP class UID -> its accepted transfer syntaxes in the order the sender's contexts first
    // named them (no repetitions); ordered byte-wise by UID.
    using AcceptedSyntaxes = std::map<std::string, std::vector<std::string>>;

    // Most presentation contexts one association can carry.
    static constexpr size_t kMaxContexts = 128;

    // number: the number of the incoming association (log lines "SCU-<n>: ").
    explicit DcmStoreScu(AssociationNumber number);
    // Releases an association that is still open.
    ~DcmStoreScu() override;

    // Stores the settings; does not connect. sourceParams (the negotiated parameters of the
    // incoming association) and codecParams are borrowed and must outlive the SCU; the other
    // arguments are copied. EC_IllegalParameter when sourceParams, callingAETitle or destination
    // is null.
    OFCondition Init(T_ASC_Parameters* sourceParams, const Dicom::DcmCodecParams* codecParams,
                     const char* callingAETitle, const DcmEntity* destination, const std::string& trustedCertificateDir,
                     const std::vector<std::string>& trustedCertificateFiles, const std::string& cipherSuites,
                     const std::string& readSeedFile, const std::string& writeSeedFile, unsigned long maxPDU,
                     int timeout, int dimseTimeout);

    // Sends a received object in its form: a dataset read goes as Store sends it, with its kept
    // bytes (ReadKept) as `asReceived`; an object only scanned goes as StoreAsReceived sends it.
    OFCondition Store(const Dicom::ReceivedObject& object, Uint16& status);

    // Connects when no association is open (a failure gives status 0xA700 and the connection's
    // condition), then sends the dataset (SendStore). status: the C-STORE status the sender is to
    // be answered with. asReceived: null, or the object as it arrived, which `dataset` was read
    // from (unchanged since).
    OFCondition Store(DcmDataset* dataset, Uint16& status, const Dicom::ObjectBytes* asReceived = nullptr);
    // Connects as Store does, then sends the object as it arrived (SendAsReceived).
    OFCondition StoreAsReceived(const Dicom::ObjectBytes& object, Uint16& status);

    // One C-STORE on the open association. status: the destination's DIMSE status; 0xC000 when
    // the association is gone, the dataset is missing or invalid, or the exchange failed; 0xA800
    // (with EC_Normal) when the destination accepted no context for the SOP class, or, with
    // conversion disabled, none that takes the object as it is or decoded. Never releases the
    // association; after a failed exchange it is given up (CloseAssociation with that condition),
    // so that the next Store connects again.
    OFCondition SendStore(DcmDataset* dataset, Uint16& status, const Dicom::ObjectBytes* asReceived = nullptr);
    // One C-STORE of an object as it arrived: its bytes, unchanged, through AsReceivedContext;
    // nothing is read, converted or encoded. Status as SendStore (0xC000 as well for UIDs that
    // are missing or too long); 0xA800 (with EC_Normal) when no context takes the bytes as they
    // are.
    OFCondition SendAsReceived(const Dicom::ObjectBytes& object, Uint16& status);

    // The accepted context through which an object of this SOP class in this syntax goes out as
    // it was received (never in a deflated syntax): with conversion disabled, the first context
    // the open association accepted for the SOP class with exactly that syntax; with conversion,
    // the first context accepted for the SOP class, when it carries exactly that syntax (not a
    // lossy JPEG one, whose choice depends on the object). 0 when there is none or no association
    // is open.
    T_ASC_PresentationContextID AsReceivedContext(const std::string& sopClass, E_TransferSyntax received) const;
    // Whether a received object of this SOP class in this syntax, unchanged, would go out as it
    // was received (AsReceivedContext finds a context).
    bool PassesThrough(const std::string& sopClass, E_TransferSyntax received) const
    {
        return AsReceivedContext(sopClass, received) != 0;
    }

    // Proposes the contexts built from the source parameters' accepted contexts.
    OFCondition AddContexts(T_ASC_Parameters* params) override;

    // The thinning: builds with the richest strategy and falls back step by step until the list
    // holds at most 128 contexts; cuts the list after the 128th when even the last build has more.
    void BuildPresentationContextList(DcmPresentationContextList& list, const AcceptedSyntaxes& accepted);
    // One build with one strategy.
    void BuildPresentationContextList(DcmPresentationContextList& list, const AcceptedSyntaxes& accepted,
                                      E_TransferSyntax preferred, bool enableConversion, bool deflatedNonImage,
                                      bool severalImageContexts, bool ownDeflatedContext, bool secondJpegContext);
    void HandleImageSopClass(DcmPresentationContextList& list, const AcceptedSyntaxes::value_type& entry,
                             E_TransferSyntax preferred, bool severalImageContexts, bool secondJpegContext);
    void HandleNonImageSopClass(DcmPresentationContextList& list, const AcceptedSyntaxes::value_type& entry,
                                bool deflatedNonImage, bool ownDeflatedContext);

    // Converts the dataset in place into the transfer syntax with the configured codec settings;
    // true when it can then be sent in it. (SendStore hands it a copy of the received object.)
    bool ConvertDataset(DcmDataset* dataset, const std::string& transferSyntax) override;
    // Whether the syntax is one of the 27 this SCU can convert into.
    bool IsSupportedTransferSyntax(const std::string& transferSyntax) override;
    // The destination's enableconversion.
    bool ConversionEnabled() override;

    const std::vector<std::string>& GetSupportedTransferSyntaxes() const { return supportedSyntaxes_; }

private:
    // What SendStore puts on the wire.
    struct Outgoing {
        T_ASC_PresentationContextID contextId = 0; // the accepted context; 0 when none suits
        DcmDataset* dataset = nullptr;             // the received object, or `copy`
        std::unique_ptr<DcmDataset> copy;          // the converted copy, when one was needed
    };
    // SelectPresentationContext for a received object that must not change: the accepted context
    // and the dataset to send through it, the received object when it is already in the context's
    // syntax (or the syntax is one this SCU does not convert into), else a converted copy. xfer:
    // in the received syntax, out the syntax of the transfer.
    Outgoing SelectOutgoing(DcmDataset* received, const std::string& sopClass, DcmXfer& xfer);
    // Connects when no association is open; false (status 0xA700, the condition) when that fails.
    bool Connected(Uint16& status, OFCondition& condition);
    // The C-STORE exchange of SendStore and SendAsReceived: `toSend` through the context in `xfer`.
    OFCondition Transfer(T_ASC_PresentationContextID contextId, const std::string& sopClass,
                         const std::string& sopInstance, const DcmXfer& xfer, DcmDataset& toSend, Uint16& status);

    void BuildSupportedTransferSyntaxList();
    static bool IsImageSopClass(const std::string& sopClassUid);

    T_ASC_Parameters* sourceParams_ = nullptr;
    const Dicom::DcmCodecParams* codecParams_ = nullptr;
    DcmScuDestination destination_;
    std::vector<std::string> supportedSyntaxes_;
    std::unique_ptr<DcmConvert> converter_;
};
