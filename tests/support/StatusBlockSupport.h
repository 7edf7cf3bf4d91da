#pragma once
// Helpers for the status block tests: unique block names that are removed afterwards.

#include <string>

namespace StatusTest {

// A block name no other test uses; both shared-memory objects of it are unlinked when the
// object goes.
class UniqueBlock {
public:
    UniqueBlock();
    ~UniqueBlock();
    UniqueBlock(const UniqueBlock&) = delete;
    UniqueBlock& operator=(const UniqueBlock&) = delete;

    const char* Name() const { return name.c_str(); }
    // "/dev/shm/Global\<name>" and ".../Global\Mutex_<name>".
    std::string BlockPath() const;
    std::string MutexPath() const;
    // Unlinks both objects (as if the system had discarded them).
    void Unlink() const;

private:
    std::string name;
};

// Unlinks the shared-memory objects of a block name.
void UnlinkBlock(const std::string& name);

// The paths of a block name's two objects: "/dev/shm/Global\<name>" and
// "/dev/shm/Global\Mutex_<name>".
std::string BlockPath(const std::string& name);
std::string MutexPath(const std::string& name);
// True when either object of the block name is in /dev/shm.
bool BlockLeftBehind(const std::string& name);

} // namespace StatusTest
