#include "common/UidGenerator.h"

#include <cerrno>
#include <cstdint>
#include <random>
#include <stdexcept>

#include <sys/random.h>

namespace {

constexpr size_t kMaxUidLength = 64;
constexpr size_t kMinRandomDigits = 12;

// Fills buf with random bytes from getrandom(); falls back to std::random_device if the
// kernel call is not available.
void RandomBytes(unsigned char* buf, size_t size)
{
    size_t done = 0;
    while (done < size) {
        const ssize_t n = getrandom(buf + done, size - done, 0);
        if (n > 0) {
            done += static_cast<size_t>(n);
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else {
            std::random_device device;
            for (; done < size; ++done)
                buf[done] = static_cast<unsigned char>(device());
        }
    }
}

} // namespace

std::string GenerateUid(const std::string& root)
{
    std::string uid = root + ".";
    if (uid.size() + kMinRandomDigits > kMaxUidLength)
        throw std::length_error("UID root too long for unique UIDs");
    const size_t digits = kMaxUidLength - uid.size();
    // Unbiased decimal digits: bytes of 250 and above are drawn again.
    unsigned char pool[64];
    size_t used = sizeof pool;
    while (uid.size() < kMaxUidLength) {
        if (used == sizeof pool) {
            RandomBytes(pool, sizeof pool);
            used = 0;
        }
        const unsigned char byte = pool[used++];
        if (byte >= 250)
            continue;
        const char digit = static_cast<char>('0' + byte % 10);
        if (digit == '0' && uid.size() == kMaxUidLength - digits)
            continue; // no leading zero in a component
        uid.push_back(digit);
    }
    return uid;
}
