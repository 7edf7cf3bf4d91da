// Runs one piece of the configuration program's core and prints its result, for tests that need
// it in another process (as another user through setpriv, or in a network namespace of its own
// through unshare -n).
//   configurator_probe create-folder <path>   prints the code of CheckFolderPath(path, create)
//   configurator_probe router-b-folder <folder> <own router.xml>
//       prints the wizard's choice of router B's file for that folder (the folder check passing),
//       "file <path>" or "refused <message>"
//   configurator_probe ping <method> <host> <timeout ms> [options]
//       method: automatic, datagram, raw or program. Prints "ok <method> <ms> <address>" or
//       "failed <method> <reason>". Options, to set up a fresh network namespace first (exit 3
//       when that is not possible):
//         --lo-up                      bring the loopback interface up
//         --ping-group-range "<a> <b>" set net.ipv4.ping_group_range
//         --ignore-echo                set net.ipv4.icmp_echo_ignore_all to 1

#include <arpa/inet.h>
#include <net/if.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

#include "configurator/core/controls/PathDialogLogic.h"
#include "configurator/core/controls/Ping.h"
#include "configurator/core/wizard/WizardSettings.h"

namespace {

bool LoopbackUp()
{
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    ifreq request{};
    std::strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
    bool ok = ioctl(fd, SIOCGIFFLAGS, &request) == 0;
    request.ifr_flags |= IFF_UP;
    ok = ok && ioctl(fd, SIOCSIFFLAGS, &request) == 0;
    close(fd);
    return ok;
}

bool WriteSysctl(const std::string& name, const std::string& value)
{
    std::ofstream out("/proc/sys/net/ipv4/" + name);
    out << value << "\n";
    out.close();
    return static_cast<bool>(out);
}

int Ping(int argc, char** argv)
{
    const std::string methodName = argv[2];
    Platform::IcmpMethod method = Platform::IcmpMethod::Automatic;
    for (auto candidate : {Platform::IcmpMethod::Datagram, Platform::IcmpMethod::Raw, Platform::IcmpMethod::Program})
        if (methodName == Platform::IcmpMethodName(candidate))
            method = candidate;
    for (int i = 5; i < argc; ++i) {
        const std::string option = argv[i];
        bool ok = true;
        if (option == "--lo-up")
            ok = LoopbackUp();
        else if (option == "--ping-group-range" && i + 1 < argc)
            ok = WriteSysctl("ping_group_range", argv[++i]);
        else if (option == "--ignore-echo")
            ok = WriteSysctl("icmp_echo_ignore_all", "1");
        else
            ok = false;
        if (!ok) {
            std::fprintf(stderr, "cannot set up %s: %s\n", option.c_str(), std::strerror(errno));
            return 3;
        }
    }

    Telvane::CPing ping;
    ping.SetMethod(method);
    Telvane::PingReply reply;
    const bool ok = ping.Ping(argv[3], reply, Telvane::kPingTimeToLive, static_cast<std::uint32_t>(std::stoul(argv[4])),
                              Telvane::kPingPayloadSize, 0, false, false, nullptr);
    const char* used = Platform::IcmpMethodName(ping.UsedMethod());
    if (ok) {
        char address[INET_ADDRSTRLEN] = {};
        inet_ntop(AF_INET, &reply.address.sin_addr, address, sizeof address);
        std::printf("ok %s %u %s\n", used, reply.responseTime, address);
    } else {
        std::printf("failed %s %s\n", used, ping.LastError().c_str());
    }
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 3 && std::strcmp(argv[1], "create-folder") == 0) {
        std::printf("%d\n", Telvane::CheckFolderPath(argv[2], false));
        return 0;
    }
    if (argc == 4 && std::strcmp(argv[1], "router-b-folder") == 0) {
        const Telvane::WizardFolderChoice choice =
            Telvane::ChooseRouterBFolder(argv[2], argv[3], [](const std::string&) { return Telvane::kFolderReady; });
        if (choice.fileB.empty())
            std::printf("refused %s", choice.message.c_str());
        else
            std::printf("file %s\n", choice.fileB.c_str());
        return 0;
    }
    if (argc >= 5 && std::strcmp(argv[1], "ping") == 0)
        return Ping(argc, argv);
    std::fprintf(stderr, "usage: configurator_probe create-folder <path>\n"
                         "       configurator_probe ping <method> <host> <timeout ms> [options]\n");
    return 2;
}
