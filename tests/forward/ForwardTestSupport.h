#pragma once
// Helpers of the forwarding tests: a configuration with its entities, spool files for a task,
// and the presentation contexts of a list in comparable form.

#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Dicom/config/DcmConfiguration.h"
#include "Dicom/forward/DcmForwardTask.h"
#include "Dicom/scu/DcmPresentationContextList.h"

namespace ForwardTest {

// A configuration for forwarding tests: forwarding on, inline tasks unless changed, one attempt,
// a wait of 1 s, short network timeouts and a store folder that the caller sets.
std::unique_ptr<DcmConfiguration> MakeConfiguration();

// Adds a copy of the entity (see EntityBuilder.h) and returns the added one for changes.
DcmEntity& AddEntity(DcmConfiguration& configuration, const DcmEntity& entity);

// Adds a DICOM file to the task with its SOP class, syntax and Bits Stored, as the process does.
void AddFile(Dicom::DcmForwardTask& task, const std::filesystem::path& file);

// The SOP Instance UID of a DICOM file (empty when unreadable).
std::string InstanceUid(const std::filesystem::path& file);

// A context as (abstract syntax, transfer syntaxes).
using ContextText = std::pair<std::string, std::vector<std::string>>;
std::vector<ContextText> Describe(const DcmPresentationContextList& list);

} // namespace ForwardTest
