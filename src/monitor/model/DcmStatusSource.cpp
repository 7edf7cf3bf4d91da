#include "monitor/model/DcmStatusSource.h"

#include "common/DcmStatus.h"

namespace Ombrel {

namespace {

std::unique_ptr<DcmStatus> MonitorStatus()
{
    auto status = std::make_unique<DcmStatus>();
    status->SetRole(cSharedMemory::Role::Monitor);
    return status;
}

} // namespace

DcmStatusSource::DcmStatusSource(std::string name) : name_(std::move(name)), status_(MonitorStatus())
{
}

DcmStatusSource::~DcmStatusSource() = default;

bool DcmStatusSource::Open()
{
    if (name_.empty())
        name_ = DcmStatus::RouterBlockName();
    return status_->Open(name_.c_str());
}

bool DcmStatusSource::IsAccessDenied() const
{
    return status_->IsAccessDenied();
}

std::string DcmStatusSource::LastErrorText() const
{
    return status_->GetLastErrorText();
}

bool DcmStatusSource::Read(StatusSnapshot& snapshot)
{
    if (!status_->IsOpen())
        return false;
    snapshot.state = status_->GetState();
    for (int i = 0; i < kCounterCount; ++i) {
        const DcmStatusCounters counters = status_->ReadCounters(i);
        snapshot.counters[i] = {counters.active, counters.errors, counters.transfers};
    }
    return true;
}

bool DcmStatusSource::CanResetCounters() const
{
    return status_->IsOpen() && !status_->IsReadOnly();
}

void DcmStatusSource::ResetCounters()
{
    if (CanResetCounters())
        status_->ResetCounters();
}

void DcmStatusSource::ReopenIfReplaced()
{
    if (!status_->IsOpen() || !status_->IsOrphaned())
        return;
    // Open the router's new block first; keep showing the old one when that fails or when there
    // is none yet (the router has stopped and removed its block: the monitor must not bring the
    // objects back).
    auto fresh = MonitorStatus();
    fresh->SetCreateMissing(false);
    if (fresh->Open(name_.c_str()))
        status_ = std::move(fresh);
}

} // namespace Ombrel
