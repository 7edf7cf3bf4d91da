// Opens a status block the way the monitor does and reports what it sees, for tests that run it
// as another user.
//
//   status_probe read <name>    prints "open readonly=<0|1> state=<s> transfers2=<n>", then tries
//                               ResetCounters; exit 0
//   status_probe create <name>  opens (creating) the block, sets state 7; exit 0
// A failed open prints "failed denied=<0|1> code=<errno> text=<text>" and exits 3.

#include "common/DcmStatus.h"

#include <cstdio>
#include <cstring>

int main(int argc, char** argv)
{
    if (argc != 3)
        return 2;
    DcmStatus status;
    status.SetRole(cSharedMemory::Role::Monitor);
    if (!status.Open(argv[2])) {
        std::printf("failed denied=%d code=%d text=%s\n", status.IsAccessDenied() ? 1 : 0, status.GetLastErrorCode(),
                    status.GetLastErrorText());
        return 3;
    }
    if (std::strcmp(argv[1], "read") == 0) {
        std::printf("open readonly=%d state=%d transfers2=%d\n", status.IsReadOnly() ? 1 : 0, status.GetState(),
                    status.ReadCounters(DcmStatus::ServiceStore).transfers);
        status.ResetCounters();
        return 0;
    }
    if (std::strcmp(argv[1], "create") == 0) {
        status.SetState(7);
        return 0;
    }
    return 2;
}
