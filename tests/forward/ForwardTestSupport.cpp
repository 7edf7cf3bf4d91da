/*
 * Builds the inputs the forwarding tests give to DcmConfiguration and DcmForwardTask: a
 * configuration with forwarding on and short timings, entities looked up again by AE title after
 * adding, spool files read with DCMTK for their SOP class, original transfer syntax and Bits
 * Stored, and presentation contexts reduced to comparable pairs.
 */
#include "ForwardTestSupport.h"

#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcfilefo.h>
#include <dcmtk/dcmdata/dcxfer.h>

#include <gtest/gtest.h>

#include "Dicom/core/DcmUtils.h"
#include "support/TestSupport.h"

namespace ForwardTest {

std::unique_ptr<DcmConfiguration> MakeConfiguration()
{
    auto configuration = std::make_unique<DcmConfiguration>();
    configuration->enableforward = true;
    configuration->asynchron = false;
    configuration->retries = 1;
    configuration->waittime = 1;
    configuration->acsetimeout = 5;
    configuration->dimsetimeout = 10;
    return configuration;
}

DcmEntity& AddEntity(DcmConfiguration& configuration, const DcmEntity& entity)
{
    configuration.entities.AddEntity(entity);
    // The first entity whose AE title matches is returned, so an earlier entry with the same title
    // is handed back instead of the new one.
    for (auto& added : configuration.entities.entitylist)
        if (added.aetitle == entity.aetitle)
            return added;
    // The test is marked failed but goes on, using the last entry.
    ADD_FAILURE() << "entity " << entity.aetitle << " not added";
    return configuration.entities.entitylist.back();
}

void AddFile(Dicom::DcmForwardTask& task, const std::filesystem::path& file)
{
    DcmFileFormat format;
    std::string sopClass;
    std::string syntax;
    int bits = 0;
    // A file that cannot be loaded is still added, with an empty SOP class and syntax and bits 0.
    if (format.loadFile(file.c_str()).good()) {
        OFString text;
        if (format.getDataset()->findAndGetOFString(DCM_SOPClassUID, text).good())
            sopClass = text.c_str();
        // The syntax is the one the file was read in.
        syntax = DcmXfer(format.getDataset()->getOriginalXfer()).getXferID();
        bits = Dicom::getBitsStored(format.getDataset());
    }
    task.AddFile(file.string(), sopClass, syntax, bits);
}

std::string InstanceUid(const std::filesystem::path& file)
{
    DcmFileFormat format;
    OFString uid;
    // The dataset is queried only after a good load, and either failure gives an empty UID.
    if (format.loadFile(file.c_str()).bad() || format.getDataset()->findAndGetOFString(DCM_SOPInstanceUID, uid).bad())
        return {};
    return uid.c_str();
}

std::vector<ContextText> Describe(const DcmPresentationContextList& list)
{
    std::vector<ContextText> out;
    for (const auto& context : list)
        out.emplace_back(context.GetAbstractSyntax(), context.GetTransferSyntaxes());
    return out;
}

} // namespace ForwardTest
