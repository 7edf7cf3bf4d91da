#pragma once
// The abstract base of every DICOM service user of the system: one requestor network, at most
// one association at a time, TLS from its settings, the presentation contexts a subclass proposes
// and the choice of an accepted context for a dataset.
//
// Calling order for a subclass: SetNetworkParameters, SetTlsParameters, Connect, the DIMSE
// exchange (SelectPresentationContext for C-STORE), CloseAssociation with the exchange's
// condition. An SCU object is used by one thread at a time; it holds no lock. The base writes no
// log line itself: every message goes through the virtual Report.

#include <functional>
#include <string>
#include <vector>

#include <dcmtk/config/osconfig.h>
#include <dcmtk/dcmdata/dcdatset.h>
#include <dcmtk/dcmdata/dcxfer.h>
#include <dcmtk/dcmnet/assoc.h>

#include "common/RouterLog.h"
#include "Dicom/core/MaxPdu.h"
#include "Dicom/scu/DcmPresentationContextList.h"

class DcmTLSTransportLayer;

class DcmBaseSCU {
public:
    // Report levels (kTrace .. kFatal, the logging library's numbers).
    using enum LogLevels::Level;
    static constexpr const char* kDefaultCipherSuites = "AES128-SHA:DES-CBC3-SHA";

    DcmBaseSCU();
    // Frees the TLS layer and the lists. Closing an open association is the business of the
    // subclass's destructor (VedAzorivScu).
    virtual ~DcmBaseSCU();
    DcmBaseSCU(const DcmBaseSCU&) = delete;
    DcmBaseSCU& operator=(const DcmBaseSCU&) = delete;

    // Proposes the presentation contexts of the association request.
    virtual OFCondition AddContexts(T_ASC_Parameters* params) = 0;
    // One log line; level as above. Peer text must be passed as an argument, never as the format.
    virtual void Report(int level, const char* format, ...) __attribute__((format(printf, 3, 4))) = 0;
    // Dumps of the association request, acknowledgement and rejection.
    virtual void ReportAssociationRQ(T_ASC_Parameters* params) = 0;
    virtual void ReportAssociationAC(T_ASC_Parameters* params) = 0;
    virtual void ReportAssociationRJ(T_ASC_Parameters* params) = 0;
    // Changes the dataset into the transfer syntax without codec parameters; true on success.
    virtual bool ConvertDataset(DcmDataset* dataset, const std::string& transferSyntax);
    // Whether ConvertDataset can produce this syntax: here only the three uncompressed ones.
    virtual bool IsSupportedTransferSyntax(const std::string& transferSyntax);
    // Whether the destination lets this SCU send an object in another syntax than its own, in
    // the one the SCU prefers (true here; the store and forward SCUs answer with the destination's
    // enableconversion). Without it SelectPresentationContext keeps the object's own syntax.
    virtual bool ConversionEnabled();

    // The TLS settings as Connect reads them; a subclass may supply them otherwise. Texts are
    // null when not set.
    virtual bool IsSecure();
    virtual bool UseAuthentication();
    virtual const char* GetReadSeedFile();
    virtual const char* GetWriteSeedFile();
    virtual const char* GetTrustedCertificateDir();
    virtual const std::vector<std::string>& GetTrustedCertificateFiles();
    virtual const char* GetDhParamFile();
    virtual const char* GetPrivateKeyPassword();
    virtual const char* GetPrivateKeyFile();
    virtual const char* GetCertificateFile();
    virtual const char* GetCipherSuites();
    // 0 require, 1 check, 2 ignore the peer's certificate.
    virtual int GetCertificateVerification();

