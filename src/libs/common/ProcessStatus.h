#pragma once
// cProcessStatus: the 144-byte process block at the start of a status block in shared memory.

#include "common/RouterState.h"
#include "common/SharedMemory.h"

#include <cstddef>
#include <cstdint>

// The process block, little-endian signed 32-bit fields. The byte layout is shared with the
// monitor program and must not change.
struct ProcessStatusData {
    int32_t reserved;   // always 0
    int32_t state;      // a RouterState: 0 none, 1 starting, 2 running, 3 stopping, 4 stopped
    int32_t busy;       // 1 when an operation starts, lowered by one (not below 0) when one ends
    int32_t errorTotal; // number of counted errors of every service
    int32_t unused[32]; // zero
};
static_assert(sizeof(ProcessStatusData) == 144, "process block is 144 bytes");
static_assert(offsetof(ProcessStatusData, state) == 4, "state at byte 4");
static_assert(offsetof(ProcessStatusData, busy) == 8, "busy word at byte 8");
static_assert(offsetof(ProcessStatusData, errorTotal) == 12, "error total at byte 12");

class cProcessStatus : public cSharedMemory {
public:
    cProcessStatus() = default;
    ~cProcessStatus() override;

    // Creates or opens the process block `name`; false for a null or empty name or when the
    // shared memory cannot be opened (last error text and code say why). A block that nobody
    // else had open comes up zeroed.
    virtual bool Open(const char* name);
    // Zeroes the process block under the mutex (nothing when not open or not writable).
    virtual void Reset();

    // The mapped process block; null while not open. Fields that other processes change must
    // be read with GetState or std::atomic_ref.
    ProcessStatusData* GetProcessStatus() const { return processStatus_; }

    // The service state, as one aligned 32-bit store without the mutex (nothing when not open or
    // read-only), and its current value (0 when not open).
    void SetState(int32_t state);
    int32_t GetState() const;

protected:
    ProcessStatusData* processStatus_ = nullptr;
};
