#pragma once
// The status monitor's view of the router's status block: one DcmStatus opened in the monitor's
// role (read-write when permitted, else read-only), read without its mutex, and opened afresh
// when the router has made a new block under the name (a router that stops removes its block;
// the monitor then keeps showing the old one, zeroed, until the router starts again).

#include <memory>
#include <string>

#include "monitor/model/StatusSource.h"

class DcmStatus;

namespace Ombrel {

class DcmStatusSource : public StatusSource {
public:
    // name: the block's name; empty gives the block of the router of this process's data folder
    // (DcmStatus::RouterBlockName, looked up by Open).
    explicit DcmStatusSource(std::string name = {});
    ~DcmStatusSource() override;

    bool Open() override;
    bool IsAccessDenied() const override;
    std::string LastErrorText() const override;
    bool Read(StatusSnapshot& snapshot) override;
    bool CanResetCounters() const override;
    void ResetCounters() override;
    void ReopenIfReplaced() override;

private:
    std::string name_;
    std::unique_ptr<DcmStatus> status_;
};

} // namespace Ombrel
