#pragma once
// The SCU of the configuration program's echo test: one C-ECHO to a peer on the shared SCU base,
// every step reported as a line with its level's prefix ("INFO:\t...") to a sink, which hands the
// line to the dialog's report box. Nothing goes to the log file.

#include <cstddef>
#include <functional>
#include <string>

#include "Dicom/scu/DcmBaseSCU.h"

namespace Telvane {

// Receives each report line. The echo dialog posts it to its own event queue, so the lines show
// once the echo has returned, in order.
using EchoReportSink = std::function<void(std::string line)>;

// A report text is cut after this many characters (code points; never inside one).
constexpr std::size_t kEchoReportMaxCharacters = 9999;

// The line for a report: "TRACE:\t", "DEBUG:\t", "INFO:\t", "WARN:\t", "ERROR:\t" or "FATAL:\t"
// for the six levels (no prefix for any other), then the text, cut as above.
std::string FormatEchoReport(int level, const std::string& text);

class DcmEchoScuGui : public DcmBaseSCU {
public:
    // The network and TLS settings stay at the base's defaults: maximum PDU 16384, time-out
    // 30 s, no TLS.
    explicit DcmEchoScuGui(EchoReportSink sink);
    // Closes an association that is still open.
    ~DcmEchoScuGui() override;

    // "Connect to <called>@<host>:<port>", the association, SendEcho, the release. A failed
    // connect reports "Can not connect to '<called>' (<reason>)" and returns its condition;
    // otherwise the result is SendEcho's condition.
    OFCondition Echo(const std::string& callingAETitle, const std::string& calledAETitle, const std::string& host,
                     unsigned int port);
    // The C-ECHO on the open association: "Echo failed (<reason>)" at ERROR, or "Echo completed"
    // and "Status '<status>'" at INFO, and for a warning or failure status the status line once
    // more at WARN or ERROR. The peer's status does not make the condition bad.
    OFCondition SendEcho();

    // One context: Verification, proposed as SCU, the three uncompressed transfer syntaxes.
    OFCondition AddContexts(T_ASC_Parameters* params) override;
    // Formats the line (FormatEchoReport) and hands it to the sink.
    void Report(int level, const char* format, ...) override __attribute__((format(printf, 3, 4)));
    // No dumps of the association parameters in the report.
    void ReportAssociationRQ(T_ASC_Parameters*) override {}
    void ReportAssociationAC(T_ASC_Parameters*) override {}
    void ReportAssociationRJ(T_ASC_Parameters*) override {}

private:
    EchoReportSink sink_;
};

} // namespace Telvane
