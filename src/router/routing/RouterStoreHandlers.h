#pragma once
// The router's handlers of the store pipeline (StorePipeline.h), each a thin adapter to what the
// router has: the SCP's reports, DcmPseudo, the configuration's attribute rules, the plug-ins'
// dataset handlers, the association's store SCU and the forward module. RouterStorePipeline puts
// them together for one object of an association.

#include "router/routing/StorePipeline.h"

#include <dcmtk/config/osconfig.h>
#include <dcmtk/dcmnet/assoc.h>
#include <dcmtk/dcmnet/dimse.h>

#include <optional>

class cStoreContext;
class VedAzorivScp;
namespace DcmPlugin {
class HandlerRegistry;
}

// The SCP's association reports ("SCP-<n>: "); the answer dumps `response` (null: nothing).
class ScpStoreReports final : public StoreReports {
public:
    ScpStoreReports(VedAzorivScp& scp, T_DIMSE_C_StoreRSP* response) : scp_(scp), response_(response) {}
    void Report(int level, AssociationNumber association, const std::string& text) override;
    // The response takes the status and is dumped (TRACE).
    void Answering(AssociationNumber association, Uint16 status) override;

private:
    VedAzorivScp& scp_;
    T_DIMSE_C_StoreRSP* response_;
};

// DcmPseudo of the association.
class DcmPseudoStep final : public StorePseudonymiser {
public:
    OFCondition Pseudonymise(AssociationNumber association, DcmDataset& dataset) override;
};

// The attribute rules of a configuration (DcmAttributes::process, which keeps no state).
class ConfiguredAttributeRules final : public StoreAttributeRules {
public:
    explicit ConfiguredAttributeRules(const DcmConfiguration& configuration) : configuration_(configuration) {}
    bool Apply(AssociationNumber association, DcmDataset& dataset, const std::string& calling,
               const std::string& called) override;

private:
    const DcmConfiguration& configuration_;
};

// The dataset handlers of a plug-in registry (null: none), offered the datasets of `association`.
class RegisteredPlugins final : public StorePlugins {
public:
    RegisteredPlugins(DcmPlugin::HandlerRegistry* registry, T_ASC_Association* association)
        : registry_(registry), association_(association)
    {
    }
    size_t HandlerCount() const override;
    bool Handle(AssociationNumber association, DcmDataset& dataset) override;

private:
    DcmPlugin::HandlerRegistry* registry_;
    T_ASC_Association* association_;
};

// The routing decision and the store SCU of an association's context.
class StoreScuRouting final : public StoreRouting {
public:
    explicit StoreScuRouting(cStoreContext& context) : context_(context) {}
    bool RouterCalled() const override;
    bool HasDestination() const override;
    bool PassesThrough(const std::string& sopClass, E_TransferSyntax syntax) const override;
    OFCondition Store(const Dicom::ReceivedObject& object, Uint16& status) override;

private:
    cStoreContext& context_;
};

// The forward module.
class ForwardModule final : public StoreForwarding {
public:
    explicit ForwardModule(Dicom::DcmForward& module) : module_(module) {}
    Dicom::DcmForward::Selection Select(DcmDataset* dataset, Dicom::DcmSpoolObject::Bytes asReceived,
                                        const std::string& calling, const std::string& called,
                                        AssociationNumber association) override;
    Dicom::ForwardResult Spool(const Dicom::DcmForward::Selection& selection, const std::string& calling,
                               AssociationNumber association) override;

private:
    Dicom::DcmForward& module_;
};

// The store pipeline on the router's handlers, for one object of the association of `context`
// (whose receive answers with `response`; null: no response, nothing dumped). Made on the
// association's thread, before the object is received; it holds references only.
class RouterStorePipeline {
public:
    RouterStorePipeline(VedAzorivScp& scp, cStoreContext& context, const DcmConfiguration& configuration,
                        T_DIMSE_C_StoreRSP* response);
    RouterStorePipeline(const RouterStorePipeline&) = delete;
    RouterStorePipeline& operator=(const RouterStorePipeline&) = delete;

    StorePipeline& Pipeline() { return pipeline_; }

private:
    ScpStoreReports reports_;
    DcmPseudoStep pseudonymiser_;
    ConfiguredAttributeRules attributeRules_;
    std::optional<RegisteredPlugins> plugins_;
    StoreScuRouting routing_;
    std::optional<ForwardModule> forwarding_;
    StorePipeline pipeline_;
};
