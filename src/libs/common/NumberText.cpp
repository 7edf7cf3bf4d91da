#include "NumberText.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <stdexcept>

int ParseInt(const std::string& text, int base)
{
    const char* begin = text.c_str();
    char* end = nullptr;
    errno = 0;
    const long value = std::strtol(begin, &end, base);
    if (end == begin)
        throw std::invalid_argument("invalid stoi argument");
    if (errno == ERANGE || value < INT_MIN || value > INT_MAX)
        throw std::out_of_range("stoi argument out of range");
    return static_cast<int>(value);
}

uint64_t ParseUInt64(const std::string& text, int base)
{
    const char* begin = text.c_str();
    char* end = nullptr;
    errno = 0;
    const unsigned long long value = std::strtoull(begin, &end, base);
    if (end == begin)
        throw std::invalid_argument("invalid stoull argument");
    if (errno == ERANGE)
        throw std::out_of_range("stoull argument out of range");
    return static_cast<uint64_t>(value);
}
