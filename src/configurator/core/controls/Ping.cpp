/*
 * Pings a host once through the platform's ICMP echo call and turns the outcome into the text of
 * the result box. Ping resolves the target and the optional source, builds the request, sends it
 * and copies the echo into the reply. It keeps the last error and the method used for the caller
 * to read afterwards.
 */
#include "configurator/core/controls/Ping.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <sys/socket.h>

#include <cstring>
#include <memory>

namespace Telvane {

namespace {

struct AddrInfoDeleter {
    void operator()(addrinfo* info) const { freeaddrinfo(info); }
};
using AddrInfo = std::unique_ptr<addrinfo, AddrInfoDeleter>;

// The first IPv4 address of name; false with the resolver's text in error.
bool ResolveIpv4(const std::string& name, bool passive, in_addr& address, std::string& error)
{
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_flags = passive ? AI_PASSIVE : 0;
    addrinfo* found = nullptr;
    const int code = getaddrinfo(name.c_str(), "0", &hints, &found);
    // Ownership is taken before the check, so the list is freed on the error path too. A null
    // pointer is never passed to the deleter.
    AddrInfo owner(found);
    if (code != 0 || found == nullptr) {
        error = "cannot resolve '" + name + "': " + (code == EAI_SYSTEM ? std::strerror(errno) : gai_strerror(code));
        return false;
    }
    // The AF_INET hint makes each returned address a sockaddr_in, and service "0" leaves its port
    // at 0.
    address = reinterpret_cast<const sockaddr_in*>(found->ai_addr)->sin_addr;
    return true;
}

} // namespace

void CPing::FillPayload(unsigned char* buffer, std::size_t length)
{
    std::memset(buffer, 0x45, length);
}

bool CPing::Ping(const std::string& host, PingReply& reply, int timeToLive, std::uint32_t timeoutMs,
                 std::uint16_t payloadSize, int typeOfService, bool dontFragment, bool /*reverse*/, const char* source)
{
    lastError_.clear();
    // Set before resolving, so a failure that never reaches the send still reports the method that
    // was to be used.
    usedMethod_ = method_;
    Platform::IcmpEchoRequest request;
    if (!ResolveIpv4(host, false, request.target, lastError_))
        return false;
    if (source != nullptr && *source != '\0') {
        in_addr local{};
        if (!ResolveIpv4(source, true, local, lastError_))
            return false;
        request.source = local;
    }
    request.ttl = timeToLive;
    request.tos = typeOfService;
    request.dontFragment = dontFragment;
    // Clamped to the largest int, since the request holds an int.
    request.timeoutMs = timeoutMs > 0x7fffffffu ? 0x7fffffff : static_cast<int>(timeoutMs);
    request.payload.resize(payloadSize);
    // Virtual, so a subclass can choose the payload's bytes.
    FillPayload(request.payload.data(), request.payload.size());
    request.method = method_;

    const Platform::IcmpEchoReply echo = Platform::SendIcmpEcho(request);
    usedMethod_ = echo.method;
    if (!echo.received) {
        lastError_ = echo.errorText;
        return false;
    }
    // reply is only written on success; on failure it keeps what the caller put in.
    reply.address = sockaddr_in{};
    reply.address.sin_family = AF_INET;
    reply.address.sin_addr = echo.from;
    reply.responseTime = echo.roundTripMs;
    reply.status = 0;
    reply.buffer = echo.data;
    return true;
}

PingHostResult RunPingHost(const std::string& host, CPing& ping)
{
    PingReply reply;
    PingHostResult result;
    result.success =
        ping.Ping(host, reply, kPingTimeToLive, kPingTimeoutMs, kPingPayloadSize, 0, false, false, nullptr);
    if (result.success)
        result.message = "SUCCESS!\n\n'" + host + "' successfully pinged.\nResponse time was " +
                         std::to_string(reply.responseTime) + " msec.";
    else
        result.message = "FAILED!\n\nPing to '" + host + "' failed.";
    return result;
}

bool IsValidIpAddress(const std::string& text)
{
    // Sized for an IPv6 address, the larger of the two, so one buffer serves both parses.
    unsigned char address[sizeof(in6_addr)];
    return inet_pton(AF_INET, text.c_str(), address) == 1 || inet_pton(AF_INET6, text.c_str(), address) == 1;
}

} // namespace Telvane
