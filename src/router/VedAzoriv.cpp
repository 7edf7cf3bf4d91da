/*
 * Holds the router service that CreateRouterScp builds from the product and file versions. Run and
 * RequestStop pass through to it, and do nothing when creation gave null.
 */
#include "VedAzoriv.h"

#include "RouterScpFactory.h"

VedAzoriv::VedAzoriv(const std::string& productName, const std::string& productVersion,
                     const std::string& fileVersion)
    : m_scp(CreateRouterScp(productName, productVersion, fileVersion))
{
}

VedAzoriv::~VedAzoriv() = default;

void VedAzoriv::Run()
{
    if (m_scp)
        m_scp->Run();
}

void VedAzoriv::RequestStop()
{
    if (m_scp)
        m_scp->RequestStop();
}
