/*
 * Implements a minimal DcmBaseSCP. Init reads the configuration file, sets up logging and passes
 * the network, association and TLS settings to the base, whose accept loop then calls the Check
 * overrides and NegotiatePresentationContexts for each request. Accepted associations reach
 * ReceiveAndHandleCommands, which answers C-ECHO only. The Report overrides format printf-style
 * text and send it to the router logger with an "SCP" or "SCP-<number>" prefix.
 */
#include "BasicRouterScp.h"

#include "AppFolders.h"
#include "RouterLog.h"
#include "SystemHelpers.h"
#include "XMLParser.h"

#include <dcmtk/dcmdata/dcuid.h>
#include <dcmtk/dcmnet/dimse.h>
#include <dcmtk/dcmnet/diutil.h>
#include <dcmtk/oflog/consap.h>
#include <dcmtk/oflog/fileap.h>
#include <dcmtk/oflog/layout.h>

#include <cstdarg>

namespace {

// Returned by Init when the file is missing, cannot be loaded or has the wrong root element.
const OFConditionConst ConfigurationError(0, 5, OF_error, "Configuration error");

// The level value is cast straight to a logger level, and the text is formatted and written only
// when that level is enabled.
void Log(int level, const std::string& text)
{
    OFLogger& logger = RouterLogger();
    const auto ll = static_cast<OFLogger::LogLevel>(level);
    if (logger.isEnabledFor(ll))
        logger.forcedLog(ll, text.c_str(), __FILE__, __LINE__);
}

// Gives SetTLSParameters null, rather than an empty string, for a setting that was not given.
const char* TextOrNull(const std::string& value)
{
    return value.empty() ? nullptr : value.c_str();
}

} // namespace

BasicRouterScp::BasicRouterScp(std::string productName, std::string productVersion, std::string fileVersion)
    : m_productName(std::move(productName)), m_productVersion(std::move(productVersion)),
      m_fileVersion(std::move(fileVersion))
{
}

BasicRouterScp::~BasicRouterScp() = default;

void BasicRouterScp::InitLogging(int level)
{
    using namespace dcmtk::log4cplus;
    // Root loses its appenders and is switched off. The router logger's own appenders are removed
    // first, so a second call does not duplicate them.
    Logger::getRoot().removeAllAppenders();
    Logger::getRoot().setLogLevel(OFF_LOG_LEVEL);
    OFLogger& router = RouterLogger();
    router.removeAllAppenders();
    router.setLogLevel(static_cast<OFLogger::LogLevel>(level));
    // Each line holds the date and time as yymmdd:HHMMSS, the level padded to six characters, then
    // the message.
    const char* pattern = "%D{%y%m%d:%H%M%S} %6p  %m%n";
    try {
        // An exception from finding the folder or opening the file drops only the file appender.
        GetLogFolder(true);
        // Rolls over at 10485760 bytes, keeps one backup and flushes immediately.
        SharedAppenderPtr file(new RollingFileAppender(GetLogFile().string().c_str(), 10485760, 1, true));
        file->setLayout(OFunique_ptr<Layout>(new PatternLayout(pattern)));
        router.addAppender(file);
    } catch (const std::exception&) {
        // No log folder: the console line below still shows what happens.
    }
    // Writes to standard error and flushes each line.
    SharedAppenderPtr console(new ConsoleAppender(true, true));
    console->setLayout(OFunique_ptr<Layout>(new PatternLayout(pattern)));
    router.addAppender(console);
}

