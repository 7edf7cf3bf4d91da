/*
 * Redirects the platform debug output sink into a mutex-guarded list of texts while the object
 * lives, then restores the replaced sink in the destructor. Texts copies the list under the lock,
 * Dump joins that copy, and Clear empties it.
 */
#include "support/DebugCapture.h"

namespace TestSupport {

DebugCapture::DebugCapture()
{
    previous_ = Platform::SetDebugOutputSink([this](std::string_view text) {
        std::lock_guard<std::mutex> lock(mutex_);
        texts_.emplace_back(text);
    });
}

DebugCapture::~DebugCapture()
{
    Platform::SetDebugOutputSink(std::move(previous_));
}

std::vector<std::string> DebugCapture::Texts() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return texts_;
}

std::string DebugCapture::Dump() const
{
    std::string all;
    for (const std::string& text : Texts())
        all += text + "\n";
    return all;
}

void DebugCapture::Clear()
{
    std::lock_guard<std::mutex> lock(mutex_);
    texts_.clear();
}

} // namespace TestSupport
