/*
 * Builds and parses DICOM upper-layer PDUs by hand and exchanges them over a loopback TCP socket.
 * The encoders turn plain structs into exact byte vectors, using big-endian lengths in PDU and
 * item headers and little-endian encoding for the command set inside a PDV; the decoders read only
 * the fields tests compare and stop at the first length that overruns the buffer. RawDicomClient
 * owns one socket descriptor: Connect replaces any earlier one, Send writes every byte, Read
 * fetches a 6-byte header and then the body under one shared deadline, and Close or the destructor
 * releases the descriptor.
 */
#include "support/RawPdu.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace TestSupport {

namespace {

// Waits until the socket has something to read (or is closed) or `end` has passed; false on
// time-out or a poll error.
bool WaitReadable(int fd, std::chrono::steady_clock::time_point end)
{
    for (;;) {
        // Recomputed on every pass so retries after EINTR do not stretch the deadline.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return false;
        pollfd p{fd, POLLIN, 0};
        const int ready = poll(&p, 1, static_cast<int>(left.count()));
        if (ready < 0 && errno == EINTR)
            continue;
        // A hang-up or socket error also makes poll report ready, so the caller's recv then sees 0
        // or an error and ends.
        return ready > 0;
    }
}

// Big-endian, as in PDU and item headers.
void Put16(std::vector<uint8_t>& out, uint16_t v)
{
    out.push_back(static_cast<uint8_t>(v >> 8));
    out.push_back(static_cast<uint8_t>(v));
}

void Put32(std::vector<uint8_t>& out, uint32_t v)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<uint8_t>(v >> shift));
}

// An item is type, a zero reserved byte, a 2-byte length and the value; PutItem(out, 0x10, "1.2")
// appends 10 00 00 03 followed by the three characters.
void PutItem(std::vector<uint8_t>& out, uint8_t type, const std::string& value)
{
    out.push_back(type);
    out.push_back(0);
    Put16(out, static_cast<uint16_t>(value.size()));
    out.insert(out.end(), value.begin(), value.end());
}

// AE title fields are exactly 16 bytes: longer titles are cut, shorter ones are padded with
// spaces.
void PutAETitle(std::vector<uint8_t>& out, const std::string& title)
{
    std::string padded = title.substr(0, 16);
    padded.resize(16, ' ');
    out.insert(out.end(), padded.begin(), padded.end());
}

// The caller must make sure at + 1 is inside the buffer.
uint16_t Get16(const std::vector<uint8_t>& in, size_t at)
{
    return static_cast<uint16_t>((in[at] << 8) | in[at + 1]);
}

// Strips trailing spaces and NULs and leading spaces only.
std::string Trim(std::string text)
{
    while (!text.empty() && (text.back() == ' ' || text.back() == '\0'))
        text.pop_back();
    while (!text.empty() && text.front() == ' ')
        text.erase(text.begin());
    return text;
}

} // namespace

// The fixed part of the body is 2 + 2 + 16 + 16 + 32 = 68 bytes, which is the offset
// DecodeAssociateAnswer starts its item scan from.
std::vector<uint8_t> EncodeAssociateRQ(const RawAssociateRQ& rq)
{
    std::vector<uint8_t> body;
    Put16(body, 1); // protocol version
    Put16(body, 0);
    PutAETitle(body, rq.calledAETitle);
    PutAETitle(body, rq.callingAETitle);
    body.insert(body.end(), 32, 0);
    PutItem(body, 0x10, rq.applicationContext);
    // Each presentation context is built in its own buffer first, because its 0x20 item header
    // needs the finished length.
    for (const auto& pc : rq.contexts) {
        std::vector<uint8_t> item;
        item.push_back(pc.id);
        item.insert(item.end(), 3, 0);
        PutItem(item, 0x30, pc.abstractSyntax);
        for (const auto& ts : pc.transferSyntaxes)
            PutItem(item, 0x40, ts);
        body.push_back(0x20);
        body.push_back(0);
        Put16(body, static_cast<uint16_t>(item.size()));
        body.insert(body.end(), item.begin(), item.end());
    }
    // The user-information item always carries the 4-byte maximum length sub-item; the two
    // optional sub-items follow it.
    std::vector<uint8_t> user;
    user.push_back(0x51);
    user.push_back(0);
    Put16(user, 4);
    Put32(user, rq.maxLength);
    // An empty optional string still writes an item, with length 0.
    if (rq.implementationClassUID)
        PutItem(user, 0x52, *rq.implementationClassUID);
    if (rq.versionName)
        PutItem(user, 0x55, *rq.versionName);
    body.push_back(0x50);
    body.push_back(0);
    Put16(body, static_cast<uint16_t>(user.size()));
    body.insert(body.end(), user.begin(), user.end());

    // PDU header: type, reserved byte, then the 4-byte body length.
    std::vector<uint8_t> pdu = {0x01, 0x00};
    Put32(pdu, static_cast<uint32_t>(body.size()));
    pdu.insert(pdu.end(), body.begin(), body.end());
    return pdu;
}

