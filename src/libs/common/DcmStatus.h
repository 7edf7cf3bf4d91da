#pragma once
// DcmStatus: the router's status block in shared memory, written by the router and read by the
// monitor: the process block (service state) followed by four counter records, one per service.
// Every counter update is made under the block's mutex, which orders the router's threads and
// the monitor alike. All counting operations are thread-safe and do nothing while the block is
// not open, so a router whose block could not be opened simply counts nothing.
//
// Each router has a block of its own, named after its data folder (RouterBlockName): two routers
// on one machine, each with its own data folder, never share counters, and a monitor started
// with a router's data folder finds that router's block.

#include "common/ProcessStatus.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

// One counter record of a service.
struct DcmStatusCounters {
    int32_t active;    // operations in progress
    int32_t errors;    // failed operations
    int32_t transfers; // completed operations
};

// The whole 192-byte block as the router and the monitor share it.
struct DcmStatusBlock {
    ProcessStatusData process;
    DcmStatusCounters counters[4];
};
static_assert(sizeof(DcmStatusCounters) == 12, "a counter record is 12 bytes");
static_assert(sizeof(DcmStatusBlock) == 192, "status block is 192 bytes");
static_assert(offsetof(DcmStatusBlock, counters) == 144, "counters at byte 144");
static_assert(offsetof(DcmStatusBlock, counters[1].active) == 156, "record i at 144 + 12 i");
static_assert(offsetof(DcmStatusBlock, counters[3].errors) == 148 + 36, "errors at 148 + 12 i");
static_assert(offsetof(DcmStatusBlock, counters[3].transfers) == 152 + 36, "transfers at 152 + 12 i");

class DcmStatus : public cProcessStatus {
public:
    // Service indexes of the counter records.
    enum Service { ServiceFind = 0, ServiceMove = 1, ServiceStore = 2, ServiceForward = 3 };
    static constexpr int ServiceCount = 4;
    static constexpr const char* DefaultName = "DcmStatus";

    DcmStatus() = default;
    ~DcmStatus() override;

    // The block name of the router whose data folder is `dataFolder`: "DcmStatus-" and 16
    // hexadecimal digits of a hash of the folder's canonical path (symbolic links, "." and ".."
    // resolved), so that every spelling of one folder gives one name, in every process.
    static std::string NameForDataFolder(const std::filesystem::path& dataFolder);
    // The block name of the router of this process's data folder ($PROGRAMDATA/Quendra), as the
    // router and the monitor use it. QUENDRA_STATUS_NAME, when set and not empty, takes its place
    // (tests give each router a block of their choosing). Empty, which opens the default block,
    // when there is no data folder.
    static std::string RouterBlockName();

    // Creates or opens the block (the name "DcmStatus" when `name` is null or empty). The block
    // is zeroed when nobody else had it open. False with the last error code and text set when it
    // cannot be opened.
    bool Open(const char* name) override;
    // Zeroes the whole block (state and counters) under the mutex.
    void Reset() override;

    // Under the mutex: the error total and the service's error count + 1.
    void CountError(int service);
    // Under the mutex: the service's transfer count + 1.
    void CountTransfer(int service);
    // Under the mutex: on, the service's active count + 1 and the busy word := 1; off, both - 1
    // unless already 0 or below.
    void SetActive(int service, bool on);
    // Under the mutex: zeroes the four counter records (the state is kept). Used by the monitor.
    void ResetCounters();

    // The mapped counter records (an array of ServiceCount); null while not open.
    DcmStatusCounters* GetCounters() const { return counters_; }
    // A snapshot of one service's record, read without the mutex (zeros when not open or the
    // index is out of range).
    DcmStatusCounters ReadCounters(int service) const;

private:
    DcmStatusCounters* Counters(int service) const;

    DcmStatusCounters* counters_ = nullptr;
};