    // Opens the network (with TLS when secure) and requests the association with the contexts of
    // AddContexts. On success the association and the accepted-context list are ready. On
    // failure nothing stays open: association, network and TLS layer are freed.
    OFCondition Connect(const char* callingAETitle, const char* calledAETitle, const char* hostName, int port);
    // Ends the association as the last exchange's condition calls for (release on EC_Normal, abort
    // when the peer asked for a release, nothing sent otherwise), then frees association, network
    // and TLS layer. EC_Normal without an association.
    OFCondition CloseAssociation(OFCondition cond);
    // The id of the accepted context through which the dataset of this SOP class is sent, 0 when
    // there is none; converts the dataset into that context's syntax and returns the syntax.
    // xfer comes in as the syntax the dataset arrived in. With conversion enabled the first
    // accepted context of the SOP class that suits decides (JPEG lossy by Bits Stored). Without
    // it the dataset keeps its own syntax wherever a context with that syntax was accepted; else
    // it is only decoded into an accepted uncompressed syntax (Explicit VR Little Endian, then
    // Implicit VR Little Endian, then Explicit VR Big Endian), and only when that leaves its SOP
    // Instance UID as it was; else 0, with an ERROR naming its syntax and what was accepted.
    Uint8 SelectPresentationContext(DcmDataset* dataset, const std::string& sopClassUID, DcmXfer& xfer);
    // The first context accepted for the SOP class with exactly this transfer syntax; 0 when none.
    Uint8 AcceptedContextWith(const std::string& sopClassUID, const std::string& transferSyntax) const;

    // Network (ACSE) timeout in seconds, and our maximum receive PDU when it lies in
    // 4096..131072 (else WARN, and the old value stays).
    void SetNetworkParameters(int timeout, unsigned long maxPDU);
    // Stores the TLS settings. The texts are borrowed (null = not set) and must live until Connect
    // has finished; the trusted-file list is copied.
    void SetTlsParameters(bool secure, bool authenticate, const char* privateKeyFile, const char* certificateFile,
                          const char* privateKeyPassword, const char* trustedCertificateDir,
                          const std::vector<std::string>& trustedCertificateFiles, const char* cipherSuites,
                          const char* readSeedFile, const char* writeSeedFile, int certificateVerification,
                          const char* dhParamFile);

    Uint32 GetMaxPDU() const { return maxPDU_; }
    int GetNetworkTimeout() const { return networkTimeout_; }
    bool IsConnected() const { return association_ != nullptr; }
    // The open association (null when none), for the subclasses' DIMSE calls.
    T_ASC_Association* GetAssociation() const { return association_; }
    T_ASC_Network* GetNetwork() const { return network_; }
    // Every context of the last accepted association.
    const DcmPresentationContextList& GetAcceptedContexts() const { return acceptedContexts_; }

protected:
    // What goes out in a transfer syntax: the dataset to send in it, or null when it cannot be
    // sent in it.
    using SendableIn = std::function<DcmDataset*(const std::string& transferSyntax)>;
    // The choice of SelectPresentationContext with `sendableIn` in place of ConvertDataset: called
    // with the accepted syntax of a candidate context that IsSupportedTransferSyntax accepts (or,
    // without conversion, with the uncompressed syntax to decode into), it gives the dataset that
    // goes out in it (`dataset` converted in place, or a converted copy) or null. `dataset` itself
    // is only read here.
    Uint8 SelectPresentationContext(DcmDataset* dataset, const std::string& sopClassUID, DcmXfer& xfer,
                                    const SendableIn& sendableIn);

private:
    // The two choices of SelectPresentationContext.
    Uint8 SelectConverting(DcmDataset* dataset, const std::string& sopClassUID, DcmXfer& xfer,
                           const SendableIn& sendableIn);
    Uint8 SelectKeepingSyntax(DcmDataset* dataset, const std::string& sopClassUID, DcmXfer& xfer,
                              const SendableIn& sendableIn);
    void SetupTls();
    void FreeNetwork();

    Uint32 maxPDU_ = kDefaultMaxPDU;
    int networkTimeout_ = 30;
    T_ASC_Network* network_ = nullptr;
    T_ASC_Association* association_ = nullptr;
    DcmPresentationContextList acceptedContexts_;
    DcmTLSTransportLayer* tlsLayer_ = nullptr;
    bool secure_ = false;
    bool authenticate_ = false;
    const char* privateKeyFile_ = nullptr;
    const char* certificateFile_ = nullptr;
    const char* privateKeyPassword_ = nullptr;
    const char* trustedCertificateDir_ = nullptr;
    std::vector<std::string> trustedCertificateFiles_;
    const char* cipherSuites_ = kDefaultCipherSuites;
    const char* readSeedFile_ = nullptr;
    const char* writeSeedFile_ = nullptr;
    int certificateVerification_ = 0;
    const char* dhParamFile_ = nullptr;
};
