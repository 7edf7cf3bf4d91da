#pragma once
// DcmForwardScu: the C-STORE client with which one forward task sends its spooled files to one
// destination entity. One instance serves one attempt of the task:
//
//     DcmForwardScu scu(taskName);
//     OFCondition cond = scu.InitForward(...);          // opens the association
//     for each file: cond = scu.Forward(dataset);        // one C-STORE each
//     scu.CloseAssociation(...);                         // release or abort
//
// It proposes presentation contexts built from the task's {SOP class, transfer syntax, Bits
// Stored} entries, converts each dataset into the syntax of the accepted context where needed and
// logs every step as "FORWARD-<task name>: ...". A dataset counts as delivered only when the peer
// answers with success or a warning status (0xBxxx, 0x0107, 0x0116); any other status is a
// failure of that dataset alone, after which the association can still carry the next one
// (IsAssociationUsable). Used by one thread at a time; holds no lock. The codec parameters are
// shared read-only with the rest of the router.

#include <memory>
#include <string>
#include <vector>

#include <dcmtk/config/osconfig.h>
#include <dcmtk/dcmdata/dcdatset.h>
#include <dcmtk/dcmdata/dcxfer.h>
#include <dcmtk/dcmnet/assoc.h>

#include "Dicom/config/DcmCodecParams.h"
#include "Dicom/convert/DcmConvert.h"
#include "Dicom/config/DcmEntities.h"
#include "Dicom/forward/DcmForwardSopClasses.h"
#include "Dicom/scu/DcmPresentationContextList.h"
#include "Dicom/scu/VedAzorivScu.h"

namespace Dicom {

class DcmForwardScu : public VedAzorivScu {
public:
    // Most presentation contexts one association carries.
    static constexpr size_t kMaxContexts = 128;
    // With at most this many SOP-class entries, image classes get two contexts each (the target
    // syntax alone, then the uncompressed ones) and deflated non-image classes two as well.
    static constexpr size_t kTwoContextLimit = 64;

    // taskName: the forward task's name ("7-1"); prefixes every log line and names the converter.
    explicit DcmForwardScu(const std::string& taskName);
    ~DcmForwardScu() override;

    // Stores the settings (all copied; codecParams is borrowed and must outlive the SCU) and
    // opens the association to the destination with the calling AE title: plain or TLS as the
    // destination says, the maximum PDU (kept at 16384 when outside 4096..131072), the ACSE
    // timeout, and for C-STORE the DIMSE timeout (> 0 non-blocking with it, else blocking).
    // EC_IllegalParameter when codecParams or destination is null; otherwise the condition of
    // the connection, with ERROR "Can not connect to '<AE>' (<reason>)" when it failed (nothing
    // stays open then).
    OFCondition InitForward(const DcmCodecParams* codecParams, const std::string& callingAETitle,
                            const DcmEntity* destination, const std::string& trustedCertificateDir,
                            const std::vector<std::string>& trustedCertificateFiles, const std::string& cipherSuites,
                            const std::string& readSeedFile, const std::string& writeSeedFile,
                            DcmForwardSopClasses sopClasses, unsigned long maxPDU, int acseTimeout, int dimseTimeout);

    // Sends the dataset by C-STORE on the open association, converting it in place into the
    // accepted context's syntax where needed (with conversion disabled for the destination: only
    // decoding it into an uncompressed syntax, when the destination accepted none with its own;
    // the base's SelectPresentationContext). The request names the UIDs the dataset carries when
    // sent (SentSopInstanceUid). EC_Normal when the peer answered success or a warning. A failure is logged as ERROR
    // "C-STORE failed (...)"; afterwards IsAssociationUsable says whether the association can carry the next dataset
    // (true for a dataset refused by the peer, without a usable context or without valid UIDs; false when the exchange
    // itself failed).
    OFCondition Forward(DcmDataset* dataset);

    // True while an association is open and no exchange on it has failed.
    bool IsAssociationUsable() const { return IsConnected() && !exchangeFailed_; }
    // The SOP Instance UID under which the last Forward sent its dataset (or tried to): the one
    // read from it, or the one its conversion gave it. Empty when it got no presentation context.
    const std::string& SentSopInstanceUid() const { return sentSopInstanceUid_; }

    // Proposes the contexts of BuildPresentationContextList; DIMSE_NOVALIDPRESENTATIONCONTEXTID
    // when there is no entry or the list is empty.
    OFCondition AddContexts(T_ASC_Parameters* params) override;

    // The contexts for the destination's settings, cut to the first 128 (with a WARN).
    void BuildPresentationContextList(DcmPresentationContextList& list) const;
    // The contexts for the preferred syntax, the conversion flag and the deflate flag (no cut).
    void BuildPresentationContextList(DcmPresentationContextList& list, E_TransferSyntax preferred,
                                      bool enableConversion, bool deflate) const;
    // The contexts of one image (or unnamed) SOP-class entry.
    void AddImageContexts(DcmPresentationContextList& list, const DcmForwardSopClass& entry, E_TransferSyntax preferred,
                          bool twoContexts) const;

    // Converts the dataset in place into the syntax with the configured codec parameters; true
    // when it can then be written in it.
    bool ConvertDataset(DcmDataset* dataset, const std::string& transferSyntax) override;
    // Whether the syntax is one of the 27 this SCU can convert from and into.
    bool IsSupportedTransferSyntax(const std::string& transferSyntax) override;
    // The destination's enableconversion.
    bool ConversionEnabled() override;
    const std::vector<std::string>& GetSupportedTransferSyntaxes() const { return supportedSyntaxes_; }

    // Formats printf-style (cut at 40000 bytes) and logs "FORWARD-<task>: " + text; levels 0,
    // 10000, ... 50000 are TRACE to FATAL, other levels write nothing.
    void Report(int level, const char* format, ...) override __attribute__((format(printf, 3, 4)));
    // DEBUG dumps of the association request, acknowledgement and rejection.
    void ReportAssociationRQ(T_ASC_Parameters* params) override;
    void ReportAssociationAC(T_ASC_Parameters* params) override;
    void ReportAssociationRJ(T_ASC_Parameters* params) override;

    const DcmForwardSopClasses& GetSopClasses() const { return sopClasses_; }
    const DcmEntity& GetDestination() const { return destination_.entity; }

    // Settings without connecting (used by InitForward; lets the context builder be examined
    // without a peer).
    void SetDestination(const DcmEntity& destination) { destination_.entity = destination; }
    void SetSopClasses(DcmForwardSopClasses sopClasses) { sopClasses_ = std::move(sopClasses); }

private:
    std::string Prefix() const { return "FORWARD-" + taskName_ + ": "; }

    const DcmCodecParams* codecParams_ = nullptr;
    DcmForwardSopClasses sopClasses_;
    DcmScuDestination destination_;
    std::string taskName_;
    std::vector<std::string> supportedSyntaxes_;
    std::unique_ptr<DcmConvert> converter_;
    bool exchangeFailed_ = false;
    std::string sentSopInstanceUid_;
};

} // namespace Dicom
