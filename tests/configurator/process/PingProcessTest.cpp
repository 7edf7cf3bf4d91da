// Pinging for real: each way of sending on 127.0.0.1, in a network namespace of its own where
// the sysctls need it (unshare -n, as root in CI), a host that never answers, and the fallback to
// the ping program for a user without privileges.

#include <iostream>
#include <regex>
#include <string>

#include <netdb.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "configurator/core/controls/Ping.h"
#include "support/TestSupport.h"

namespace {

std::string Probe()
{
    return (TestSupport::BinDir() / "configurator_probe").string();
}

// The probe's "ping" verb in a fresh network namespace; exit code 3 (the namespace could not be
// set up) skips the calling test.
TestSupport::RunResult PingInOwnNetwork(const std::string& method, int timeoutMs, std::vector<std::string> options)
{
    std::vector<std::string> argv = {"unshare", "-n", Probe(), "ping", method, "127.0.0.1", std::to_string(timeoutMs),
                                     "--lo-up"};
    argv.insert(argv.end(), options.begin(), options.end());
    return TestSupport::Run(argv);
}

#define SKIP_WITHOUT_NAMESPACE(result)                                                                                 \
    do {                                                                                                               \
        if ((result).code == 3 || ((result).code != 0 && (result).err.find("unshare") != std::string::npos))           \
            GTEST_SKIP() << "no network namespace with writable sysctls here: " << (result).err;                       \
    } while (false)

const std::string kOpenGroups = "0 2147483647";

} // namespace

TEST(PingProcess, RawSocketAsRoot)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "a raw socket needs root";
    Telvane::CPing ping;
    ping.SetMethod(Platform::IcmpMethod::Raw);
    Telvane::PingReply reply;
    ASSERT_TRUE(ping.Ping("127.0.0.1", reply, 10, 5000, 32, 0, false, false, nullptr)) << ping.LastError();
    EXPECT_EQ(ping.UsedMethod(), Platform::IcmpMethod::Raw);
    EXPECT_EQ(reply.address.sin_family, AF_INET);
    EXPECT_EQ(ntohl(reply.address.sin_addr.s_addr), 0x7f000001u);
    EXPECT_EQ(reply.status, 0u);
    ASSERT_EQ(reply.buffer.size(), 8u + 32u);
    EXPECT_EQ(reply.buffer[0], 0) << "an echo reply";
    for (size_t i = 8; i < reply.buffer.size(); ++i)
        ASSERT_EQ(reply.buffer[i], 0x45) << "the payload comes back";

    // The options reach the socket: a source address, TTL, TOS and DF.
    ASSERT_TRUE(ping.Ping("127.0.0.1", reply, 1, 5000, 100, 0x10, true, true, "127.0.0.1")) << ping.LastError();
    EXPECT_EQ(reply.buffer.size(), 8u + 100u);
    EXPECT_FALSE(ping.Ping("127.0.0.1", reply, 10, 5000, 32, 0, false, false, "x.invalid"));
    EXPECT_NE(ping.LastError().find("cannot resolve 'x.invalid'"), std::string::npos) << ping.LastError();
    EXPECT_FALSE(ping.Ping("127.0.0.1", reply, 10, 5000, 32, 0, false, false, "192.0.2.1")) << "not ours to send from";
    EXPECT_NE(ping.LastError().find("source address 192.0.2.1: "), std::string::npos) << ping.LastError();
}

TEST(PingProcess, PingHostTexts)
{
    Telvane::CPing ping;
    const auto pinged = Telvane::RunPingHost("127.0.0.1", ping);
    ASSERT_TRUE(pinged.success) << ping.LastError();
    EXPECT_TRUE(std::regex_match(pinged.message,
                                 std::regex("SUCCESS!\n\n'127\\.0\\.0\\.1' successfully pinged\\.\nResponse time was "
                                            "[0-9]+ msec\\.")))
        << pinged.message;

    // A name that does not resolve fails in the resolver: nothing is sent, nothing awaited.
    const auto unresolved = Telvane::RunPingHost("x.invalid", ping);
    EXPECT_FALSE(unresolved.success);
    EXPECT_EQ(unresolved.message, "FAILED!\n\nPing to 'x.invalid' failed.");
    EXPECT_NE(ping.LastError().find("cannot resolve 'x.invalid'"), std::string::npos) << ping.LastError();
}

