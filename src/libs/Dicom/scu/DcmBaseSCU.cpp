/*
 * Connects a DICOM requestor to a peer and picks the presentation context through which a dataset
 * goes out. Connect builds the network, an optional TLS layer through SetupTls, and association
 * parameters holding the subclass's contexts. It then requests the association and fills
 * acceptedContexts_, which SelectPresentationContext later reads. SelectPresentationContext
 * branches on ConversionEnabled into SelectConverting or SelectKeepingSyntax, and both ask a
 * SendableIn callback for the dataset in a candidate syntax. CloseAssociation and the destructor
 * free the association first and then, through FreeNetwork, the network and the TLS layer; every
 * message goes through the subclass's Report.
 */
#include "Dicom/scu/DcmBaseSCU.h"

#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcuid.h>
#include <dcmtk/dcmnet/cond.h>
#include <dcmtk/dcmnet/diutil.h>
#include <dcmtk/dcmtls/tlslayer.h>

#include "Dicom/core/DcmUtils.h"
#include "platform/HostName.h"
#include "Dicom/core/ImplementationIdentity.h"
#include "Dicom/core/TlsLayerSetup.h"
#include "common/RouterLog.h"

namespace {

constexpr const char* kJpegBaseline = UID_JPEGProcess1TransferSyntax;   // 1.2.840.10008.1.2.4.50
constexpr const char* kJpegExtended = UID_JPEGProcess2_4TransferSyntax; // 1.2.840.10008.1.2.4.51

// Exactly EC_Normal: module, code and status.
bool IsNormal(const OFCondition& cond)
{
    // Stricter than good(): a condition with OF_ok status but a nonzero module or code does not
    // count as normal, so CloseAssociation does not release on it.
    return cond.module() == 0 && cond.code() == 0 && cond.status() == OF_ok;
}

// The condition with its text cut at the first line feed.
OFCondition FirstLineOnly(const OFCondition& cond)
{
    // A null text is treated as empty, so a condition without text comes back unchanged.
    std::string text = cond.text() ? cond.text() : "";
    // For example, a text "A\nB" becomes "A"; a one-line text returns the original condition as it
    // is.
    const size_t end = text.find('\n');
    if (end == std::string::npos)
        return cond;
    text.erase(end);
    // Module, code and status are kept, so the result still compares equal to conditions such as
    // DUL_ASSOCIATIONREJECTED.
    return makeOFCondition(cond.module(), cond.code(), cond.status(), text.c_str());
}

// What an object may be decoded into when it must keep its syntax and the destination did not
// accept it: the uncompressed syntaxes, explicit VR first.
const char* const kUncompressedByPreference[] = {UID_LittleEndianExplicitTransferSyntax,
                                                 UID_LittleEndianImplicitTransferSyntax,
                                                 UID_BigEndianExplicitTransferSyntax};

// The SOP Instance UID of a dataset; empty when it has none (or there is no dataset).
std::string SopInstanceUidOf(DcmDataset* dataset)
{
    // When the tag is missing, the lookup's failure is ignored and uid stays empty.
    OFString uid;
    if (dataset != nullptr)
        dataset->findAndGetOFString(DCM_SOPInstanceUID, uid);
    return uid.c_str();
}

// Keeps null pointers away from "%s" formats and from ASC_setAPTitles.
const char* TextOrEmpty(const char* text)
{
    return text ? text : "";
}

} // namespace

DcmBaseSCU::DcmBaseSCU() = default;

DcmBaseSCU::~DcmBaseSCU()
{
    // An association still open here (a subclass that did not close it) is dropped unsent.
    if (association_ != nullptr) {
        ASC_dropAssociation(association_);
        ASC_destroyAssociation(&association_);
    }
    // Runs after the association is gone, because the association was opened on this network.
    FreeNetwork();
}

// The dataset is changed in place; a null pointer to the codec parameters leaves them at the
// codec's defaults.
bool DcmBaseSCU::ConvertDataset(DcmDataset* dataset, const std::string& transferSyntax)
{
    if (dataset == nullptr)
        return false;
    return dataset->chooseRepresentation(DcmXfer(transferSyntax.c_str()).getXfer(), nullptr).good();
}

