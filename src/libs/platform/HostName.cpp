/*
 * Decides whether a host text names this machine, checking in turn the local host name, the
 * localhost names, and then each resolved address against loopback, unspecified and interface
 * addresses. GetHostName feeds the first check, and IsLocalOnly, SameAddress and
 * IsInterfaceAddress serve the last. Every check is case-insensitive for names and stops at the
 * first match.
 */
#include "platform/HostName.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <netdb.h>
#include <netinet/in.h>
#include <strings.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>

namespace Platform {

bool GetHostName(std::string& name)
{
    char buffer[128] = {};
    if (gethostname(buffer, sizeof buffer) != 0) {
        name.clear();
        return false;
    }
    // gethostname may leave the buffer without a terminator when it cuts a long name, so the last
    // byte is forced to zero.
    buffer[sizeof buffer - 1] = '\0';
    name = buffer;
    return true;
}

namespace {

// Loopback (127.0.0.0/8, ::1, and IPv4-mapped loopback) or unspecified (0.0.0.0, ::): a
// connection to such an address stays on this machine.
bool IsLocalOnly(const sockaddr* address)
{
    if (address->sa_family == AF_INET) {
        const uint32_t ip = ntohl(reinterpret_cast<const sockaddr_in*>(address)->sin_addr.s_addr);
        return (ip >> 24) == 127 || ip == 0;
    }
    if (address->sa_family == AF_INET6) {
        const in6_addr& ip = reinterpret_cast<const sockaddr_in6*>(address)->sin6_addr;
        if (IN6_IS_ADDR_LOOPBACK(&ip) || IN6_IS_ADDR_UNSPECIFIED(&ip))
            return true;
        static const uint8_t kZero[4] = {};
        return IN6_IS_ADDR_V4MAPPED(&ip) &&
               (ip.s6_addr[12] == 127 || std::memcmp(&ip.s6_addr[12], kZero, sizeof kZero) == 0);
    }
    return false;
}

bool SameAddress(const sockaddr* a, const sockaddr* b)
{
    if (a->sa_family != b->sa_family)
        return false;
    // Only the addresses are compared, never the ports.
    if (a->sa_family == AF_INET)
        return reinterpret_cast<const sockaddr_in*>(a)->sin_addr.s_addr ==
               reinterpret_cast<const sockaddr_in*>(b)->sin_addr.s_addr;
    if (a->sa_family == AF_INET6)
        return std::memcmp(&reinterpret_cast<const sockaddr_in6*>(a)->sin6_addr,
                           &reinterpret_cast<const sockaddr_in6*>(b)->sin6_addr, sizeof(in6_addr)) == 0;
    return false;
}

bool IsInterfaceAddress(const sockaddr* address)
{
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0)
        return false;
    bool found = false;
    // Interfaces listed without an address are skipped, and the loop ends at the first match.
    for (const ifaddrs* entry = list; entry != nullptr && !found; entry = entry->ifa_next)
        found = entry->ifa_addr != nullptr && SameAddress(entry->ifa_addr, address);
    freeifaddrs(list);
    return found;
}

} // namespace

bool IsOwnHost(const std::string& host)
{
    if (host.empty())
        return false;
    std::string own;
    if (GetHostName(own) && !own.empty() && strcasecmp(own.c_str(), host.c_str()) == 0)
        return true;
    // "localhost" and the names under it are the loopback host by definition, also where no hosts
    // file says so (a minimal system).
    constexpr const char* kLocalhost = "localhost";
    constexpr size_t kLocalhostLength = 9;
    // For "db.localhost" (12 characters) the size exceeds 10, the character at index 12-9-1 = 2 is
    // '.', and the last nine characters equal "localhost" ignoring case. "xlocalhost" fails the
    // dot test.
    if (strcasecmp(host.c_str(), kLocalhost) == 0 ||
        (host.size() > kLocalhostLength + 1 && host[host.size() - kLocalhostLength - 1] == '.' &&
         strcasecmp(host.c_str() + host.size() - kLocalhostLength, kLocalhost) == 0))
        return true;
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* result = nullptr;
    if (getaddrinfo(host.c_str(), nullptr, &hints, &result) != 0 || result == nullptr)
        return false;
    bool isOwn = false;
    // One resolved address that stays local or belongs to an interface is enough.
    for (const addrinfo* entry = result; entry != nullptr && !isOwn; entry = entry->ai_next)
        isOwn = entry->ai_addr != nullptr && (IsLocalOnly(entry->ai_addr) || IsInterfaceAddress(entry->ai_addr));
    freeaddrinfo(result);
    return isOwn;
}

} // namespace Platform
