/*
 * Sends one ICMP echo request and waits for the matching reply. SendIcmpEcho picks the way: first
 * a datagram socket, then a raw socket, then the ping program. It moves to the next way only in
 * automatic mode, and only when creating the socket was refused for lack of permission or support.
 * EchoOnSocket builds the packet, sets TTL, TOS, DF and the source, sends, and polls until the
 * deadline, filtering what arrives with IsEchoReplyTo. EchoByProgram runs ping and reads the time
 * from its reply line. Every failure is written into the reply through Fail.
 */
#include "platform/IcmpEcho.h"

#include <arpa/inet.h>
#include <netinet/ip.h>
#include <netinet/ip_icmp.h>
#include <poll.h>
#include <sys/random.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "platform/ProgramRun.h"

namespace Platform {

namespace {

using Clock = std::chrono::steady_clock;

// The echo header is type and code (one byte each), then checksum, identifier and sequence (two
// bytes each).
constexpr std::size_t kIcmpHeader = 8;
// This is at least the largest IP datagram, so a reply is never cut short by the receive buffer.
constexpr std::size_t kReceiveBuffer = 65536;

// Closes the descriptor when the scope ends, so every return path of the send and wait releases
// the socket.
class Socket {
public:
    explicit Socket(int fd) : fd_(fd) {}
    ~Socket()
    {
        if (fd_ >= 0)
            close(fd_);
    }
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;
    int Get() const { return fd_; }

private:
    int fd_;
};

// Marks the reply as not received and builds a log text of the form "<what>: <system error text>".
void Fail(IcmpEchoReply& reply, int error, const std::string& what)
{
    reply.received = false;
    reply.error = error;
    reply.errorText = what + ": " + std::strerror(error);
}

std::string AddressText(in_addr address)
{
    char text[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &address, text, sizeof text);
    return text;
}

// Gives a random 16-bit value. When getrandom cannot deliver two bytes without blocking, it mixes
// the process id with the clock instead.
std::uint16_t RandomWord()
{
    std::uint16_t value = 0;
    if (getrandom(&value, sizeof value, GRND_NONBLOCK) != sizeof value)
        value = static_cast<std::uint16_t>(getpid() ^ Clock::now().time_since_epoch().count());
    return value;
}

bool SetOptions(int fd, const IcmpEchoRequest& request, IcmpEchoReply& reply)
{
    const int ttl = request.ttl;
    const int tos = request.tos;
    // IP_PMTUDISC_DO sets DF on the outgoing packets, and IP_PMTUDISC_DONT leaves it clear.
    const int pmtu = request.dontFragment ? IP_PMTUDISC_DO : IP_PMTUDISC_DONT;
    if (setsockopt(fd, IPPROTO_IP, IP_TTL, &ttl, sizeof ttl) != 0) {
        Fail(reply, errno, "time to live " + std::to_string(ttl));
        return false;
    }
    if (setsockopt(fd, IPPROTO_IP, IP_TOS, &tos, sizeof tos) != 0) {
        Fail(reply, errno, "type of service " + std::to_string(tos));
        return false;
    }
    if (setsockopt(fd, IPPROTO_IP, IP_MTU_DISCOVER, &pmtu, sizeof pmtu) != 0) {
        Fail(reply, errno, "don't-fragment flag");
        return false;
    }
    // Binding fixes the source address of the request. A bind error reports the address it tried.
    if (request.source) {
        sockaddr_in local{};
        local.sin_family = AF_INET;
        local.sin_addr = *request.source;
        if (bind(fd, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0) {
            Fail(reply, errno, "source address " + AddressText(*request.source));
            return false;
        }
    }
    return true;
}

// Sends one request on the socket and waits for its reply.
void EchoOnSocket(int fd, bool raw, const IcmpEchoRequest& request, IcmpEchoReply& reply)
{
    if (!SetOptions(fd, request, reply))
        return;

    const std::uint16_t identifier = RandomWord();
    const std::uint16_t sequence = RandomWord();
    // The vector starts zero-filled, so bytes 2 and 3 (the checksum) are zero while the checksum
    // is computed over them.
    std::vector<unsigned char> packet(kIcmpHeader + request.payload.size());
    packet[0] = ICMP_ECHO;
    packet[1] = 0;
    packet[4] = static_cast<unsigned char>(identifier >> 8);
    packet[5] = static_cast<unsigned char>(identifier);
    packet[6] = static_cast<unsigned char>(sequence >> 8);
    packet[7] = static_cast<unsigned char>(sequence);
    std::copy(request.payload.begin(), request.payload.end(), packet.begin() + kIcmpHeader);
    // The kernel fills in the checksum of a datagram socket's request (and its identifier).
    const std::uint16_t checksum = InternetChecksum(packet.data(), packet.size());
    packet[2] = static_cast<unsigned char>(checksum >> 8);
    packet[3] = static_cast<unsigned char>(checksum);

    sockaddr_in target{};
    target.sin_family = AF_INET;
    target.sin_addr = request.target;
    // Timing starts before sendto, so the round trip includes the send itself.
    const auto start = Clock::now();
    if (sendto(fd, packet.data(), packet.size(), 0, reinterpret_cast<const sockaddr*>(&target), sizeof target) < 0) {
        Fail(reply, errno, "send to " + AddressText(request.target));
        return;
    }

    // A time-out of zero or less puts the deadline at the start, so the first pass of the loop
    // reports ETIMEDOUT without waiting.
    const auto deadline = start + std::chrono::milliseconds(request.timeoutMs > 0 ? request.timeoutMs : 0);
    std::vector<unsigned char> buffer(kReceiveBuffer);
    for (;;) {
        // The remaining time is rounded up, so with 0.4 ms left poll still waits 1 ms instead of
        // giving up early.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) {
            Fail(reply, ETIMEDOUT, "no echo reply from " + AddressText(request.target));
            return;
        }
        pollfd waiting{fd, POLLIN, 0};
        const int ready = poll(&waiting, 1, static_cast<int>(left));
        if (ready < 0) {
            if (errno == EINTR)
                continue;
            Fail(reply, errno, "wait for the reply");
            return;
        }
        // A poll time-out loops back so that the deadline check above decides, and reports
        // ETIMEDOUT.
        if (ready == 0)
            continue;
        sockaddr_in from{};
        socklen_t fromLength = sizeof from;
        // MSG_DONTWAIT keeps a readiness with nothing left to read from blocking past the
        // deadline. EAGAIN then simply loops.
        const ssize_t length =
            recvfrom(fd, buffer.data(), buffer.size(), MSG_DONTWAIT, reinterpret_cast<sockaddr*>(&from), &fromLength);
        if (length < 0) {
            if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)
                continue;
            // A reported ICMP error (unreachable, ...) ends the wait: it is no reply.
            Fail(reply, errno, "receive from " + AddressText(request.target));
            return;
        }
        // raw is passed twice: a raw socket's packets carry the IP header, and only a raw socket's
        // identifier is ours to compare. Anything else, such as our own request seen on loopback
        // or a reply to another request, is skipped and the wait goes on.
        if (!IsEchoReplyTo(buffer.data(), static_cast<std::size_t>(length), raw, from.sin_addr, request.target,
                           identifier, raw, sequence))
            continue;
        const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
        std::size_t offset = 0;
        if (raw)
            offset = static_cast<std::size_t>(buffer[0] & 0x0f) * 4;
        reply.received = true;
        reply.from = from.sin_addr;
        reply.roundTripMs = static_cast<std::uint32_t>(elapsed);
        reply.data.assign(buffer.begin() + static_cast<std::ptrdiff_t>(offset), buffer.begin() + length);
        reply.error = 0;
        reply.errorText.clear();
        return;
    }
}

// These errors mean the way is not permitted or not supported here, and only they let automatic
// mode go on to the next way. Any other error ends the attempt.
bool Refused(int error)
{
    return error == EACCES || error == EPERM || error == EPROTONOSUPPORT || error == EAFNOSUPPORT ||
           error == ESOCKTNOSUPPORT;
}

// Gives at most the first 16 payload bytes as hex, so {0xab, 0x01} gives "ab01". An empty payload
// gives no text, and then no -p option is passed.
std::string HexPattern(const std::vector<unsigned char>& payload)
{
    static const char digits[] = "0123456789abcdef";
    std::string text;
    for (std::size_t i = 0; i < payload.size() && i < 16; ++i) {
        text += digits[payload[i] >> 4];
        text += digits[payload[i] & 0x0f];
    }
    return text;
}

// iputils ping: -n numeric output, one request, the time-out in whole seconds (at least one).
// Success is exit 0 and the reply line "... bytes from <target>: icmp_seq=1 ttl=64 time=0.045 ms".
void EchoByProgram(const IcmpEchoRequest& request, IcmpEchoReply& reply)
{
    const std::string target = AddressText(request.target);
    // The time-out becomes whole seconds, rounded up and at least one: 1500 ms gives
    // (1500+999)/1000 = 2, and 300 ms gives 1.
    const int seconds = request.timeoutMs <= 1000 ? 1 : (request.timeoutMs + 999) / 1000;
    std::vector<std::string> argv = {"ping", "-n",
                                     "-c",   "1",
                                     "-W",   std::to_string(seconds),
                                     "-t",   std::to_string(request.ttl),
                                     "-s",   std::to_string(request.payload.size()),
                                     "-Q",   std::to_string(request.tos),
                                     "-M",   request.dontFragment ? "do" : "dont"};
    const std::string pattern = HexPattern(request.payload);
    if (!pattern.empty()) {
        argv.push_back("-p");
        argv.push_back(pattern);
    }
    if (request.source) {
        argv.push_back("-I");
        argv.push_back(AddressText(*request.source));
    }
    // "--" ends option parsing, so the target text is never read as an option.
    argv.push_back("--");
    argv.push_back(target);

    const ProgramResult result = RunProgram(argv);
    // The time is searched for only within the reply line from the target. A " time=" found after
    // the end of that line does not count.
    const std::size_t line = result.output.find(" bytes from " + target + ": ");
    const std::size_t time = line == std::string::npos ? line : result.output.find(" time=", line);
    const std::size_t end = line == std::string::npos ? line : result.output.find('\n', line);
    if (result.exitCode != 0 || time == std::string::npos || (end != std::string::npos && time > end)) {
        reply.received = false;
        // Exit code 1 is reported as ETIMEDOUT, and any other failure as EIO.
        reply.error = result.exitCode == 1 ? ETIMEDOUT : EIO;
        // The last line that says something: the error, or the statistics ("... 0 received ...").
        std::string detail = result.errors.empty() ? result.output : result.errors;
        while (!detail.empty() && (detail.back() == '\n' || detail.back() == '\r'))
            detail.pop_back();
        // With a single line, rfind gives npos, and npos + 1 wraps to 0, so the whole text stays.
        detail.erase(0, detail.rfind('\n') + 1);
        reply.errorText = "ping " + target + " (exit " + std::to_string(result.exitCode) + "): " + detail;
        return;
    }
    // Adding 6 skips " time=", so strtod reads "0.045 ms" as 0.045, which the floor below turns
    // into 0 ms.
    const double milliseconds = std::strtod(result.output.c_str() + time + 6, nullptr);
    reply.received = true;
    reply.from = request.target;
    reply.roundTripMs = milliseconds > 0 ? static_cast<std::uint32_t>(std::floor(milliseconds)) : 0;
    reply.data.clear();
    reply.error = 0;
    reply.errorText.clear();
}

} // namespace