bool DcmBaseSCU::IsSupportedTransferSyntax(const std::string& transferSyntax)
{
    // Any other syntax makes SelectConverting take the context without calling sendableIn.
    return transferSyntax == UID_LittleEndianImplicitTransferSyntax ||
           transferSyntax == UID_LittleEndianExplicitTransferSyntax ||
           transferSyntax == UID_BigEndianExplicitTransferSyntax;
}

bool DcmBaseSCU::ConversionEnabled()
{
    // Subclasses override this; here every object may be converted.
    return true;
}

// Each getter returns what SetTlsParameters stored, but Connect and SetupTls read only through
// these virtuals, so an override changes what the connection uses.
bool DcmBaseSCU::IsSecure()
{
    return secure_;
}
bool DcmBaseSCU::UseAuthentication()
{
    return authenticate_;
}
const char* DcmBaseSCU::GetReadSeedFile()
{
    return readSeedFile_;
}
const char* DcmBaseSCU::GetWriteSeedFile()
{
    return writeSeedFile_;
}
const char* DcmBaseSCU::GetTrustedCertificateDir()
{
    return trustedCertificateDir_;
}
const std::vector<std::string>& DcmBaseSCU::GetTrustedCertificateFiles()
{
    return trustedCertificateFiles_;
}
const char* DcmBaseSCU::GetDhParamFile()
{
    return dhParamFile_;
}
const char* DcmBaseSCU::GetPrivateKeyPassword()
{
    return privateKeyPassword_;
}
const char* DcmBaseSCU::GetPrivateKeyFile()
{
    return privateKeyFile_;
}
const char* DcmBaseSCU::GetCertificateFile()
{
    return certificateFile_;
}
const char* DcmBaseSCU::GetCipherSuites()
{
    return cipherSuites_;
}
int DcmBaseSCU::GetCertificateVerification()
{
    return certificateVerification_;
}

void DcmBaseSCU::SetNetworkParameters(int timeout, unsigned long maxPDU)
{
    networkTimeout_ = timeout;
    // The timeout is set whatever maxPDU is; an out-of-range maxPDU leaves maxPDU_ at its earlier
    // value, kDefaultMaxPDU at first.
    if (IsValidMaxPDU(maxPDU))
        maxPDU_ = static_cast<Uint32>(maxPDU);
    else
        Report(kWarn, "Cannot set maxPDU to %lu (not in range between %u-%u)", maxPDU, kMinMaxPDU, kMaxMaxPDU);
}

void DcmBaseSCU::SetTlsParameters(bool secure, bool authenticate, const char* privateKeyFile,
                                  const char* certificateFile, const char* privateKeyPassword,
                                  const char* trustedCertificateDir,
                                  const std::vector<std::string>& trustedCertificateFiles, const char* cipherSuites,
                                  const char* readSeedFile, const char* writeSeedFile, int certificateVerification,
                                  const char* dhParamFile)
{
    secure_ = secure;
    authenticate_ = authenticate;
    // The pointers are stored without copying the text; only the certificate file list is copied,
    // at the next line.
    privateKeyFile_ = privateKeyFile;
    certificateFile_ = certificateFile;
    privateKeyPassword_ = privateKeyPassword;
    trustedCertificateDir_ = trustedCertificateDir;
    trustedCertificateFiles_ = trustedCertificateFiles;
    cipherSuites_ = cipherSuites;
    readSeedFile_ = readSeedFile;
    writeSeedFile_ = writeSeedFile;
    certificateVerification_ = certificateVerification;
    dhParamFile_ = dhParamFile;
}

// Can be called any number of times; it is called on every failure path and on close.
void DcmBaseSCU::FreeNetwork()
{
    if (network_ != nullptr)
        ASC_dropNetwork(&network_);
    network_ = nullptr;
    // Deleted only after the network is dropped, because SetupTls hands the layer to the network
    // without ownership.
    delete tlsLayer_;
    tlsLayer_ = nullptr;
}

