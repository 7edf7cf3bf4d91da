#pragma once
// The ping test of a modality's host: one ICMP echo request to its IPv4 address (the platform's
// ICMP facility chooses a datagram socket, a raw socket or the ping program), and the check
// whether a text is a numeric IP address.

#include <cstdint>
#include <string>
#include <vector>

#include <netinet/in.h>

#include "platform/IcmpEcho.h"

namespace Telvane {

// The answer to a ping. All fields start at zero.
struct PingReply {
    sockaddr_in address{};             // AF_INET, port 0: the address that answered
    std::uint32_t responseTime = 0;    // milliseconds
    std::uint32_t status = 0;          // 0: an echo reply arrived
    std::vector<unsigned char> buffer; // the reply's ICMP message as received (empty when the ping
                                       // program answered)
};

class CPing {
public:
    virtual ~CPing() = default;

    // Fills the request's payload; here every byte is 0x45.
    virtual void FillPayload(unsigned char* buffer, std::size_t length);

    // Resolves host (IPv4 only; the first address), sends one echo request with the time to live,
    // time-out, payload size, type of service and don't-fragment flag, from the source address
    // when one is given (a name or a number; null or empty: any), and waits for the reply.
    // True exactly when an echo reply from the host arrived; reply then holds its address, time
    // and status. On false LastError() says why. The reverse flag (record route backwards) is
    // not supported and ignored.
    bool Ping(const std::string& host, PingReply& reply, int timeToLive, std::uint32_t timeoutMs,
              std::uint16_t payloadSize, int typeOfService, bool dontFragment, bool reverse, const char* source);

    // Why the last Ping failed: a resolver, socket or time-out text; empty after success.
    const std::string& LastError() const { return lastError_; }
    // The way the last request went out (or was to go out).
    Platform::IcmpMethod UsedMethod() const { return usedMethod_; }
    // Forces one way of sending (tests); Automatic tries them in order.
    void SetMethod(Platform::IcmpMethod method) { method_ = method; }

private:
    std::string lastError_;
    Platform::IcmpMethod method_ = Platform::IcmpMethod::Automatic;
    Platform::IcmpMethod usedMethod_ = Platform::IcmpMethod::Automatic;
};

// The values PingHost pings with.
constexpr int kPingTimeToLive = 10;
constexpr std::uint32_t kPingTimeoutMs = 5000;
constexpr std::uint16_t kPingPayloadSize = 32;

struct PingHostResult {
    bool success = false;
    std::string message; // the text of the result box
};

// Pings host with the values above and gives the text of the result box:
// "SUCCESS!\n\n'<host>' successfully pinged.\nResponse time was <ms> msec." or
// "FAILED!\n\nPing to '<host>' failed.".
PingHostResult RunPingHost(const std::string& host, CPing& ping);

// True when text is a numeric IPv4 address (dotted quad), or else a numeric IPv6 address.
bool IsValidIpAddress(const std::string& text);

} // namespace Telvane
