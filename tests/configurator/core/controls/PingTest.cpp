// The parts of the ping test that need no network: numeric addresses, which received packets
// count as the reply, and the texts of the result box.

#include <arpa/inet.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/IcmpEcho.h"
#include "configurator/core/controls/Ping.h"

namespace {

in_addr Address(const char* text)
{
    in_addr address{};
    inet_pton(AF_INET, text, &address);
    return address;
}

// An ICMP message: type, code, checksum 0, identifier, sequence, four data bytes.
std::vector<unsigned char> Icmp(unsigned char type, unsigned char code, std::uint16_t identifier,
                                std::uint16_t sequence)
{
    return {type,
            code,
            0,
            0,
            static_cast<unsigned char>(identifier >> 8),
            static_cast<unsigned char>(identifier),
            static_cast<unsigned char>(sequence >> 8),
            static_cast<unsigned char>(sequence),
            0x45,
            0x45,
            0x45,
            0x45};
}

// The message behind a 20-byte IPv4 header, as a raw socket receives it.
std::vector<unsigned char> WithIpHeader(const std::vector<unsigned char>& icmp)
{
    std::vector<unsigned char> packet(20, 0);
    packet[0] = 0x45;
    packet[9] = 1;
    packet.insert(packet.end(), icmp.begin(), icmp.end());
    return packet;
}

// An unreachable error that quotes our request (IP header and the first 8 bytes of it).
std::vector<unsigned char> UnreachableQuoting(std::uint16_t identifier, std::uint16_t sequence)
{
    std::vector<unsigned char> error = {3, 1, 0, 0, 0, 0, 0, 0};
    const auto quoted = WithIpHeader(Icmp(8, 0, identifier, sequence));
    error.insert(error.end(), quoted.begin(), quoted.begin() + 28);
    return error;
}

} // namespace

TEST(Ping, IsValidIpAddress)
{
    struct Case {
        const char* text;
        bool valid;
    } cases[] = {
        {"127.0.0.1", true},
        {"255.255.255.255", true},
        {"::1", true},
        {"fe80::1", true},
        {"::ffff:10.0.0.1", true},
        {"10.0.0", false}, // three parts: inet_pton wants the dotted quad
        {"10.0.0.256", false},
        {"010.0.0.1", false},
        {"0x7f.0.0.1", false},
        {"pacs-01", false},
        {"", false},
        {" 10.0.0.1", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Telvane::IsValidIpAddress(c.text), c.valid) << c.text;
}

// Only the echo reply of the target to this request counts; among the rest, our own request
// (which a raw socket on the loopback interface receives first) and an unreachable error.
TEST(Ping, OnlyTheTargetsEchoReplyCounts)
{
    const in_addr target = Address("127.0.0.1");
    const in_addr other = Address("10.1.2.3");
    const std::uint16_t id = 0x1234, seq = 0xBEEF;
    struct Case {
        const char* what;
        std::vector<unsigned char> packet;
        bool raw;
        in_addr from;
        bool counts;
    } cases[] = {
        {"echo reply (raw)", WithIpHeader(Icmp(0, 0, id, seq)), true, target, true},
        {"echo reply (datagram)", Icmp(0, 0, 0x0001, seq), false, target, true},
        {"our own request", WithIpHeader(Icmp(8, 0, id, seq)), true, target, false},
        {"unreachable quoting our request", WithIpHeader(UnreachableQuoting(id, seq)), true, target, false},
        {"unreachable (datagram)", UnreachableQuoting(id, seq), false, target, false},
        {"time exceeded", WithIpHeader(Icmp(11, 0, id, seq)), true, target, false},
        {"reply from another host", WithIpHeader(Icmp(0, 0, id, seq)), true, other, false},
        {"reply to another identifier", WithIpHeader(Icmp(0, 0, id + 1, seq)), true, target, false},
        {"reply to another sequence", WithIpHeader(Icmp(0, 0, id, seq - 1)), true, target, false},
        {"reply with a code", WithIpHeader(Icmp(0, 1, id, seq)), true, target, false},
        {"truncated reply", {0, 0, 0x12, 0x34, 0xBE}, false, target, false},
        {"IP header only", std::vector<unsigned char>(20, 0x45), true, target, false},
    };
    for (const auto& c : cases) {
        const bool counts =
            Platform::IsEchoReplyTo(c.packet.data(), c.packet.size(), c.raw, c.from, target, id, c.raw, seq);
        EXPECT_EQ(counts, c.counts) << c.what;
    }
}

TEST(Ping, Checksum)
{
    // An echo request with identifier 1, sequence 1 and no data: 0xF7FD.
    const unsigned char request[] = {8, 0, 0, 0, 0, 1, 0, 1};
    EXPECT_EQ(Platform::InternetChecksum(request, sizeof request), 0xF7FD);
    // An odd length pads with a zero byte.
    const unsigned char odd[] = {0x01};
    EXPECT_EQ(Platform::InternetChecksum(odd, 1), 0xFEFF);
}

TEST(Ping, PayloadAndHostsThatCannotBePinged)
{
    Telvane::CPing ping;
    unsigned char payload[32] = {};
    ping.FillPayload(payload, sizeof payload);
    for (unsigned char byte : payload)
        ASSERT_EQ(byte, 0x45);

    // A numeric IPv6 address is valid but cannot be pinged (IPv4 only): the resolver refuses it,
    // before anything is sent.
    for (const char* host : {"::1", ""}) {
        Telvane::PingReply reply;
        EXPECT_FALSE(ping.Ping(host, reply, 10, 5000, 32, 0, false, false, nullptr)) << host;
        EXPECT_NE(ping.LastError().find("cannot resolve '" + std::string(host) + "'"), std::string::npos)
            << ping.LastError();
        EXPECT_EQ(reply.responseTime, 0u);
    }
    const auto failed = Telvane::RunPingHost("::1", ping);
    EXPECT_FALSE(failed.success);
    EXPECT_EQ(failed.message, "FAILED!\n\nPing to '::1' failed.");
}
