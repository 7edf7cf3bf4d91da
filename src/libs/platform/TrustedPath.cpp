#include "TrustedPath.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace plat {

namespace {

bool CheckOne(const std::filesystem::path& place, std::string& reason)
{
    struct stat info {};
    if (stat(place.c_str(), &info) != 0) {
        reason = "'" + place.string() + "' cannot be examined (" + std::strerror(errno) + ")";
        return false;
    }
    if (info.st_uid != 0 && info.st_uid != geteuid()) {
        reason = "'" + place.string() + "' is not owned by root or the service user";
        return false;
    }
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
    const std::filesystem::path absolute = std::filesystem::absolute(path, ec);
    if (ec) {
        reason = "'" + path.string() + "' cannot be examined (" + ec.message() + ")";
        return false;
    }
    std::vector<std::filesystem::path> places{absolute.parent_path(), absolute};
    const std::filesystem::path real = std::filesystem::canonical(absolute, ec);
    if (ec) {
        reason = "'" + absolute.string() + "' cannot be examined (" + ec.message() + ")";
        return false;
    }
    if (real != absolute) {
        places.push_back(real.parent_path());
        places.push_back(real);
    }
    for (const auto& place : places)
        if (!CheckOne(place, reason))
            return false;
    return true;
}

} // namespace plat
