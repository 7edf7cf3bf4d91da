#include "common/ProcessStatus.h"

#include <atomic>

cProcessStatus::~cProcessStatus()
{
    processStatus_ = nullptr;
}

bool cProcessStatus::Open(const char* name)
{
    processStatus_ = nullptr;
    if (name == nullptr || *name == '\0')
        return false;
    if (!Create(sizeof(ProcessStatusData), name))
        return false;
    // A block created new was zeroed by Create before any other process could attach, so no
    // further reset is needed (a later one could wipe what another opener already counted).
    processStatus_ = static_cast<ProcessStatusData*>(GetView());
    return true;
}

void cProcessStatus::Reset()
{
    if (processStatus_ == nullptr || !Lock())
        return;
    // Other processes read the fields without the mutex: store each one atomically.
    auto* field = reinterpret_cast<int32_t*>(processStatus_);
    for (size_t i = 0; i < sizeof(ProcessStatusData) / sizeof(int32_t); ++i)
        std::atomic_ref<int32_t>(field[i]).store(0, std::memory_order_relaxed);
    Unlock();
}

void cProcessStatus::SetState(int32_t state)
{
    if (processStatus_ == nullptr || IsReadOnly())
        return;
    std::atomic_ref<int32_t>(processStatus_->state).store(state);
}

int32_t cProcessStatus::GetState() const
{
    if (processStatus_ == nullptr)
        return 0;
    return std::atomic_ref<int32_t>(processStatus_->state).load();
}
