/*
 * Calls the logic layer's InitLogging and, when it reports a problem text, shows that text in one
 * critical box. The log it made is returned either way.
 */
#include "configurator/ui/app/ConfiguratorLogging.h"

#include <string>

#include <QString>

#include "configurator/core/app/ConfiguratorLoggingLogic.h"
#include "gui/Prompter.h"
#include "configurator/ui/controls/DialogParts.h"

std::unique_ptr<Dicom::DcmLog> InitLogging(Prompter& prompter, QWidget* parent, const DcmConfiguration* configuration)
{
    std::string problem;
    std::unique_ptr<Dicom::DcmLog> log = Telvane::InitLogging(configuration, problem);
    if (!problem.empty())
        prompter.Message(parent, Prompter::Icon::Critical, kTelvane, QString::fromStdString(problem));
    return log;
}
