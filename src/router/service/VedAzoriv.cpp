/*
 * Forwards Run, IsListening and RequestStop to the SCP from CreateRouterScp; with no SCP, Run and
 * IsListening give false.
 */
#include "router/service/VedAzoriv.h"

#include "router/routing/RouterScpFactory.h"

VedAzoriv::VedAzoriv(const std::string& productName, const std::string& productVersion, const std::string& fileVersion)
    : scp_(CreateRouterScp(productName, productVersion, fileVersion))
{
}

VedAzoriv::~VedAzoriv() = default;

bool VedAzoriv::Run()
{
    return scp_ && scp_->Run();
}

bool VedAzoriv::IsListening() const
{
    return scp_ && scp_->IsListening();
}

void VedAzoriv::RequestStop()
{
    if (scp_)
        scp_->RequestStop();
}
