#pragma once
// The echo test behind the "DICOM Echo" dialog: which calling AE title an echo goes out with,
// the warning when the router's access list would refuse that AE title, and the echo itself.

#include <memory>
#include <string>

#include "configurator/core/dialogs/DcmEchoScuGui.h"

class DcmEntities;

namespace Telvane {

// What the dialog's controls hold when "Send echo" is pressed.
struct EchoSettings {
    std::string remoteAETitle; // the called AE title
    std::string address;       // the peer's host
    unsigned int port = 104;
    bool useHostList = false;   // "Use AE title from host list" chosen
    std::string localAETitle;   // the router's AE title
    std::string hostListChoice; // the text of the host list's selected item (empty: none)
};

struct EchoPlan {
    std::string callingAETitle;
    // Empty, or the two warning lines (each ending in "\r\n") for a host-list AE title that the
    // access list of the remote AE title does not allow.
    std::string warning;
};

// The calling AE title is the router's, unless the host list is chosen and its selected item
// names a configured entity; only with the host list chosen is the access list consulted:
// "WARNING:\t<choice> not in router access list for <remote>\r\n"
// "WARNING:\tRouter will refuse real requests of <choice> to <remote>\r\n".
EchoPlan PlanEcho(const DcmEntities& entities, const EchoSettings& settings);

// Owns the echo SCU of one dialog.
class DcmEchoTest {
public:
    // The SCU reports every line to sink.
    static std::unique_ptr<DcmEchoTest> Create(EchoReportSink sink);

    // One echo (its own association); true when the echo operation returned a good condition.
    bool Echo(const std::string& callingAETitle, const std::string& calledAETitle, const std::string& host,
              unsigned int port);

private:
    explicit DcmEchoTest(EchoReportSink sink) : scu_(std::move(sink)) {}

    DcmEchoScuGui scu_;
};

} // namespace Telvane
