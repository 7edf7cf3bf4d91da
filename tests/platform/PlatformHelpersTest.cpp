// Small platform helpers: error texts, host name and own-host check, port probe, close-on-exec.

#include "platform/ErrnoText.h"
#include "platform/HostName.h"
#include "platform/PortProbe.h"
#include "platform/ProgramRun.h"

#include "support/TestSupport.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <ifaddrs.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cctype>
#include <cerrno>
#include <string>

// Every listed errno has its own fixed text. Zero, negative, unlisted and other-platform numbers
// all fall back to one shared text.
TEST(ErrnoText, MatchesBySymbolicName)
{
    struct Case {
        int number;
        const char* text;
    } cases[] = {
        {EPERM, "Operation not permitted"},
        {EAGAIN, "No more processes or not enough memory or maximum nesting level reached"},
        {EFAULT, "Bad address "},
        {ERANGE, "Result too large"},
        {EDEADLK, "Resource deadlock would occur"},
        {ENAMETOOLONG, "Filename too long"},
        {ENOLCK, "No locks available"},
        {ENOSYS, "Function not supported"},
        {ENOTEMPTY, "Directory not empty"},
        {EILSEQ, "Illegal byte sequence"},
        {0, "No or unknown error"},
        {-1, "No or unknown error"},
        {80, "No or unknown error"}, // only a name on the other platform ("String was truncated")
        {ENOTSOCK, "No or unknown error"},
    };
    for (const auto& c : cases)
        EXPECT_STREQ(Platform::ErrnoText(c.number), c.text) << c.number;
}

TEST(HostName, IsTerminatedAndNonEmpty)
{
    std::string name;
    ASSERT_TRUE(Platform::GetHostName(name));
    EXPECT_FALSE(name.empty());
    // The name must stay under 128 characters.
    EXPECT_LT(name.size(), 128u);
}

TEST(HostName, OwnHostsAreLoopbackInterfaceAddressesAndTheHostName)
{
    std::string name;
    ASSERT_TRUE(Platform::GetHostName(name));
    // The upper-case copy checks that IsOwnHost matches the host name without regard to case.
    std::string upper = name;
    for (char& c : upper)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // An address of a network interface other than loopback, when the machine has one.
    std::string interfaceAddress;
    ifaddrs* list = nullptr;
    ASSERT_EQ(getifaddrs(&list), 0);
    // The loop stops at the first IPv4 address outside 127.x. Entries with no address or with
    // another family are skipped.
    for (const ifaddrs* entry = list; entry != nullptr && interfaceAddress.empty(); entry = entry->ifa_next) {
        if (entry->ifa_addr == nullptr || entry->ifa_addr->sa_family != AF_INET)
            continue;
        char text[INET_ADDRSTRLEN] = {};
        inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(entry->ifa_addr)->sin_addr, text, sizeof text);
        // rfind with position 0 is a prefix test: it returns 0 only when the text starts with
        // "127.".
        if (std::string(text).rfind("127.", 0) != 0)
            interfaceAddress = text;
    }
    freeifaddrs(list);

    // These cover loopback anywhere in 127.x, the IPv6 and IPv4-mapped loopback forms, the
    // wildcard address, localhost and a name under it in mixed case, and the machine's own name
    // and address.
    for (const std::string& host :
         {std::string("127.0.0.1"), std::string("127.1.2.3"), std::string("localhost"), std::string("pacs.LocalHost"),
          std::string("::1"), std::string("0.0.0.0"), std::string("::ffff:127.0.0.1"), name, upper, interfaceAddress}) {
        // interfaceAddress stays empty when the machine has only loopback, and is then not
        // checked.
        if (!host.empty()) {
            EXPECT_TRUE(Platform::IsOwnHost(host)) << host;
        }
    }
    // TEST-NET-2, which no machine carries.
    for (const std::string& host : {std::string(), std::string("198.51.100.7"), std::string("2001:db8::7")})
        EXPECT_FALSE(Platform::IsOwnHost(host)) << host;
}

TEST(PortProbe, SeesListenerOnLoopback)
{
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Binding to port 0 lets the kernel pick a free port, which getsockname reads back below.
    ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ASSERT_EQ(listen(fd, 4), 0);
    socklen_t len = sizeof addr;
    ASSERT_EQ(getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len), 0);
    const int port = ntohs(addr.sin_port);
    EXPECT_TRUE(Platform::IsPortInUse(port));
    close(fd);
    // Once the socket is closed nothing listens on the port, so the probe must report it free.
    EXPECT_FALSE(Platform::IsPortInUse(port));
    // Zero and 70000 lie outside the usable 1–65535 range and are reported as not in use.
    EXPECT_FALSE(Platform::IsPortInUse(0));
    EXPECT_FALSE(Platform::IsPortInUse(70000));
}

// What a library opened without close-on-exec (a log file, a socket, a pipe, an eventfd) is
// marked, so that no program started afterwards inherits it; the standard descriptors stay.
TEST(CloseOnExecAll, MarksEveryDescriptorButTheStandardOnes)
{
    TestSupport::TempDir dir("close-on-exec");
    int pipes[2] = {-1, -1};
    int sockets[2] = {-1, -1};
    ASSERT_EQ(pipe(pipes), 0);
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sockets), 0);
    const int log = open((dir.path() / "config.log").c_str(), O_WRONLY | O_CREAT, 0600);
    const int event = eventfd(0, 0);
    const int opened[] = {pipes[0], pipes[1], sockets[0], sockets[1], log, event};
    // The flags of descriptors 0–2 are saved before the call, so the test can check they come out
    // unchanged.
    const int standard[] = {fcntl(0, F_GETFD), fcntl(1, F_GETFD), fcntl(2, F_GETFD)};
    // This precondition makes sure the descriptors start without close-on-exec; otherwise the
    // later check would prove nothing.
    for (int fd : opened)
        ASSERT_EQ(fcntl(fd, F_GETFD) & FD_CLOEXEC, 0) << fd;

    Platform::CloseOnExecAll();
    for (int fd : opened)
        EXPECT_NE(fcntl(fd, F_GETFD) & FD_CLOEXEC, 0) << fd;
    for (int fd : {0, 1, 2})
        EXPECT_EQ(fcntl(fd, F_GETFD), standard[fd]) << fd;
    // The test closes its own descriptors so they do not leak into later tests.
    for (int fd : opened)
        close(fd);
}