RawAssociateAnswer DecodeAssociateAnswer(const RawPdu& pdu)
{
    RawAssociateAnswer answer;
    answer.type = pdu.type;
    const auto& b = pdu.body;
    // Body of a reject: a reserved byte, then result, source and reason.
    if (pdu.type == 0x03 && b.size() >= 4) {
        answer.result = b[1];
        answer.source = b[2];
        answer.reason = b[3];
    } else if (pdu.type == 0x07 && b.size() >= 4) {
        answer.source = b[2];
        answer.reason = b[3];
    } else if (pdu.type == 0x02 && b.size() >= 68) {
        // Bytes 4 to 19 hold the first AE title field of the accept.
        answer.respondingAETitle = Trim(std::string(b.begin() + 4, b.begin() + 20));
        size_t at = 68;
        while (at + 4 <= b.size()) {
            const uint8_t type = b[at];
            const uint16_t length = Get16(b, at + 2);
            const size_t start = at + 4, end = start + length;
            // An item that claims more bytes than remain ends the scan; everything decoded so far
            // is kept.
            if (end > b.size())
                break;
            // A presentation-context item of the accept: the context id is at byte 0 and the
            // result at byte 2.
            if (type == 0x21 && length >= 4) {
                answer.contexts.emplace_back(b[start], b[start + 2]);
            } else if (type == 0x50) {
                // Sub-items are scanned only within this item's own length.
                size_t sub = start;
                while (sub + 4 <= end) {
                    const uint8_t subType = b[sub];
                    const uint16_t subLength = Get16(b, sub + 2);
                    if (sub + 4 + subLength > end)
                        break;
                    const std::string value(b.begin() + sub + 4, b.begin() + sub + 4 + subLength);
                    if (subType == 0x52)
                        answer.implementationClassUID = Trim(value);
                    else if (subType == 0x55)
                        answer.versionName = Trim(value);
                    sub += 4 + subLength;
                }
            }
            // Items of any other type are skipped by their length.
            at = end;
        }
    }
    return answer;
}

namespace {

// Little-endian, as the Implicit VR command set inside a PDV requires.
void PutLE16(std::vector<uint8_t>& out, uint16_t v)
{
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}

void PutLE32(std::vector<uint8_t>& out, uint32_t v)
{
    for (int shift = 0; shift < 32; shift += 8)
        out.push_back(static_cast<uint8_t>(v >> shift));
}

// One element of a command set (group 0000), Implicit VR Little Endian.
void PutElement(std::vector<uint8_t>& out, uint16_t element, const std::vector<uint8_t>& value)
{
    PutLE16(out, 0x0000);
    PutLE16(out, element);
    PutLE32(out, static_cast<uint32_t>(value.size()));
    out.insert(out.end(), value.begin(), value.end());
}

// The caller must make sure at + 3 is inside the buffer.
uint32_t GetLE32(const std::vector<uint8_t>& in, size_t at)
{
    return uint32_t(in[at]) | (uint32_t(in[at + 1]) << 8) | (uint32_t(in[at + 2]) << 16) | (uint32_t(in[at + 3]) << 24);
}

} // namespace

RawCommandElement RawUS(uint16_t element, uint16_t value)
{
    RawCommandElement e;
    e.element = element;
    PutLE16(e.value, value);
    return e;
}

// An odd-length UID gets one NUL appended, so a 5-character UID becomes 6 bytes.
RawCommandElement RawUI(uint16_t element, const std::string& uid)
{
    RawCommandElement e;
    e.element = element;
    e.value.assign(uid.begin(), uid.end());
    if (e.value.size() % 2 != 0)
        e.value.push_back(0);
    return e;
}

std::vector<RawCommandElement> RawRequest(uint16_t commandField, const std::string& sopClassUID, uint16_t messageId,
                                          uint16_t dataSetType)
{
    std::vector<RawCommandElement> elements = {RawUI(0x0002, sopClassUID), RawUS(0x0100, commandField),
                                               RawUS(0x0110, messageId), RawUS(0x0800, dataSetType)};
    // Only these four command fields get a Priority element, with value 0.
    if (commandField == 0x0001 || commandField == 0x0010 || commandField == 0x0020 || commandField == 0x0021)
        elements.push_back(RawUS(0x0700, 0));
    return elements;
}

