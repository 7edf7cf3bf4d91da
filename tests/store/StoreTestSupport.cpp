#include "StoreTestSupport.h"

#include "DJ2KDecoderRegistration.h"
#include "DJ2KEncoderRegistration.h"
#include "TestSupport.h"

#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcrledrg.h>
#include <dcmtk/dcmdata/dcrleerg.h>
#include <dcmtk/dcmjpeg/djdecode.h>
#include <dcmtk/dcmjpeg/djencode.h>
#include <dcmtk/dcmjpls/djdecode.h>
#include <dcmtk/dcmjpls/djencode.h>

#include <gtest/gtest.h>

#include <mutex>

namespace storetest {

void RegisterCodecs()
{
    static std::once_flag once;
    std::call_once(once, [] {
        DJDecoderRegistration::registerCodecs();
        DJEncoderRegistration::registerCodecs();
        DJLSDecoderRegistration::registerCodecs();
        // Raw mode: the toolkit's cooked JPEG-LS encoder overruns its buffer on images that do
        // not compress (noise, tiny colour images).
        DJLSEncoderRegistration::registerCodecs(0, 0, 0, 0, OFFalse);
        DcmRLEDecoderRegistration::registerCodecs();
        DcmRLEEncoderRegistration::registerCodecs();
        DJ2KDecoderRegistration::registerCodecs();
        DJ2KEncoderRegistration::registerCodecs();
    });
}

std::unique_ptr<DcmFileFormat> Load(const std::filesystem::path& file)
{
    auto format = std::make_unique<DcmFileFormat>();
    const OFCondition status = format->loadFile(file.c_str());
    EXPECT_TRUE(status.good()) << file << ": " << status.text();
    // Read every value now, so the dataset no longer depends on the file.
    format->loadAllDataIntoMemory();
    return format;
}

std::unique_ptr<DcmFileFormat> LoadSample(const std::string& name)
{
    return Load(testsupport::SamplePath(name));
}

Bytes DecodedPixels(const DcmDataset& dataset)
{
    DcmDataset copy(dataset);
    if (copy.chooseRepresentation(EXS_LittleEndianExplicit, nullptr).bad())
        return {};
    const Uint8* data = nullptr;
    unsigned long count = 0;
    if (copy.findAndGetUint8Array(DCM_PixelData, data, &count).bad() || data == nullptr)
        return {};
    return Bytes(data, data + count);
}

std::string Text(DcmItem& item, const DcmTagKey& key)
{
    OFString value;
    if (item.findAndGetOFString(key, value).bad())
        return {};
    return value.c_str();
}

} // namespace storetest
