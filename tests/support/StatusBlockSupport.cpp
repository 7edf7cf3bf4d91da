/*
 * Gives status-block tests names that no other process or test shares, made from the process id
 * and a counter, and removes both shared-memory objects of a name. The constructor unlinks
 * leftovers before use and the destructor unlinks again. The /dev/shm paths match the shm_unlink
 * names with their leading slash, so BlockLeftBehind can check for the files directly.
 */
#include "support/StatusBlockSupport.h"

#include <atomic>

#include <sys/mman.h>
#include <unistd.h>

namespace StatusTest {

namespace {
std::atomic<int> counter{0};
}

UniqueBlock::UniqueBlock() : name("QuendraTest_" + std::to_string(getpid()) + "_" + std::to_string(++counter))
{
    Unlink();
}

UniqueBlock::~UniqueBlock()
{
    Unlink();
}

std::string UniqueBlock::BlockPath() const
{
    return StatusTest::BlockPath(name);
}

std::string UniqueBlock::MutexPath() const
{
    return StatusTest::MutexPath(name);
}

void UniqueBlock::Unlink() const
{
    UnlinkBlock(name);
}

std::string BlockPath(const std::string& name)
{
    return "/dev/shm/Global\\" + name;
}

std::string MutexPath(const std::string& name)
{
    return "/dev/shm/Global\\Mutex_" + name;
}

bool BlockLeftBehind(const std::string& name)
{
    return access(BlockPath(name).c_str(), F_OK) == 0 || access(MutexPath(name).c_str(), F_OK) == 0;
}

void UnlinkBlock(const std::string& name)
{
    // Errors are ignored, so unlinking a name whose objects do not exist does nothing.
    shm_unlink(("/Global\\" + name).c_str());
    shm_unlink(("/Global\\Mutex_" + name).c_str());
}

} // namespace StatusTest