OFCondition BasicRouterScp::Init()
{
    const std::string path = GetConfigurationFile().string();
    XMLParser xml;
    // Logging is started before read is checked, so even a configuration failure gets written to
    // the log.
    const bool read = FileExists(path) && xml.load(path.c_str()) && xml.getRootName() != nullptr &&
                      std::string(xml.getRootName()) == "vedazoriv";
    const int logLevel = XMLParser::toInt(xml.getAttribute("common", "loglevel"), 30000, 0, 60000);
    InitLogging(logLevel);
    Log(kInfo, m_productName + " " + m_productVersion + " (" + m_fileVersion + ")");
    Log(kInfo, "Configuration file: " + path);
    if (!read) {
        Log(kError, "Initialization failed (Configuration error)");
        return ConfigurationError;
    }

    const char* aeTitle = xml.getAttribute("dicom", "aetitle");
    const bool plain = XMLParser::toBool(xml.getAttribute("dicom", "enableinsecure"), true);
    const int port = XMLParser::toInt(xml.getAttribute("dicom", "insecureport"), 14000, 0, 65535);
    const bool secure = XMLParser::toBool(xml.getAttribute("dicom", "enablesecure"), false);
    const int securePort = XMLParser::toInt(xml.getAttribute("dicom", "secureport"), 2762, 0, 65535);
    const int maxAssociations = XMLParser::toInt(xml.getAttribute("dicom", "maxassociations"), 25, 1, 100);
    const int maxPerEntity = XMLParser::toInt(xml.getAttribute("dicom", "maxassociationsae"), 15, 1, 100);
    const int maxPdu = XMLParser::toInt(xml.getAttribute("dicom", "maxpdu"), 16384, 4096, 131072);
    const bool checkUid = XMLParser::toBool(xml.getAttribute("dicom", "rejectwithoutimplementationuid"), false);
    const int acseTimeout = XMLParser::toInt(xml.getAttribute("dicom", "acsetimeout"), 60, 0, 10000);

    // Turns a missing attribute into an empty string, so the members never hold a null.
    auto text = [&](const char* section, const char* name) {
        const char* value = xml.getAttribute(section, name);
        return std::string(value ? value : "");
    };
    m_privateKeyFile = text("ssl", "privatekeyfile");
    m_certificateFile = text("ssl", "certificatefile");
    m_trustedCertificateDir = text("ssl", "trustedcertificatedir");
    // Only a missing attribute takes the default list. An attribute that is present but empty
    // stays empty and reaches the base as null through TextOrNull.
    m_cipherSuites = xml.getAttribute("ssl", "cyphersuites") ? text("ssl", "cyphersuites") : "AES128-SHA:DES-CBC3-SHA";
    const int verification = XMLParser::toInt(xml.getAttribute("ssl", "certverification"), 0, 0, 2);
    m_trustedCertificateFiles.clear();
    // Each trustedcertfiles child contributes its filename attribute; children without one are
    // skipped.
    for (int i = 0, n = xml.getNumberOfChilds("ssl", "trustedcertfiles"); i < n; ++i)
        if (const char* file = xml.getAttribute("ssl", "trustedcertfiles", i, "filename"))
            m_trustedCertificateFiles.push_back(file);
    m_entityAETitles.clear();
    // The titles go into a set, so duplicates collapse and CheckCallingAETitle becomes an exact,
    // case-sensitive lookup.
    for (int i = 0, n = xml.getNumberOfChilds("entities", "entitylist"); i < n; ++i)
        if (const char* title = xml.getAttribute("entities", "entitylist", i, "aetitle"))
            m_entityAETitles.insert(title);
    if (m_entityAETitles.empty())
        Log(kWarn, "Config: there are no DICOM modalities configured (the application will not accept any "
                   "association request)");

    // Turns off the toolkit's reverse DNS lookup of peer addresses.
    dcmDisableGethostbyaddr.set(OFTrue);
    // An absent or empty aetitle falls back to a fixed title; the base still refuses titles longer
    // than 16 characters.
    SetNetworkParameters(aeTitle && *aeTitle ? aeTitle : "VEDAZORIV", plain, port, secure, securePort);
    // Multi-thread mode is always on here, so the base caps the per-entity limit at the overall
    // one. For example, maxassociations 10 with maxassociationsae 15 ends with a per-entity limit
    // of 10.
    SetAssociationParameters(acseTimeout, static_cast<uint32_t>(maxPdu), checkUid, true,
                             static_cast<uint32_t>(maxAssociations), static_cast<uint32_t>(maxPerEntity));
    // No key password, random seed files or DH parameter file are given.
    SetTLSParameters(TextOrNull(m_privateKeyFile), TextOrNull(m_certificateFile), nullptr, TextOrNull(m_trustedCertificateDir),
                     m_trustedCertificateFiles, TextOrNull(m_cipherSuites), nullptr, nullptr, verification, nullptr);
    // Logged from the configuration only; whether the port really opens is decided later in Run.
    if (plain)
        Log(kInfo, "Server is listening to network port " + std::to_string(port));
    if (secure)
        Log(kInfo, "Server is listening to TLS/SSL network port " + std::to_string(securePort));
    return EC_Normal;
}

