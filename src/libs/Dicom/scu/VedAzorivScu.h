#pragma once
// The router's SCU base: an SCU number that stands in every log line ("SCU-<n>: "), the DIMSE
// timeout for the subclasses' DIMSE calls and the reporting through the logger "router".
// AddContexts stays open: the echo, find, move and store SCUs and the forward SCU fill it in.

#include "common/AssociationNumber.h"
#include "Dicom/convert/DcmConvert.h"
#include "Dicom/scu/DcmBaseSCU.h"
#include "Dicom/scu/DcmScuDestination.h"

#include <cstdarg>
#include <memory>
#include <string>

#include <dcmtk/dcmnet/dimse.h>

// A null pointer for an empty text (the form the SCU's TLS settings take).
inline const char* NullIfEmpty(const std::string& text)
{
    return text.empty() ? nullptr : text.c_str();
}

class VedAzorivScu : public DcmBaseSCU {
public:
    // number: the number of the association on whose behalf the SCU works.
    explicit VedAzorivScu(AssociationNumber number);
    // Releases an association that is still open (CloseAssociation with EC_Normal).
    ~VedAzorivScu() override;

    // Formats printf-style (cut at 40000 bytes) and logs "SCU-<n>: " + text at the level
    // (0 TRACE .. 50000 FATAL; any other level writes nothing). FATAL lines begin with this
    // source file's path and line.
    void Report(int level, const char* format, ...) override __attribute__((format(printf, 3, 4)));
    // DEBUG dumps of the association request, acknowledgement and rejection.
    void ReportAssociationRQ(T_ASC_Parameters* params) override;
    void ReportAssociationAC(T_ASC_Parameters* params) override;
    void ReportAssociationRJ(T_ASC_Parameters* params) override;

    // With this set, the message dumps leave patient names out (the router sets it while
    // pseudonymisation is on, so the log holds no name of a patient).
    void SetHidePatientNames(bool hide) { hidePatientNames_ = hide; }
    // Greater than 0: non-blocking DIMSE calls with this timeout in seconds; else blocking.
    void SetDimseTimeout(int seconds) { dimseTimeout_ = seconds; }
    int GetDimseTimeout() const { return dimseTimeout_; }

protected:
    // Report's work under any line prefix: formats printf-style (cut at 40000 bytes) and logs
    // linePrefix + text at the level (0 TRACE .. 50000 FATAL; any other level, a null format or
    // a level the logger is not enabled for writes nothing). With sourcePosition, FATAL lines
    // begin with this source file's path and line.
    static void ReportV(const std::string& linePrefix, bool sourcePosition, int level, const char* format,
                        va_list args);
    // DEBUG linePrefix + title + "\n" + the toolkit's dump of the association parameters of the
    // type; nothing for null parameters.
    static void DumpParameters(const std::string& linePrefix, T_ASC_Parameters* params, const char* title,
                               ASC_associateType type);

    // Sets the DIMSE timeout, SetNetworkParameters (timeout, maxPDU) and SetTlsParameters for
    // the destination: its secure and authenticate flags, private key file, certificate file and
    // key password, its trust material, cipher suites and seed files, its verification mode and
    // no DH parameter file (every empty text as null). The texts stay borrowed: destination must
    // live until Connect has finished. Does not connect.
    void ConfigureFor(const DcmScuDestination& destination, unsigned long maxPDU, int timeout, int dimseTimeout);
    // Connects to the destination's entity under its calling AE title; a failure gives ERROR
    // "Can not connect to '<AE title>' (<reason>)" through Report and its condition.
    OFCondition ConnectTo(const DcmScuDestination& destination);

    // A C-STORE request for one dataset: the message id, the SOP class and instance UIDs, a
    // dataset present, medium priority.
    static T_DIMSE_C_StoreRQ StoreRequest(DIC_US messageId, const std::string& sopClass,
                                          const std::string& sopInstance);
    // What a C-STORE request announces for `sent`, a conversion of the object whose UIDs are
    // `sopClass` and `sopInstance`: a lossy conversion may have given it a new SOP Instance UID
    // (and one to Secondary Capture a new SOP class), and the request must name the UIDs the
    // dataset carries. Both become those of `sent` (kept when it has none), with INFO "Dataset
    // converted under the SOP Instance UID <new> (received as <old>)" when the instance changed.
    void TakeSentUids(DcmDataset& sent, std::string& sopClass, std::string& sopInstance);
    // INFO "Dataset transferred in <seconds> seconds (UID: <instance>, <bytes> byte, <rate>
    // KByte/s)" through Report.
    void ReportTransferred(double seconds, const std::string& sopInstance, Uint32 bytes);

    // The ConvertDataset of the converting SCUs (store and forward): converts the dataset in place
    // into the transfer syntax with the converter and the codec parameters (borrowed, may be
    // null); true when it can then be sent in it (already in it, or converted). A UID the toolkit
    // does not know gives WARN "Conversion failed - unsupported transfer syntax <UID>" through
    // Report and false; a null dataset false.
    bool ConvertWith(const DcmConvert& converter, const Dicom::DcmCodecParams* codecParams, DcmDataset* dataset,
                     const std::string& transferSyntax);

    // Blocking mode and timeout for a DIMSE call, from the DIMSE timeout.
    T_DIMSE_BlockingMode DimseBlockMode() const { return dimseTimeout_ > 0 ? DIMSE_NONBLOCKING : DIMSE_BLOCKING; }
    int DimseTimeoutSeconds() const { return dimseTimeout_ > 0 ? dimseTimeout_ : 0; }

    // Proposes every presentation context of `source` (the parameters of an incoming association)
    // again on `params`: ids 1, 3, 5 ... by position, the same abstract syntax and proposed role,
    // and the three uncompressed transfer syntaxes, Explicit VR in the machine's byte order first.
    // DIMSE_NOVALIDPRESENTATIONCONTEXTID when `source` is missing or holds no context; a context
    // that cannot be read is skipped; the first failed addition ends the call.
    static OFCondition MirrorContexts(T_ASC_Parameters* source, T_ASC_Parameters* params);

    // TRACE "SCU-<n>" + title + "\n" + the toolkit's dump of a DIMSE message with its dataset;
    // the dump is built only when TRACE is enabled. Titles begin with ": ".
    template <typename Message>
    void TraceDump(const char* title, Message& message, DcmItem* dataset,
                   T_ASC_PresentationContextID presentationContextId, DIMSE_direction direction)
    {
        if (!IsTraceEnabled())
            return;
        OFString dump;
        std::unique_ptr<DcmItem> withoutNames = WithoutPatientNames(dataset);
        DIMSE_dumpMessage(dump, message, direction, withoutNames ? withoutNames.get() : dataset, presentationContextId);
        TraceText(std::string(title) + "\n" + dump.c_str());
    }
    bool IsTraceEnabled() const;
    // A copy of the dataset without patient names, at every level, when they are to be hidden;
    // else null.
    std::unique_ptr<DcmItem> WithoutPatientNames(DcmItem* dataset) const;
    // TRACE "SCU-<n>" + text, unformatted and uncut.
    void TraceText(const std::string& text);

private:
    std::string LinePrefix() const { return "SCU-" + std::to_string(number_) + ": "; }

    AssociationNumber number_;
    int dimseTimeout_ = 0;
    bool hidePatientNames_ = false;
};