OFCondition DcmBaseSCU::Connect(const char* callingAETitle, const char* calledAETitle, const char* hostName, int port)
{
    // A second Connect without CloseAssociation must not leak the first association.
    if (association_ != nullptr)
        CloseAssociation(EC_Normal);
    // Frees a network left behind without an association, so each Connect starts from a fresh
    // network.
    FreeNetwork();
    // Cleared first, so that after a failed Connect no context of the previous association can be
    // selected.
    acceptedContexts_.clear();

    const char* calling = TextOrEmpty(callingAETitle);
    const char* called = TextOrEmpty(calledAETitle);

    // Acceptor port 0, since a requestor does not listen; networkTimeout_ is the ACSE timeout.
    OFCondition cond = ASC_initializeNetwork(NET_REQUESTOR, 0, networkTimeout_, &network_);
    if (cond.bad()) {
        Report(kError, "Cannot initialize default network (%s)", cond.text());
        FreeNetwork();
        return cond;
    }

    const bool secure = IsSecure();
    // SetupTls reports its own failures and returns nothing, so Connect goes on and still asks for
    // a secure transport below.
    if (secure)
        SetupTls();

    T_ASC_Parameters* params = nullptr;
    cond = ASC_createAssociationParameters(&params, maxPDU_);
    if (cond.bad()) {
        Report(kError, "Can't create association parameter (%s)", cond.text());
        // params may have been allocated even when creation fails.
        if (params != nullptr)
            ASC_destroyAssociationParameters(&params);
        FreeNetwork();
        return cond;
    }
    ApplyImplementationIdentity(params);

    // Captures params by reference; every failure before the request frees the parameters and the
    // network and returns the condition it is given.
    auto failBeforeRequest = [&](const OFCondition& failed) {
        ASC_destroyAssociationParameters(&params);
        FreeNetwork();
        return failed;
    };

    // The responding AE title is left empty.
    cond = ASC_setAPTitles(params, calling, called, "");
    if (cond.bad()) {
        Report(kError, "Can't set application entity titles (%s)", cond.text());
        return failBeforeRequest(cond);
    }

    cond = ASC_setTransportLayerType(params, secure);
    if (cond.bad()) {
        Report(kError, "Can't set transport layer type (%s)", cond.text());
        return failBeforeRequest(cond);
    }

    std::string localHost;
    // On failure the calling presentation address is sent empty.
    if (!Platform::GetHostName(localHost)) {
        Report(kWarn, "Error while retrieving the local host name, try without");
        localHost.clear();
    }

    // For example, host "pacs" and port 104 give "pacs:104"; a null host gives ":104".
    const std::string calledAddress = FormatText("%s:%d", TextOrEmpty(hostName), port);
    cond = ASC_setPresentationAddresses(params, localHost.c_str(), calledAddress.c_str());
    if (cond.bad()) {
        Report(kError, "Can't set presentation addresses (%s)", cond.text());
        return failBeforeRequest(cond);
    }

    cond = AddContexts(params);
    if (cond.bad()) {
        Report(kError, "Can not set presentation contexts (%s)", cond.text());
        return failBeforeRequest(cond);
    }

    Report(kInfo, "Requesting Association to %s@%s", called, calledAddress.c_str());
    ReportAssociationRQ(params);

    T_ASC_Association* assoc = nullptr;
    // A rejection may still hand back an association, and that association then owns params.
    cond = ASC_requestAssociation(network_, params, &assoc);
    if (cond.bad()) {
        if (cond == DUL_ASSOCIATIONREJECTED) {
            Report(kError, "'%s' rejected the association request", called);
            // The rejection details are read from the association's parameters when there is one.
            ReportAssociationRJ(assoc != nullptr ? assoc->params : params);
        } else {
            Report(kError, "Association request to %s@%s failed ", called, calledAddress.c_str());
            // Only non-rejection failures are shortened; a rejection condition is returned as
            // DCMTK gave it.
            cond = FirstLineOnly(cond);
        }
        if (assoc != nullptr) {
            // The association owns the parameters from here on.
            ASC_dropAssociation(assoc);
            ASC_destroyAssociation(&assoc);
        } else {
            // No association took the parameters, so they are still ours to free.
            ASC_destroyAssociationParameters(&params);
        }
        FreeNetwork();
        return cond;
    }

    association_ = assoc;
    ReportAssociationAC(assoc->params);
    // An association with no accepted context cannot carry any DIMSE message, so it is released,
    // and the caller gets DIMSE_NOVALIDPRESENTATIONCONTEXTID while acceptedContexts_ stays empty.
    if (ASC_countAcceptedPresentationContexts(assoc->params) == 0) {
        Report(kWarn, "No accepted presentation contexts found");
        Report(kInfo, "Release association");
        ASC_releaseAssociation(association_);
        ASC_dropAssociation(association_);
        ASC_destroyAssociation(&association_);
        association_ = nullptr;
        FreeNetwork();
        return DIMSE_NOVALIDPRESENTATIONCONTEXTID;
    }
    Report(kDebug, "Association accepted by %s (max send PDV: %lu)", called,
           static_cast<unsigned long>(association_->sendPDVLength));
    // Every context is read, the rejected ones included; each selection checks the result itself.
    acceptedContexts_.ReadFromAssociation(association_->params);
    return EC_Normal;
}

