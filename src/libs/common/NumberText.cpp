/*
 * Wraps strtol and strtoull so that parse failures throw the exception types and texts of
 * std::stoi and std::stoull, and formats numbers for log text whatever the process locale is.
 */
#include "common/NumberText.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <iomanip>
#include <locale>
#include <sstream>
#include <stdexcept>

int ParseInt(const std::string& text, int base)
{
    const char* begin = text.c_str();
    char* end = nullptr;
    // strtol sets errno only on overflow, so a stale ERANGE left by earlier code would throw here
    // without this.
    errno = 0;
    const long value = std::strtol(begin, &end, base);
    if (end == begin)
        throw std::invalid_argument("invalid stoi argument");
    // long may be wider than int: where it is 64 bits, "3000000000" passes strtol and is caught by
    // the range test.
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

std::string FixedText(double value, int decimals)
{
    std::ostringstream out;
    out.imbue(std::locale::classic());
    out << std::fixed << std::setprecision(decimals) << value;
    return out.str();
}

double KiloBytesPerSecond(double bytes, double seconds)
{
    // The negated test also sends NaN to 0.
    if (!(seconds > 0.0))
        return 0.0;
    return bytes / 1024.0 / seconds;
}