const char* IcmpMethodName(IcmpMethod method)
{
    switch (method) {
    case IcmpMethod::Automatic: return "automatic";
    case IcmpMethod::Datagram: return "datagram";
    case IcmpMethod::Raw: return "raw";
    case IcmpMethod::Program: return "program";
    }
    // Reached only for a value outside the listed enumerators.
    return "automatic";
}

// Sums big-endian 16-bit words in 32 bits, folds the carries back in and complements the result.
// For example, the words 0x0800 and 0x0001 sum to 0x0801, which gives 0xf7fe. An odd last byte
// counts as the high byte of a word padded with zero.
std::uint16_t InternetChecksum(const unsigned char* data, std::size_t length)
{
    std::uint32_t sum = 0;
    for (std::size_t i = 0; i + 1 < length; i += 2)
        sum += static_cast<std::uint32_t>(data[i] << 8 | data[i + 1]);
    if (length % 2 != 0)
        sum += static_cast<std::uint32_t>(data[length - 1] << 8);
    while (sum >> 16)
        sum = (sum & 0xffff) + (sum >> 16);
    return static_cast<std::uint16_t>(~sum);
}

bool IsEchoReplyTo(const unsigned char* packet, std::size_t length, bool withIpHeader, in_addr from, in_addr target,
                   std::uint16_t identifier, bool checkIdentifier, std::uint16_t sequence)
{
    // A packet from any address other than the target is rejected first, whatever it holds.
    if (from.s_addr != target.s_addr)
        return false;
    if (withIpHeader) {
        // A raw packet must hold at least a 20-byte header with version 4 in the high nibble of
        // byte 0.
        if (length < 20 || (packet[0] >> 4) != 4)
            return false;
        const std::size_t header = static_cast<std::size_t>(packet[0] & 0x0f) * 4;
        // The stated header length must be at least the minimum of 20 bytes and must fit in the
        // packet.
        if (header < 20 || length < header)
            return false;
        packet += header;
        length -= header;
    }
    // Only type echo-reply with code 0 passes, so ICMP errors and our own echo request stop here.
    if (length < kIcmpHeader || packet[0] != ICMP_ECHOREPLY || packet[1] != 0)
        return false;
    const auto word = [&](std::size_t at) { return static_cast<std::uint16_t>(packet[at] << 8 | packet[at + 1]); };
    if (checkIdentifier && word(4) != identifier)
        return false;
    // The sequence number is compared for both kinds of socket.
    return word(6) == sequence;
}