void DcmBaseSCU::SetupTls()
{
    auto* layer = new DcmTLSTransportLayer(NET_REQUESTOR, GetReadSeedFile(), OFTrue);
    // The layer reports a failed construction through its negation operator; tlsLayer_ then stays
    // null.
    if (!*layer) {
        delete layer;
        Report(kError, "TLS: Unable to create TLS transport layer, use insecure communication (might fail)");
        return;
    }
    // Stored before configuring, so that stop() and FreeNetwork can delete it.
    tlsLayer_ = layer;

    // From here on a step that stops leaves the network without a secure layer: the secure
    // request then fails, there is never a fall-back to plain TCP.
    auto stop = [this]() {
        delete tlsLayer_;
        tlsLayer_ = nullptr;
    };

    TlsLayerSettings settings;
    settings.trustedCertificateFiles = GetTrustedCertificateFiles();
    settings.trustedCertificateDir = GetTrustedCertificateDir();
    settings.certificateFile = GetCertificateFile();
    settings.dhParamFile = GetDhParamFile();
    settings.authenticate = UseAuthentication();
    settings.privateKeyPassword = GetPrivateKeyPassword();
    settings.privateKeyFile = GetPrivateKeyFile();
    settings.cipherSuites = GetCipherSuites();
    settings.certificateVerification = GetCertificateVerification();
    // TLS messages reach Report as an argument of "%s", never as the format.
    if (!ConfigureTlsLayer(*layer, settings,
                           [this](int level, const std::string& text) { Report(level, "%s", text.c_str()); }))
        return stop();

    // The last argument 0 means the network does not take ownership, which is why FreeNetwork
    // deletes tlsLayer_ itself.
    const OFCondition cond = ASC_setTransportLayer(network_, layer, 0);
    if (cond.bad()) {
        Report(kError, "TLS: Failed to set secure transport layer (%s)", cond.text());
        return stop();
    }
    Report(kDebug, "TLS: Secure transport layer initialized");
}

