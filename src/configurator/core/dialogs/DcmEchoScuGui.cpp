/*
 * Formats the echo SCU's report lines and runs one C-ECHO on the shared SCU base. Report turns a
 * printf-style message into a prefixed, length-capped line through FormatEchoReport and hands it
 * to the sink, which is the only output. Echo connects, runs SendEcho and then closes the
 * association with SendEcho's condition.
 */
#include "configurator/core/dialogs/DcmEchoScuGui.h"

#include <cstdarg>
#include <utility>

#include <dcmtk/dcmdata/dcuid.h>
#include <dcmtk/dcmnet/dimse.h>

#include "common/RouterLog.h"
#include "Dicom/core/DcmStatusText.h"
#include "Dicom/scu/DcmEchoScu.h"

namespace Telvane {

namespace {

// Maps the six log levels to the prefix that starts each report line; any other number gets no
// prefix, so the text stands alone.
const char* LevelPrefix(int level)
{
    switch (level) {
    case LogLevels::kTrace: return "TRACE:\t";
    case LogLevels::kDebug: return "DEBUG:\t";
    case LogLevels::kInfo: return "INFO:\t";
    case LogLevels::kWarn: return "WARN:\t";
    case LogLevels::kError: return "ERROR:\t";
    case LogLevels::kFatal: return "FATAL:\t";
    default: return "";
    }
}

// The byte length of the first `characters` code points of a UTF-8 text (all of it when shorter).
// Continuation bytes (10xxxxxx) belong to the character before them.
std::size_t PrefixBytes(const std::string& text, std::size_t characters)
{
    std::size_t seen = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Only ASCII and lead bytes count as a character start, and the offset of the
        // (characters+1)-th start is returned, so a cut never splits a sequence: "aéb" (61 C3 A9
        // 62) with characters 2 stops at byte 3, keeping "aé".
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) {
            if (seen == characters)
                return i;
            ++seen;
        }
    }
    return text.size();
}

} // namespace

std::string FormatEchoReport(int level, const std::string& text)
{
    // The limit is in code points, so PrefixBytes turns it into a byte length for substr; a
    // shorter text is kept whole.
    return LevelPrefix(level) + text.substr(0, PrefixBytes(text, kEchoReportMaxCharacters));
}

DcmEchoScuGui::DcmEchoScuGui(EchoReportSink sink) : sink_(std::move(sink))
{
}

DcmEchoScuGui::~DcmEchoScuGui()
{
    // Only an association that is still open is closed here, with a normal condition.
    if (IsConnected())
        CloseAssociation(EC_Normal);
}

void DcmEchoScuGui::Report(int level, const char* format, ...)
{
    // A null format or an empty sink drops the report before any formatting.
    if (format == nullptr || !sink_)
        return;
    va_list args;
    va_start(args, format);
    std::string text = FormatTextV(format, args, std::string::npos);
    va_end(args);
    sink_(FormatEchoReport(level, text));
}

OFCondition DcmEchoScuGui::AddContexts(T_ASC_Parameters* params)
{
    // One presentation context, ID 1; the syntaxes stay in a local so that data() points at live
    // storage during the call.
    auto syntaxes = UncompressedTransferSyntaxes();
    return ASC_addPresentationContext(params, 1, UID_VerificationSOPClass, syntaxes.data(),
                                      static_cast<int>(syntaxes.size()), ASC_SC_ROLE_SCU);
}

OFCondition DcmEchoScuGui::Echo(const std::string& callingAETitle, const std::string& calledAETitle,
                                const std::string& host, unsigned int port)
{
    Report(kInfo, "Connect to %s@%s:%u", calledAETitle.c_str(), host.c_str(), port);
    // A port above 65535 is passed as -1 instead of its own value, so no number outside the TCP
    // port range reaches Connect.
    const int portNumber = port > 65535 ? -1 : static_cast<int>(port);
    OFCondition cond = Connect(callingAETitle.c_str(), calledAETitle.c_str(), host.c_str(), portNumber);
    if (cond.bad()) {
        Report(kError, "Can not connect to '%s' (%s)", calledAETitle.c_str(), cond.text());
        return cond;
    }
    // The association is closed with the echo's own condition, whether the echo succeeded or not,
    // before that condition is returned.
    cond = SendEcho();
    CloseAssociation(cond);
    return cond;
}

OFCondition DcmEchoScuGui::SendEcho()
{
    Uint16 status = 0;
    // Blocking DIMSE with a time-out argument of 0; status receives the peer's response status,
    // which is separate from the returned condition.
    const OFCondition cond = DcmEchoScu::EchoRequest(GetAssociation(), DIMSE_BLOCKING, 0, status);
    if (cond.bad()) {
        Report(kError, "Echo failed (%s)", cond.text());
        return cond;
    }
    const std::string text = StatusToText(status);
    Report(kInfo, "Echo completed");
    Report(kInfo, "Status '%s'", text.c_str());
    // A warning status is reported twice, at INFO and at WARN; any other non-success status at
    // INFO and at ERROR; success only at INFO.
    if (IsWarningStatus(status))
        Report(kWarn, "Status '%s'", text.c_str());
    else if (status != STATUS_Success)
        Report(kError, "Status '%s'", text.c_str());
    return cond;
}

} // namespace Telvane
