#include "DJ2KInstanceUID.h"

#include <dcmtk/dcmdata/dccodec.h>
#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcitem.h>

#include <cstdint>
#include <mutex>
#include <random>
#include <string>

OFString DJ2KCreateInstanceUID()
{
    static std::mutex mutex;
    static std::random_device device;
    unsigned __int128 value = 0;
    {
        std::lock_guard<std::mutex> lock(mutex);
        for (int i = 0; i < 4; ++i)
            value = (value << 32) | static_cast<std::uint32_t>(device());
    }
    // RFC 4122 version 4 (random) and variant bits.
    const unsigned __int128 one = 1;
    value &= ~(static_cast<unsigned __int128>(0xF) << 76);
    value |= static_cast<unsigned __int128>(0x4) << 76;
    value &= ~(static_cast<unsigned __int128>(0x3) << 62);
    value |= one << 63;

    std::string digits;
    do {
        digits.insert(digits.begin(), static_cast<char>('0' + static_cast<int>(value % 10)));
        value /= 10;
    } while (value != 0);
    return OFString("2.25.") + digits.c_str();
}

OFCondition DJ2KNewInstance(DcmItem* dataset, const char* purposeScheme, const char* purposeValue,
                            const char* purposeMeaning)
{
    if (dataset == nullptr)
        return EC_IllegalCall;
    OFCondition result =
        DcmCodec::newInstance(dataset, purposeScheme, purposeValue, purposeMeaning);
    if (result.good())
        result = dataset->putAndInsertString(DCM_SOPInstanceUID, DJ2KCreateInstanceUID().c_str());
    return result;
}