OFCondition BasicRouterScp::Exit()
{
    return EC_Normal;
}

bool BasicRouterScp::CheckCallingAETitle(const char* callingAETitle)
{
    // Null, or any title not in the configured set, is refused; with an empty set every request is
    // refused.
    return callingAETitle != nullptr && m_entityAETitles.count(callingAETitle) > 0;
}

bool BasicRouterScp::CheckCalledAETitle(const char* calledAETitle)
{
    // Compared with the base's AE title, which is the configured title only when
    // SetNetworkParameters accepted it.
    return calledAETitle != nullptr && GetAETitle() == calledAETitle;
}

bool BasicRouterScp::CheckServiceAccess(T_ASC_Parameters*)
{
    return true;
}

std::string BasicRouterScp::GetRespondingAETitle(uint32_t, T_ASC_Association*)
{
    return GetAETitle();
}

OFCondition BasicRouterScp::NegotiatePresentationContexts(uint32_t, T_ASC_Association* assoc)
{
    // Only Verification is offered, with three transfer syntaxes in order of preference; the
    // toolkit call refuses other abstract syntaxes.
    const char* abstractSyntaxes[] = {UID_VerificationSOPClass};
    const char* transferSyntaxes[] = {UID_LittleEndianExplicitTransferSyntax, UID_LittleEndianImplicitTransferSyntax,
                                      UID_BigEndianExplicitTransferSyntax};
    return ASC_acceptContextsWithPreferredTransferSyntaxes(assoc->params, abstractSyntaxes, 1, transferSyntaxes, 3);
}

OFCondition BasicRouterScp::ReceiveAndHandleCommands(uint32_t number, T_ASC_Association* assoc)
{
    for (;;) {
        T_DIMSE_Message message;
        T_ASC_PresentationContextID presentationId = 0;
        // Blocks without a time limit. A release request or an abort from the peer comes back as a
        // bad condition, which HandleAssociation then interprets.
        OFCondition cond = DIMSE_receiveCommand(assoc, DIMSE_BLOCKING, 0, &presentationId, &message, nullptr);
        if (cond.bad())
            return cond;
        // Any command other than C-ECHO ends the whole association with DIMSE_BADCOMMANDTYPE,
        // which the base answers with an abort.
        if (message.CommandField != DIMSE_C_ECHO_RQ) {
            ReportAssociation(kWarn, number, "Command 0x%04x not supported", static_cast<unsigned>(message.CommandField));
            return DIMSE_BADCOMMANDTYPE;
        }
        ReportAssociation(kInfo, number, "C-ECHO received");
        cond = DIMSE_sendEchoResponse(assoc, presentationId, &message.msg.CEchoRQ, STATUS_Success, nullptr);
        if (cond.bad())
            return cond;
    }
}

void BasicRouterScp::ReportGlobal(int level, const char* format, ...)
{
    // The arguments are formatted into one string before logging, so Log never sees a format
    // string.
    va_list args;
    va_start(args, format);
    const std::string text = FormatTextV(format, args);
    va_end(args);
    Log(level, "SCP: " + text);
}

void BasicRouterScp::ReportAssociation(int level, uint32_t number, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    const std::string text = FormatTextV(format, args);
    va_end(args);
    Log(level, "SCP-" + std::to_string(number) + ": " + text);
}

void BasicRouterScp::ReportAssociationRQ(uint32_t number, T_ASC_Parameters* params)
{
    ReportAssociation(kDebug, number, "Association request from '%s' to '%s'", params->DULparams.callingAPTitle,
                      params->DULparams.calledAPTitle);
}

void BasicRouterScp::ReportAssociationAC(uint32_t number, T_ASC_Parameters*)
{
    ReportAssociation(kInfo, number, "Association acknowledged");
}

void BasicRouterScp::ReportAssociationRJ(uint32_t number, T_ASC_Parameters*)
{
    ReportAssociation(kInfo, number, "Association rejected");
}
