#pragma once
// The router: owns the one SCP and runs its server loop.

#include "router/scp/DcmBaseSCP.h"

#include <memory>
#include <string>

class VedAzoriv {
public:
    // Creates the SCP with the product strings.
    VedAzoriv(const std::string& productName, const std::string& productVersion, const std::string& fileVersion);
    virtual ~VedAzoriv();
    VedAzoriv(const VedAzoriv&) = delete;
    VedAzoriv& operator=(const VedAzoriv&) = delete;

    // Runs the SCP's server loop (DcmBaseSCP::Run) when the SCP exists; returns when it ends,
    // with the loop's result (false without an SCP).
    bool Run();
    // True while the SCP listens (DcmBaseSCP::IsListening). Any thread.
    bool IsListening() const;
    // Asks the SCP to stop (any thread).
    void RequestStop();

private:
    std::unique_ptr<DcmBaseSCP> scp_;
};