std::vector<uint8_t> EncodeCommandPData(uint8_t contextId, std::vector<RawCommandElement> elements)
{
    // Sorted by element number because the command set must be in ascending tag order; the
    // caller's order does not matter.
    std::sort(elements.begin(), elements.end(),
              [](const RawCommandElement& a, const RawCommandElement& b) { return a.element < b.element; });
    std::vector<uint8_t> body;
    for (const auto& e : elements)
        PutElement(body, e.element, e.value);
    std::vector<uint8_t> command;
    std::vector<uint8_t> length;
    PutLE32(length, static_cast<uint32_t>(body.size()));
    // The group length element, holding the byte count of everything after it, comes first.
    PutElement(command, 0x0000, length);
    command.insert(command.end(), body.begin(), body.end());

    std::vector<uint8_t> pdu = {0x04, 0x00};
    // The PDU body is one PDV: a 4-byte length, the context id, the control byte and the command.
    // Four elements with an 18-byte UID give 26 + 30 = 56 bytes plus 12 for group length, so a
    // 68-byte command, a PDV length of 70 and a PDU length of 74.
    Put32(pdu, static_cast<uint32_t>(command.size() + 6));
    Put32(pdu, static_cast<uint32_t>(command.size() + 2)); // PDV item length
    pdu.push_back(contextId);
    pdu.push_back(0x03); // command, last fragment
    pdu.insert(pdu.end(), command.begin(), command.end());
    return pdu;
}

std::vector<std::vector<uint8_t>> EncodeDatasetPData(uint8_t contextId, const std::vector<uint8_t>& dataset,
                                                     size_t maxPdvLength)
{
    std::vector<std::vector<uint8_t>> pdus;
    size_t at = 0;
    // A do-while, so an empty dataset still sends one zero-length PDV marked last.
    do {
        // With the default 16372, 40000 bytes become PDVs of 16372, 16372 and 7256 bytes, and only
        // the third is marked last.
        const size_t length = std::min(maxPdvLength, dataset.size() - at);
        std::vector<uint8_t> pdu = {0x04, 0x00};
        Put32(pdu, static_cast<uint32_t>(length + 6));
        Put32(pdu, static_cast<uint32_t>(length + 2)); // PDV item length
        pdu.push_back(contextId);
        pdu.push_back(at + length >= dataset.size() ? 0x02 : 0x00); // dataset, last fragment or not
        pdu.insert(pdu.end(), dataset.begin() + static_cast<std::ptrdiff_t>(at),
                   dataset.begin() + static_cast<std::ptrdiff_t>(at + length));
        pdus.push_back(std::move(pdu));
        at += length;
    } while (at < dataset.size());
    return pdus;
}

std::optional<RawCommand> DecodeCommandPData(const RawPdu& pdu)
{
    const auto& b = pdu.body;
    // Requires a P-DATA-TF, room for the PDV header and the command bit of the control byte.
    if (pdu.type != 0x04 || b.size() < 6 || (b[5] & 0x01) == 0)
        return std::nullopt;
    const uint32_t pdvLength = (uint32_t(b[0]) << 24) | (uint32_t(b[1]) << 16) | (uint32_t(b[2]) << 8) | b[3];
    // Only the first PDV is read, clamped to the bytes that actually arrived.
    const size_t end = std::min<size_t>(b.size(), 4 + pdvLength);
    RawCommand command;
    for (size_t at = 6; at + 8 <= end;) {
        const uint16_t group = static_cast<uint16_t>(b[at] | (b[at + 1] << 8));
        const uint16_t element = static_cast<uint16_t>(b[at + 2] | (b[at + 3] << 8));
        const uint32_t length = GetLE32(b, at + 4);
        at += 8;
        // Stops at the first element outside group 0000 or one whose length runs past the PDV.
        if (group != 0 || at + length > end)
            break;
        // Only 2-byte values are taken; status stays empty when no Status element is present.
        if (length == 2 && element == 0x0100)
            command.commandField = static_cast<uint16_t>(b[at] | (b[at + 1] << 8));
        if (length == 2 && element == 0x0900)
            command.status = static_cast<uint16_t>(b[at] | (b[at + 1] << 8));
        at += length;
    }
    return command;
}