OFCondition DcmBaseSCU::CloseAssociation(OFCondition cond)
{
    if (association_ == nullptr)
        return EC_Normal;

    // calledAPTitle is read from the parameters; with no parameters the messages name an empty
    // title.
    const char* called = association_->params ? association_->params->DULparams.calledAPTitle : "";
    // Conditions not named here are also closed without sending anything; the association is only
    // destroyed below.
    if (IsNormal(cond)) {
        Report(kInfo, "Release association from %s", called);
        const OFCondition released = ASC_releaseAssociation(association_);
        if (released.bad())
            Report(kError, "Releasing the association from %s failed (%s)", called, released.text());
    } else if (cond == DUL_PEERREQUESTEDRELEASE) {
        Report(kError, "Peer requested release (aborting)");
        const OFCondition aborted = ASC_abortAssociation(association_);
        if (aborted.bad())
            Report(kError, "Aborting the association failed (%s)", aborted.text());
    } else if (cond == DUL_PEERABORTEDASSOCIATION) {
        Report(kWarn, "Peer aborted association");
    } else if (cond == DUL_ASSOCIATIONREJECTED) {
        Report(kWarn, "Peer rejected association");
    }

    // Runs on every branch; the value returned is this result, so a failed release still gives
    // EC_Normal when destroying succeeds.
    const OFCondition result = ASC_destroyAssociation(&association_);
    if (result.bad())
        Report(kWarn, "Destroying association failed (%s)", result.text());
    association_ = nullptr;
    FreeNetwork();
    return result;
}

// The default SendableIn converts the dataset in place and returns it, or null when conversion
// fails.
Uint8 DcmBaseSCU::SelectPresentationContext(DcmDataset* dataset, const std::string& sopClassUID, DcmXfer& xfer)
{
    return SelectPresentationContext(dataset, sopClassUID, xfer, [&](const std::string& syntax) {
        return ConvertDataset(dataset, syntax) ? dataset : nullptr;
    });
}

Uint8 DcmBaseSCU::AcceptedContextWith(const std::string& sopClassUID, const std::string& transferSyntax) const
{
    // Contexts are scanned in list order and the first match wins; 0 is never a valid context id,
    // since DICOM context ids are odd.
    for (const auto& context : acceptedContexts_)
        if (context.GetResult() == ASC_P_ACCEPTANCE && context.GetAbstractSyntax() == sopClassUID &&
            context.GetAcceptedTransferSyntax() == transferSyntax)
            return context.GetId();
    return 0;
}

Uint8 DcmBaseSCU::SelectPresentationContext(DcmDataset* dataset, const std::string& sopClassUID, DcmXfer& xfer,
                                            const SendableIn& sendableIn)
{
    // ConversionEnabled is virtual, so each subclass decides per destination.
    if (!ConversionEnabled())
        return SelectKeepingSyntax(dataset, sopClassUID, xfer, sendableIn);
    return SelectConverting(dataset, sopClassUID, xfer, sendableIn);
}

Uint8 DcmBaseSCU::SelectKeepingSyntax(DcmDataset* dataset, const std::string& sopClassUID, DcmXfer& xfer,
                                      const SendableIn& sendableIn)
{
    // A copy of the incoming syntax, since xfer is overwritten only when a decoded form is chosen.
    const DcmXfer own(xfer);
    // An unknown incoming syntax skips the direct match and goes straight to decoding.
    if (own.getXfer() != EXS_Unknown) {
        if (const Uint8 id = AcceptedContextWith(sopClassUID, own.getXferID()))
            return id;
    }

    // Decoding changes the encoding, never the pixels: the one change allowed, and only while the
    // object keeps its identity (a codec set to give every result a new UID would change it).
    const std::string instance = SopInstanceUidOf(dataset);
    // The array order sets the preference: the first uncompressed syntax that is accepted and that
    // sendableIn can produce wins.
    for (const char* target : kUncompressedByPreference) {
        const Uint8 id = AcceptedContextWith(sopClassUID, target);
        if (id == 0)
            continue;
        DcmDataset* const sent = sendableIn(target);
        if (sent == nullptr)
            continue;
        // A dataset without a SOP Instance UID compares empty with empty and passes.
        if (SopInstanceUidOf(sent) != instance) {
            Report(kWarn, "Decoding to '%s' gives the object a new SOP Instance UID: not sent decoded",
                   DcmXfer(target).getXferName());
            continue;
        }
        Report(kDebug, "Conversion disabled: '%s' not accepted, sent losslessly in '%s'", own.getXferName(),
               DcmXfer(target).getXferName());
        xfer = DcmXfer(target);
        return id;
    }

    // Lists only the accepted contexts of this SOP class, for example "'A' (uidA), 'B' (uidB)".
    std::string accepted;
    for (const auto& context : acceptedContexts_) {
        if (context.GetResult() != ASC_P_ACCEPTANCE || context.GetAbstractSyntax() != sopClassUID)
            continue;
        const std::string& syntax = context.GetAcceptedTransferSyntax();
        accepted += FormatText("%s'%s' (%s)", accepted.empty() ? "" : ", ", DcmXfer(syntax.c_str()).getXferName(),
                               syntax.c_str());
    }
    Report(kError,
           "Object in '%s' (%s) not sent: conversion is disabled, and no accepted context takes it as it is or "
           "decoded (accepted for %s: %s)",
           own.getXferName(), own.getXferID(), sopClassUID.c_str(), accepted.empty() ? "nothing" : accepted.c_str());
    return 0;
}

