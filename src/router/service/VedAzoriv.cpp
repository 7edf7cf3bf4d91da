#include "VedAzoriv.h"

#include "RouterScpFactory.h"

VedAzoriv::VedAzoriv(const std::string& productName, const std::string& productVersion,
                     const std::string& fileVersion)
    : m_scp(CreateRouterScp(productName, productVersion, fileVersion))
{
}

VedAzoriv::~VedAzoriv() = default;

bool VedAzoriv::Run()
{
    return m_scp && m_scp->Run();
}

bool VedAzoriv::IsListening() const
{
    return m_scp && m_scp->IsListening();
}

void VedAzoriv::RequestStop()
{
    if (m_scp)
        m_scp->RequestStop();
}