IcmpEchoReply SendIcmpEcho(const IcmpEchoRequest& request)
{
    IcmpEchoReply reply;
    const bool automatic = request.method == IcmpMethod::Automatic;

    // Each attempt records its way in reply.method first, so a failure names the way last tried.
    if (automatic || request.method == IcmpMethod::Datagram) {
        reply.method = IcmpMethod::Datagram;
        const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_ICMP);
        if (fd >= 0) {
            Socket socket(fd);
            EchoOnSocket(fd, false, request, reply);
            return reply;
        }
        Fail(reply, errno, "ICMP datagram socket");
        // Control falls through to the next way only in automatic mode and only after a refusal. A
        // failure of a way the caller chose is returned as it is.
        if (!automatic || !Refused(reply.error))
            return reply;
    }
    if (automatic || request.method == IcmpMethod::Raw) {
        reply.method = IcmpMethod::Raw;
        const int fd = socket(AF_INET, SOCK_RAW | SOCK_CLOEXEC, IPPROTO_ICMP);
        if (fd >= 0) {
            Socket socket(fd);
            EchoOnSocket(fd, true, request, reply);
            return reply;
        }
        Fail(reply, errno, "raw ICMP socket");
        if (!automatic || !Refused(reply.error))
            return reply;
    }
    // Reached in program mode, or in automatic mode after both sockets were refused.
    reply.method = IcmpMethod::Program;
    EchoByProgram(request, reply);
    return reply;
}

} // namespace Platform