Uint8 DcmBaseSCU::SelectConverting(DcmDataset* dataset, const std::string& sopClassUID, DcmXfer& xfer,
                                   const SendableIn& sendableIn)
{
    // Contexts of this SOP class in list order; the first that suits decides.
    const DcmPresentationContextList contexts = acceptedContexts_.GetContextsFor(sopClassUID);
    for (const auto& context : contexts) {
        if (context.GetResult() != ASC_P_ACCEPTANCE)
            continue;
        const std::string& syntax = context.GetAcceptedTransferSyntax();
        // With the base IsSupportedTransferSyntax, any syntax other than the three uncompressed
        // ones, JPEG included, takes this branch: the context is chosen without calling
        // sendableIn, so the dataset is not converted. The JPEG handling below is reached only
        // when an override reports a JPEG syntax as supported.
        if (!IsSupportedTransferSyntax(syntax)) {
            Report(kDebug, "Conversion of dataset not supported. Conversion is disabled.");
            xfer = DcmXfer(syntax.c_str());
            return context.GetId();
        }
        // For a supported non-JPEG syntax, a dataset that cannot be produced in it moves on to the
        // next context.
        if (syntax != kJpegBaseline && syntax != kJpegExtended) {
            if (sendableIn(syntax) != nullptr) {
                xfer = DcmXfer(syntax.c_str());
                return context.GetId();
            }
            continue;
        }
        // JPEG lossy: Baseline carries up to 8 bits stored, Extended more.
        const int bits = dataset != nullptr ? Dicom::getBitsStored(dataset) : 0;
        const bool baseline = syntax == kJpegBaseline;
        // For example, 12 bits stored suits Extended; with a Baseline context it falls through to
        // the checks below.
        if ((baseline && bits <= 8) || (!baseline && bits > 8)) {
            Report(kDebug, "JPEG Lossy detected for %i bits", bits);
            if (sendableIn(syntax) != nullptr) {
                xfer = DcmXfer(syntax.c_str());
                return context.GetId();
            }
            continue;
        }
        // When the other JPEG variant was also accepted, this context is skipped in favour of that
        // one.
        if (acceptedContexts_.HasAccepted(sopClassUID, baseline ? kJpegExtended : kJpegBaseline))
            continue;
        // An accepted uncompressed syntax is another way out, so the search goes on.
        if (acceptedContexts_.HasAccepted(sopClassUID, UID_LittleEndianExplicitTransferSyntax) ||
            acceptedContexts_.HasAccepted(sopClassUID, UID_LittleEndianImplicitTransferSyntax) ||
            acceptedContexts_.HasAccepted(sopClassUID, UID_BigEndianExplicitTransferSyntax))
            continue;
        // A JPEG context that does not match the bit depth, with no other JPEG variant and no
        // uncompressed syntax accepted, ends the search at once: a 12-bit dataset with only
        // Baseline accepted gives 0.
        return 0;
    }
    // No accepted context of the SOP class suited the dataset.
    return 0;
}