bool RawDicomClient::SendCommand(uint8_t contextId, const std::vector<RawCommandElement>& elements)
{
    return Send(EncodeCommandPData(contextId, elements));
}

bool RawDicomClient::SendDataset(uint8_t contextId, const std::vector<uint8_t>& dataset, size_t maxPdvLength)
{
    // Stops at the first failed PDU; the ones before it have already been sent.
    for (const auto& pdu : EncodeDatasetPData(contextId, dataset, maxPdvLength))
        if (!Send(pdu))
            return false;
    return true;
}

RawDicomClient::~RawDicomClient()
{
    Close();
}

bool RawDicomClient::Connect(int port)
{
    // Any earlier connection is dropped, so one client can reconnect.
    Close();
    fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd_ < 0)
        return false;
    const int one = 1;
    // Turns off Nagle's algorithm so small PDUs leave at once instead of waiting to be batched.
    setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(static_cast<uint16_t>(port));
    if (connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        Close();
        return false;
    }
    return true;
}

bool RawDicomClient::Send(const std::vector<uint8_t>& bytes)
{
    size_t sent = 0;
    while (sent < bytes.size()) {
        // MSG_NOSIGNAL makes a closed peer give an error here instead of SIGPIPE.
        const ssize_t n = send(fd_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        // send may write only part of the buffer; the loop continues from where it stopped.
        sent += static_cast<size_t>(n);
    }
    return true;
}

bool RawDicomClient::ReadExactly(uint8_t* out, size_t size, std::chrono::steady_clock::time_point end)
{
    size_t got = 0;
    while (got < size) {
        if (!WaitReadable(fd_, end))
            return false;
        const ssize_t n = recv(fd_, out + got, size - got, 0);
        // A peer that closes mid-read (recv gives 0) counts as failure.
        if (n <= 0)
            return false;
        got += static_cast<size_t>(n);
    }
    return true;
}

RawPdu RawDicomClient::Read(std::chrono::milliseconds timeout)
{
    RawPdu pdu;
    if (fd_ < 0)
        return pdu;
    // One deadline covers both header and body, so a whole PDU never takes longer than the
    // timeout.
    const auto end = std::chrono::steady_clock::now() + timeout;
    uint8_t header[6];
    if (!ReadExactly(header, sizeof header, end))
        return pdu;
    const uint32_t length =
        (uint32_t(header[2]) << 24) | (uint32_t(header[3]) << 16) | (uint32_t(header[4]) << 8) | uint32_t(header[5]);
    // Lengths over 16 MiB are refused after the header has been consumed, and type stays 0.
    if (length > (1u << 24))
        return pdu;
    std::vector<uint8_t> body(length);
    if (!ReadExactly(body.data(), body.size(), end))
        return pdu;
    pdu.type = header[0];
    pdu.body = std::move(body);
    return pdu;
}

RawAssociateAnswer RawDicomClient::Associate(const RawAssociateRQ& rq, std::chrono::milliseconds timeout)
{
    // A failed send gives a default answer of type 0.
    if (!Send(EncodeAssociateRQ(rq)))
        return {};
    return DecodeAssociateAnswer(Read(timeout));
}

bool RawDicomClient::Release(std::chrono::milliseconds timeout)
{
    // A-RELEASE-RQ: type 0x05, a body length of 4 and four reserved bytes.
    if (!Send({0x05, 0x00, 0x00, 0x00, 0x00, 0x04, 0x00, 0x00, 0x00, 0x00}))
        return false;
    // True only when the very next PDU is an A-RELEASE-RP; any other PDU, or none in time, gives
    // false.
    return Read(timeout).type == 0x06;
}

bool RawDicomClient::Abort()
{
    return Send({0x07, 0x00, 0x00, 0x00, 0x00, 0x04, 0x00, 0x00, 0x00, 0x00});
}

bool RawDicomClient::WaitClosed(std::chrono::milliseconds timeout)
{
    const auto end = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        // False when the deadline passes while the connection is still open.
        if (!WaitReadable(fd_, end))
            return false;
        uint8_t buffer[256];
        // Any data still arriving is read and thrown away until recv reports end of file or an
        // error.
        const ssize_t n = recv(fd_, buffer, sizeof buffer, 0);
        if (n <= 0)
            return true;
    }
}

void RawDicomClient::Close()
{
    // Can be called more than once; fd_ is reset to -1 so later calls do nothing.
    if (fd_ >= 0)
        close(fd_);
    fd_ = -1;
}

} // namespace TestSupport
