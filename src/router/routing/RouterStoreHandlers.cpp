/*
 * Each store handler here passes its call on to a router object it refers to. The objects are the
 * SCP's reports, a per-call DcmPseudo, the configuration's attribute rules, a plug-in registry,
 * the association's store context and the forward module. RouterStorePipeline owns one of each
 * handler and hands the pipeline references and pointers to them, so that pipeline is usable only
 * while its RouterStorePipeline lives.
 */
#include "router/routing/RouterStoreHandlers.h"

#include "Dicom/config/DcmConfiguration.h"
#include "Dicom/plugin/DcmPlugin.h"
#include "Dicom/scu/DcmPseudo.h"
#include "router/routing/StoreContext.h"
#include "router/routing/VedAzorivScp.h"

void ScpStoreReports::Report(int level, AssociationNumber association, const std::string& text)
{
    scp_.ReportAssociation(level, association, "%s", text.c_str());
}

void ScpStoreReports::Answering(AssociationNumber association, Uint16 status)
{
    if (response_ == nullptr)
        return;
    response_->DimseStatus = status;
    scp_.dumpStoreResponse(association, response_);
}

OFCondition DcmPseudoStep::Pseudonymise(AssociationNumber association, DcmDataset& dataset)
{
    // A new DcmPseudo, bound to the association number, is made for each dataset.
    return DcmPseudo(association).PseudonymizeDataset(dataset);
}

bool ConfiguredAttributeRules::Apply(AssociationNumber association, DcmDataset& dataset, const std::string& calling,
                                     const std::string& called)
{
    return configuration_.attributes.process(association, &dataset, calling, called);
}

size_t RegisteredPlugins::HandlerCount() const
{
    // A null registry counts as zero handlers, and Handle then returns false without calling
    // anything.
    return registry_ != nullptr ? registry_->getHandlerCount() : 0;
}

bool RegisteredPlugins::Handle(AssociationNumber association, DcmDataset& dataset)
{
    // The registry gets the association number as an int and the raw incoming association
    // alongside the dataset.
    return registry_ != nullptr && registry_->handleDataset(static_cast<int>(association), association_, &dataset);
}

bool StoreScuRouting::RouterCalled() const
{
    return context_.noRouting;
}

bool StoreScuRouting::HasDestination() const
{
    // When the router's own AE title was called, this reports no destination even if a store SCU
    // exists, so AllowedForm keeps only the read form.
    return !context_.noRouting && context_.storeScu != nullptr;
}

bool StoreScuRouting::PassesThrough(const std::string& sopClass, E_TransferSyntax syntax) const
{
    // Without a store SCU nothing passes through.
    return context_.storeScu != nullptr && context_.storeScu->PassesThrough(sopClass, syntax);
}

OFCondition StoreScuRouting::Store(const Dicom::ReceivedObject& object, Uint16& status)
{
    // This needs a store SCU; the pipeline's Route calls it only after HasDestination returned
    // true.
    return context_.storeScu->Store(object, status);
}

Dicom::DcmForward::Selection ForwardModule::Select(DcmDataset* dataset, Dicom::DcmSpoolObject::Bytes asReceived,
                                                   const std::string& calling, const std::string& called,
                                                   AssociationNumber association)
{
    return module_.Select(dataset, asReceived, calling, called, association);
}

Dicom::ForwardResult ForwardModule::Spool(const Dicom::DcmForward::Selection& selection, const std::string& calling,
                                          AssociationNumber association)
{
    return module_.Spool(selection, calling, association);
}

namespace {

std::optional<RegisteredPlugins> PluginsOf(const VedAzorivScp& scp, const cStoreContext& context)
{
    if (DcmPlugin::Manager* manager = scp.GetPluginManager())
        return RegisteredPlugins(manager->getHandlerRegistry(), context.association);
    return std::nullopt;
}

// When the SCP has no forward module, the pipeline gets null and reports the module missing if
// forwarding is enabled.
std::optional<ForwardModule> ForwardingOf(const VedAzorivScp& scp)
{
    if (Dicom::DcmForward* module = scp.GetForward())
        return ForwardModule(*module);
    return std::nullopt;
}

} // namespace

// Members are initialised in declaration order, so every handler exists before pipeline_, declared
// last, takes references and pointers to them. Reordering the members would give StorePipeline
// handlers that are not built yet. plugins_ and forwarding_ are engaged only if the SCP has a
// plug-in manager or forward module at this moment; otherwise the pipeline receives null.
RouterStorePipeline::RouterStorePipeline(VedAzorivScp& scp, cStoreContext& context,
                                         const DcmConfiguration& configuration, T_DIMSE_C_StoreRSP* response)
    : reports_(scp, response), attributeRules_(configuration), plugins_(PluginsOf(scp, context)), routing_(context),
      forwarding_(ForwardingOf(scp)),
      pipeline_(configuration, StoreHandlers{reports_, pseudonymiser_, attributeRules_, plugins_ ? &*plugins_ : nullptr,
                                             routing_, forwarding_ ? &*forwarding_ : nullptr})
{
}