// The datagram socket needs the user's group in net.ipv4.ping_group_range ("1 0", nobody, by
// default); the automatic choice takes it when it is allowed, else the raw socket.
TEST(PingProcess, DatagramSocketInItsOwnNetwork)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "setting up a network namespace needs root";
    struct Case {
        const char* method;
        bool openGroups;
        const char* used;
    } cases[] = {
        {"datagram", true, "datagram"},
        {"automatic", true, "datagram"},
        {"automatic", false, "raw"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> options;
        if (c.openGroups)
            options = {"--ping-group-range", kOpenGroups};
        else
            options = {"--ping-group-range", "1 0"};
        const auto result = PingInOwnNetwork(c.method, 5000, options);
        SKIP_WITHOUT_NAMESPACE(result);
        ASSERT_EQ(result.code, 0) << result.err;
        EXPECT_TRUE(std::regex_match(result.out, std::regex(std::string("ok ") + c.used + " [0-9]+ 127\\.0\\.0\\.1\n")))
            << c.method << " " << c.openGroups << ": " << result.out;
    }
    const auto refused = PingInOwnNetwork("datagram", 5000, {"--ping-group-range", "1 0"});
    EXPECT_EQ(refused.out.rfind("failed datagram ICMP datagram socket: ", 0), 0u) << refused.out;
}

// A host that answers nothing: the time-out (injected shorter) ends every way with a failure. On
// the loopback interface the raw socket receives our own request, which must not count.
TEST(PingProcess, NoReplyTimesOut)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "setting up a network namespace needs root";
    for (const char* method : {"datagram", "raw", "program"}) {
        const auto result = PingInOwnNetwork(method, 300, {"--ping-group-range", kOpenGroups, "--ignore-echo"});
        SKIP_WITHOUT_NAMESPACE(result);
        ASSERT_EQ(result.code, 0) << result.err;
        EXPECT_EQ(result.out.rfind(std::string("failed ") + method + " ", 0), 0u) << result.out;
        if (std::string(method) != "program") {
            EXPECT_NE(result.out.find("no echo reply from 127.0.0.1"), std::string::npos) << result.out;
        }
    }
}

TEST(PingProcess, PingProgram)
{
    Telvane::CPing ping;
    ping.SetMethod(Platform::IcmpMethod::Program);
    Telvane::PingReply reply;
    ASSERT_TRUE(ping.Ping("127.0.0.1", reply, 10, 5000, 32, 0, false, false, nullptr)) << ping.LastError();
    EXPECT_EQ(ping.UsedMethod(), Platform::IcmpMethod::Program);
    EXPECT_EQ(ntohl(reply.address.sin_addr.s_addr), 0x7f000001u);

    // The address goes after "--": a host name that resolves to it can never become an option.
    // A bare system (a chroot without /etc/hosts) may not know the name at all.
    addrinfo hints{};
    hints.ai_family = AF_INET;
    addrinfo* found = nullptr;
    if (getaddrinfo("localhost", nullptr, &hints, &found) != 0) {
        std::cout << "[ SKIPPED PART ] 'localhost' does not resolve here\n";
        return;
    }
    freeaddrinfo(found);
    ASSERT_TRUE(ping.Ping("localhost", reply, 10, 5000, 32, 0, true, false, "127.0.0.1")) << ping.LastError();
}

// Without the right to either socket, the automatic choice falls back to the ping program.
TEST(PingProcess, UnprivilegedUserFallsBackToTheProgram)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to drop to another user";
    if (TestSupport::Run({"setpriv", "--version"}).code != 0)
        GTEST_SKIP() << "setpriv is not available";
    const std::vector<std::string> nobody = {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"};
    auto argv = nobody;
    argv.insert(argv.end(), {Probe(), "ping", "automatic", "127.0.0.1", "5000"});
    const auto result = TestSupport::Run(argv);
    ASSERT_EQ(result.code, 0) << result.err;
    auto direct = nobody;
    direct.insert(direct.end(), {"ping", "-n", "-c", "1", "-W", "5", "127.0.0.1"});
    if (TestSupport::Run(direct).code == 0)
        EXPECT_TRUE(std::regex_match(result.out, std::regex("ok program [0-9]+ 127\\.0\\.0\\.1\n"))) << result.out;
    else
        EXPECT_EQ(result.out.rfind("failed program ", 0), 0u) << result.out;
}
