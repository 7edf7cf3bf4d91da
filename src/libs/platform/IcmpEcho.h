#pragma once
// One ICMP echo request to an IPv4 address and the wait for its reply. Three ways to send it,
// tried in this order when the caller does not choose one:
//   1. an ICMP datagram socket (no privilege needed where net.ipv4.ping_group_range covers the
//      user's group; the kernel chooses the identifier);
//   2. a raw ICMP socket (root or CAP_NET_RAW);
//   3. the ping program (iputils), started with an argument vector and no shell.
// Only an echo reply from the target to this very request counts: our own request (which a raw
// socket sees on the loopback interface), ICMP errors and replies to other requests do not.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <netinet/in.h>

namespace Platform {

enum class IcmpMethod { Automatic, Datagram, Raw, Program };

// "automatic", "datagram", "raw", "program".
const char* IcmpMethodName(IcmpMethod method);

struct IcmpEchoRequest {
    in_addr target{};              // IPv4 destination
    std::optional<in_addr> source; // send from this local address (bound)
    int ttl = 64;                  // IP time to live
    int tos = 0;                   // IP type of service
    bool dontFragment = false;     // DF set (path MTU discovery "do"), else clear
    std::vector<unsigned char> payload;
    int timeoutMs = 5000; // wait for the reply at most this long
    IcmpMethod method = IcmpMethod::Automatic;
};

struct IcmpEchoReply {
    bool received = false;                     // an echo reply from the target arrived in time
    in_addr from{};                            // the address that answered
    std::uint32_t roundTripMs = 0;             // milliseconds, measured locally
    std::vector<unsigned char> data;           // the reply's ICMP message (header and data); empty for ping
    IcmpMethod method = IcmpMethod::Automatic; // the way that was used last
    int error = 0;                             // errno of the failure (ETIMEDOUT when nothing came)
    std::string errorText;                     // what failed, for a log line
};

IcmpEchoReply SendIcmpEcho(const IcmpEchoRequest& request);

// Whether `packet` (as a socket of the kind received it: a raw socket's packets begin with the
// IP header, a datagram socket's with the ICMP header) is the echo reply from `target` to the
// request with this identifier and sequence number. A datagram socket's identifier is the
// kernel's, so it is not compared (checkIdentifier false).
bool IsEchoReplyTo(const unsigned char* packet, std::size_t length, bool withIpHeader, in_addr from, in_addr target,
                   std::uint16_t identifier, bool checkIdentifier, std::uint16_t sequence);

// The standard Internet checksum of the bytes (ICMP header with a zero checksum field, and data).
std::uint16_t InternetChecksum(const unsigned char* data, std::size_t length);

} // namespace Platform
