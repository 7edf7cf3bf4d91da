#pragma once
// Shared by the core and widget tests of the attribute rule test: a configuration with two
// modalities and given rules, read from a router.xml, and sample files without some elements.

#include <filesystem>
#include <initializer_list>
#include <string>

#include <dcmtk/config/osconfig.h>
#include <dcmtk/dcmdata/dcfilefo.h>

#include "support/DicomFiles.h"
#include "support/TestSupport.h"
#include "Dicom/config/DcmConfiguration.h"

namespace RuleTestSupport {

// "CT scanner" (CT_AE) and "archive" (PACS_AE); the dialog's lists show "archive" first.
inline const char* const kEntities = R"(
  <entities>
    <entitylist>
      <entity alias="CT scanner" aetitle="CT_AE" hostname="ct" port="104" />
      <entity alias="archive" aetitle="PACS_AE" hostname="pacs" port="104" />
    </entitylist>
  </entities>)";

// Rules of the tests; attribute rules stay disabled, which the test does not look at.
inline const char* const kRename = R"(<attribute name="rename"><actionlist>
    <action type="3" tagkey="00100010" sourcestring="ANON^PATIENT"/></actionlist>
    <conditionlist listtype="0"><condition type="2" match="CT_AE"/>
    <condition type="3" match="PACS_AE"/></conditionlist></attribute>)";
inline const char* const kDeleteId = R"(<attribute name="delete id"><actionlist>
    <action type="5" tagkey="00100020"/></actionlist></attribute>)";
inline const char* const kAddAccession = R"(<attribute name="add accession"><actionlist>
    <action type="0" tagkey="00080050" tagvalue="ACC42"/></actionlist></attribute>)";
inline const char* const kAddStudyUid = R"(<attribute name="add study"><actionlist>
    <action type="0" tagkey="0020000d" tagvalue="1.2.3.4"/></actionlist></attribute>)";
// A condition whose pattern backtracks without end on the patient name.
inline const char* const kHostileRegex = R"(<attribute name="hostile"><actionlist>
    <action type="5" tagkey="00100030"/></actionlist><conditionlist listtype="0">
    <condition type="1" tagkey="00100010" match="^(([a-zA-Z0-9^]*)*)*!$" isregex="true"/>
    </conditionlist></attribute>)";

// Reads a router.xml with the two modalities and the rules into config.
inline bool ReadConfiguration(DcmConfiguration& config, const TestSupport::TempDir& dir, const std::string& rules)
{
    const auto path = dir / "router.xml";
    TestSupport::WriteFile(path, std::string(R"(<?xml version="1.0" encoding="UTF-8"?>
<vedazoriv version="3">)") + kEntities +
                                     "<attributes enable=\"false\">" + rules + "</attributes></vedazoriv>\n");
    return config.ReadXMLConfiguration(path.string());
}

// pydicom's CT_small.dcm without the given elements, written as name into dir.
inline std::filesystem::path SampleWithout(const TestSupport::TempDir& dir, const std::string& name,
                                           std::initializer_list<DcmTagKey> keys)
{
    auto file = TestSupport::LoadSample("CT_small.dcm");
    for (const DcmTagKey& key : keys)
        delete file->getDataset()->remove(key);
    const auto path = dir / name;
    if (file->saveFile(path.c_str(), EXS_LittleEndianExplicit).bad())
        return {};
    return path;
}

} // namespace RuleTestSupport
