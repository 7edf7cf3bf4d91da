#pragma once
// A small DICOM upper-layer client that writes association PDUs byte by byte and decodes the
// answer, for checks that tools cannot show (reject bytes, empty implementation class UID, a
// wrong application context, associations held open).

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace TestSupport {

struct RawPresentationContext {
    uint8_t id = 1;
    std::string abstractSyntax = "1.2.840.10008.1.1"; // Verification
    std::vector<std::string> transferSyntaxes = {"1.2.840.10008.1.2"};
};

struct RawAssociateRQ {
    std::string calledAETitle = "ANY-SCP";
    std::string callingAETitle = "ANY-SCU";
    std::string applicationContext = "1.2.840.10008.3.1.1.1";
    std::vector<RawPresentationContext> contexts = {RawPresentationContext{}};
    uint32_t maxLength = 16384;
    // Absent: no 0x52 item at all; empty: an item of length 0.
    std::optional<std::string> implementationClassUID = std::string("1.2.826.0.1.3680043.2.1143.99");
    std::optional<std::string> versionName = std::string("RAWPDU_TEST");
};

// The bytes of an A-ASSOCIATE-RQ PDU.
std::vector<uint8_t> EncodeAssociateRQ(const RawAssociateRQ& rq);

struct RawPdu {
    uint8_t type = 0; // 0 when nothing (or no whole PDU) arrived before the connection closed
    std::vector<uint8_t> body;
};

struct RawAssociateAnswer {
    uint8_t type = 0;                                  // 0x02 AC, 0x03 RJ, 0x07 A-ABORT, 0 none
    uint8_t result = 0, source = 0, reason = 0;        // RJ (result, source, reason), A-ABORT (source, reason)
    std::vector<std::pair<uint8_t, uint8_t>> contexts; // AC: (context id, result)
    std::string respondingAETitle;                     // AC
    std::string implementationClassUID, versionName;   // AC
};

RawAssociateAnswer DecodeAssociateAnswer(const RawPdu& pdu);

// One element of a DIMSE command set (group 0000).
struct RawCommandElement {
    uint16_t element = 0;
    std::vector<uint8_t> value;
};
RawCommandElement RawUS(uint16_t element, uint16_t value);
RawCommandElement RawUI(uint16_t element, const std::string& uid);
// The elements of a request: Affected SOP Class UID, Command Field, Message ID, Priority (for
// C-STORE, C-FIND, C-GET and C-MOVE) and Data Set Type (0x0101: no dataset follows).
std::vector<RawCommandElement> RawRequest(uint16_t commandField, const std::string& sopClassUID, uint16_t messageId = 1,
                                          uint16_t dataSetType = 0x0101);

// A P-DATA-TF PDU carrying one whole command set (Implicit VR Little Endian, elements sorted,
// group length added) in one PDV of the presentation context.
std::vector<uint8_t> EncodeCommandPData(uint8_t contextId, std::vector<RawCommandElement> elements);

// P-DATA-TF PDUs carrying a dataset's encoded bytes in PDVs of the presentation context, each at
// most `maxPdvLength` bytes of data, the last one marked last.
std::vector<std::vector<uint8_t>> EncodeDatasetPData(uint8_t contextId, const std::vector<uint8_t>& dataset,
                                                     size_t maxPdvLength = 16372);

// The command set of a P-DATA-TF PDU whose first PDV is a whole command: its Command Field and,
// for responses, its Status. Empty when the PDU is no such P-DATA.
struct RawCommand {
    uint16_t commandField = 0;
    std::optional<uint16_t> status;
};
std::optional<RawCommand> DecodeCommandPData(const RawPdu& pdu);

class RawDicomClient {
public:
    RawDicomClient() = default;
    ~RawDicomClient();
    RawDicomClient(const RawDicomClient&) = delete;
    RawDicomClient& operator=(const RawDicomClient&) = delete;

    bool Connect(int port);
    bool Send(const std::vector<uint8_t>& bytes);
    // Reads one whole PDU, waiting at most the time-out.
    RawPdu Read(std::chrono::milliseconds timeout = std::chrono::seconds(10));
    // Sends the request and decodes the answer.
    RawAssociateAnswer Associate(const RawAssociateRQ& rq,
                                 std::chrono::milliseconds timeout = std::chrono::seconds(10));
    // A-RELEASE-RQ; true when A-RELEASE-RP came back.
    bool Release(std::chrono::milliseconds timeout = std::chrono::seconds(10));
    // A-ABORT (source 0, reason 0).
    bool Abort();
    // Sends a command set (EncodeCommandPData).
    bool SendCommand(uint8_t contextId, const std::vector<RawCommandElement>& elements);
    // Sends a dataset's bytes (EncodeDatasetPData), in PDVs of at most maxPdvLength bytes.
    bool SendDataset(uint8_t contextId, const std::vector<uint8_t>& dataset, size_t maxPdvLength = 16372);
    // True when the peer closed the connection (a read gives end of file) within the time-out.
    bool WaitClosed(std::chrono::milliseconds timeout = std::chrono::seconds(10));
    void Close();

private:
    bool ReadExactly(uint8_t* out, size_t size, std::chrono::steady_clock::time_point end);
    int fd_ = -1;
};

} // namespace TestSupport
