/*
 * Decides whether code may be loaded from a path by stat-checking the owner and the group/other
 * write bits of each place that leads to the file. The places are the folder and the file as
 * given, and also the resolved file and its folder when resolving links changes the path.
 * GetServiceUser reads the router service's unit file so that files owned by its user also pass.
 * The first place that fails stops the check and supplies the reason.
 */
#include "platform/TrustedPath.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <cstdlib>
#include <vector>

#include "platform/ServiceUnit.h"

namespace Platform {

bool GetServiceUser(const std::string& serviceName, uid_t& user)
{
    ServiceUnitSettings unit;
    std::string error;
    if (!ReadUnitFile(UnitFilePath(serviceName), unit, error))
        return false;
    if (unit.user.empty()) {
        user = 0;
        return true;
    }
    // Holds the entry's strings. If it is too small, or the name is unknown, the lookup fails and
    // the numeric form is tried.
    std::vector<char> buffer(16384);
    struct passwd entry {};
    struct passwd* found = nullptr;
    if (getpwnam_r(unit.user.c_str(), &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr) {
        user = found->pw_uid;
        return true;
    }
    char* end = nullptr;
    // The name is taken as a number only if it has at least one digit, nothing after the digits,
    // no leading '-' (strtoul would negate it) and a value below 0xFFFFFFFF. "1001" gives 1001,
    // and "10a" is rejected.
    const unsigned long number = std::strtoul(unit.user.c_str(), &end, 10);
    if (end != unit.user.c_str() && *end == '\0' && unit.user[0] != '-' && number < 0xFFFFFFFFul) {
        user = static_cast<uid_t>(number);
        return true;
    }
    return false;
}

namespace {

bool CheckOne(const std::filesystem::path& place, uid_t serviceUser, bool serviceKnown, std::string& reason)
{
    struct stat info {};
    // stat follows links, so a link is judged by its target.
    if (stat(place.c_str(), &info) != 0) {
        reason = "'" + place.string() + "' cannot be examined (" + std::strerror(errno) + ")";
        return false;
    }
    // The service user counts as an owner only when it was found. Otherwise only root and the
    // effective user pass.
    if (info.st_uid != 0 && info.st_uid != geteuid() && !(serviceKnown && info.st_uid == serviceUser)) {
        reason = "'" + place.string() + "' is not owned by root or the service user";
        return false;
    }
    // Any group or other write bit fails: 0775 fails, 0755 passes.
    if ((info.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
        reason = "'" + place.string() + "' is writable by group or others";
        return false;
    }
    return true;
}

} // namespace

bool IsTrustedCodePath(const std::filesystem::path& path, std::string& reason)
{
    reason.clear();
    std::error_code ec;
    // absolute does not resolve links, so the first places checked are the path as given.
    const std::filesystem::path absolute = std::filesystem::absolute(path, ec);
    if (ec) {
        reason = "'" + path.string() + "' cannot be examined (" + ec.message() + ")";
        return false;
    }
    // The folder comes first, so its failure is reported before the file's.
    std::vector<std::filesystem::path> places{absolute.parent_path(), absolute};
    // canonical resolves links and "..", and fails when the file does not exist.
    const std::filesystem::path real = std::filesystem::canonical(absolute, ec);
    if (ec) {
        reason = "'" + absolute.string() + "' cannot be examined (" + ec.message() + ")";
        return false;
    }
    // For example, /opt/p/lib.so linking to /srv/x/lib.so adds /srv/x and /srv/x/lib.so.
    if (real != absolute) {
        places.push_back(real.parent_path());
        places.push_back(real);
    }
    uid_t serviceUser = 0;
    // A missing unit or an unknown user is not an error here. It only leaves root and the
    // effective user as the owners allowed.
    const bool serviceKnown = GetServiceUser(kRouterServiceName, serviceUser);
    for (const auto& place : places)
        if (!CheckOne(place, serviceUser, serviceKnown, reason))
            return false;
    return true;
}

} // namespace Platform
