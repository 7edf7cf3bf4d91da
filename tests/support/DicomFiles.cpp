#include "DicomFiles.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

namespace testsupport {

std::unique_ptr<DcmFileFormat> LoadDicomFile(const std::filesystem::path& file)
{
    auto format = std::make_unique<DcmFileFormat>();
    const OFCondition status = format->loadFile(file.c_str());
    EXPECT_TRUE(status.good()) << file << ": " << status.text();
    format->loadAllDataIntoMemory();
    return format;
}

std::unique_ptr<DcmFileFormat> LoadSample(const std::string& name)
{
    return LoadDicomFile(SamplePath(name));
}

std::unique_ptr<DcmDataset> LoadSampleDataset(const std::string& name)
{
    return std::unique_ptr<DcmDataset>(LoadSample(name)->getAndRemoveDataset());
}

std::string Text(DcmItem& item, const DcmTagKey& key, unsigned long pos)
{
    OFString value;
    if (item.findAndGetOFString(key, value, pos).bad())
        return {};
    return value.c_str();
}

bool Dump2Dcm(const std::string& dump, const std::filesystem::path& file)
{
    const std::filesystem::path text = file.string() + ".dump";
    WriteFile(text, dump);
    const auto result = Run({"dump2dcm", "-q", "+te", text.string(), file.string()});
    std::filesystem::remove(text);
    EXPECT_EQ(0, result.code) << result.err;
    return result.code == 0;
}

} // namespace testsupport
