/*
 * Chooses the calling AE title for an echo and warns when the router's access list would refuse
 * it; the echo itself runs through the owned SCU and is reduced to success or failure.
 */
#include "configurator/core/dialogs/DcmEchoTest.h"

#include "Dicom/config/DcmEntities.h"

namespace Telvane {

EchoPlan PlanEcho(const DcmEntities& entities, const EchoSettings& settings)
{
    EchoPlan plan;
    plan.callingAETitle = settings.localAETitle;
    // Without the host list, the router's own AE title goes out and the access list is not
    // consulted.
    if (!settings.useHostList)
        return plan;
    const std::string& choice = settings.hostListChoice;
    DcmEntity entity;
    // When the choice names no entity, the router's AE title stays, yet the access check still
    // runs and a warning names the choice.
    if (entities.FindEntity(choice, entity))
        plan.callingAETitle = entity.aetitle;
    if (!entities.IsAccessAllowed(settings.remoteAETitle, plan.callingAETitle))
        plan.warning = "WARNING:\t" + choice + " not in router access list for " + settings.remoteAETitle +
                       "\r\nWARNING:\tRouter will refuse real requests of " + choice + " to " + settings.remoteAETitle +
                       "\r\n";
    return plan;
}

std::unique_ptr<DcmEchoTest> DcmEchoTest::Create(EchoReportSink sink)
{
    // The constructor is private, so make_unique cannot reach it.
    return std::unique_ptr<DcmEchoTest>(new DcmEchoTest(std::move(sink)));
}

bool DcmEchoTest::Echo(const std::string& callingAETitle, const std::string& calledAETitle, const std::string& host,
                       unsigned int port)
{
    return scu_.Echo(callingAETitle, calledAETitle, host, port).good();
}

} // namespace Telvane
