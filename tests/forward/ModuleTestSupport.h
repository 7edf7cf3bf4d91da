#pragma once
// Helpers of the forwarding tests: storescp destinations, numbered test objects, folder counts.

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <dcmtk/config/osconfig.h>
#include <dcmtk/dcmdata/dcdatset.h>

#include "support/StoreScp.h"
#include "support/TestSupport.h"

namespace ForwardTest {

namespace fs = std::filesystem;

// storescp (TestSupport::StoreScp) as a forwarding destination: each received object is kept
// under a name of its own, so an object received twice shows as two files. The port is known
// before the peer starts.
class StoreScpPeer : public TestSupport::StoreScp {
public:
    // extra: further storescp options (for example {"--sleep-during", "2"}).
    explicit StoreScpPeer(const std::string& aeTitle, std::vector<std::string> extra = {});
    // Starts storescp on Port() and waits until it listens.
    bool Start();
    // Objects received so far, and the SOP Instance UIDs among them (one entry per file).
    size_t Received() const { return Files().size(); }
    std::vector<std::string> ReceivedUids() const { return FileInstanceUids(); }
    // Waits until at least `count` objects arrived.
    bool WaitForReceived(size_t count, std::chrono::milliseconds timeout = std::chrono::seconds(20)) const;

private:
    std::string aeTitle_;
    std::vector<std::string> options_;
};

// CT_small.dcm with the SOP Instance UID replaced ("1.2.826.0.1.3680043.9.7777.<n>" by default).
std::unique_ptr<DcmDataset> MakeDataset(const std::string& sopInstanceUid);
std::string TestUid(int n);
// Writes `count` such objects as files into `folder` (named "obj<n>.dcm", UIDs TestUid(first..)).
std::vector<fs::path> WriteObjects(const fs::path& folder, int count, int first = 1);

// Regular files directly in a folder (0 when it does not exist).
size_t FileCount(const fs::path& folder);
// Process folders (sub-folders) directly in a folder.
std::vector<fs::path> SubFolders(const fs::path& folder);

} // namespace ForwardTest
