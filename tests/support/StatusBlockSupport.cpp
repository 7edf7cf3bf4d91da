#include "StatusBlockSupport.h"

#include <atomic>

#include <sys/mman.h>
#include <unistd.h>

namespace statustest {

namespace {
std::atomic<int> counter {0};
}

UniqueBlock::UniqueBlock()
    : name("QuendraTest_" + std::to_string(getpid()) + "_" + std::to_string(++counter))
{
    Unlink();
}

UniqueBlock::~UniqueBlock()
{
    Unlink();
}

std::string UniqueBlock::BlockPath() const
{
    return "/dev/shm/Global\\" + name;
}

std::string UniqueBlock::MutexPath() const
{
    return "/dev/shm/Global\\Mutex_" + name;
}

void UniqueBlock::Unlink() const
{
    UnlinkBlock(name);
}

void UnlinkBlock(const std::string& name)
{
    shm_unlink(("/Global\\" + name).c_str());
    shm_unlink(("/Global\\Mutex_" + name).c_str());
}

} // namespace statustest
