#pragma once
// Helpers of the configuration tests: a text form of every setting (so two configurations can be
// compared with a readable difference) and small router.xml fixtures.

#include "Dicom/config/DcmConfiguration.h"
#include "support/LogCapture.h"
#include "support/TestSupport.h"

#include <string>
#include <vector>

namespace ConfigTest {

// Every setting of the configuration, one per line; pass phrases included.
std::string Describe(const DcmConfiguration& config);

// A version-3 file holding `body` inside the root element.
std::string Version3(const std::string& body);

// tests/config/data/<name>
TestSupport::fs::path DataFile(const std::string& name);

// Runs xmllint --noout on the file; empty when it is well-formed, else xmllint's complaint.
std::string XmlLintErrors(const TestSupport::fs::path& file);

// The captured records at WARN and above, in order.
std::vector<TestSupport::LogRecord> WarningsAndErrors(const TestSupport::LogCapture& log);

} // namespace ConfigTest
