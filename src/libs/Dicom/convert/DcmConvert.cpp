/*
 * Changes a DCMTK dataset's transfer syntax in place and logs each step under the converter's
 * name. convert wraps convertDataset to absorb exceptions; convertDataset goes through little
 * endian explicit when both syntaxes are compressed, builds a codec parameter through
 * MakeParameter from the optional settings, and confirms that the dataset can be written in the
 * target afterwards. ConvertibleTransferSyntaxes lists the UIDs of the syntaxes offered.
 */
#include "Dicom/convert/DcmConvert.h"

#include <memory>
#include <utility>

#include <dcmtk/dcmjpeg/djrplol.h>
#include <dcmtk/dcmjpeg/djrploss.h>
#include <dcmtk/dcmjpls/djrparam.h>

#include "dcmj2k/DJ2KRepresentationParameter.h"
#include "common/DcmStopWatch.h"
#include "common/NumberText.h"
#include "common/RouterLog.h"

std::string XferText(const DcmXfer& xfer)
{
    std::string text = xfer.getXferID();
    text += "/";
    text += xfer.getXferName();
    return text;
}

std::ostream& operator<<(std::ostream& out, const DcmXfer& xfer)
{
    return out << XferText(xfer);
}

DcmConvert::DcmConvert(std::string name) : name_(std::move(name))
{
}

OFCondition DcmConvert::convert(DcmDataset* dataset, const DcmXfer& target, const Dicom::DcmCodecParams* params) const
{
    try {
        return convertDataset(dataset, target, params);
    } catch (...) {
        OFLOG_ERROR(RouterLogger(), name_ << ": Unknown exception");
        // Any exception counts as a failed conversion, so callers only ever see an OFCondition.
        return EC_CannotChangeRepresentation;
    }
}

namespace {

// The representation parameter for the target syntax (null: the codec's defaults), with the
// DEBUG line that names the kind of conversion.
std::unique_ptr<DcmRepresentationParameter> MakeParameter(const std::string& name, E_TransferSyntax target,
                                                          const Dicom::DcmCodecParams& params)
{
    // Syntaxes not listed, such as RLE, the uncompressed ones and JPEG 2000 lossless only, get
    // null, and their codec uses its defaults.
    switch (target) {
    case EXS_JPEGProcess1:
    case EXS_JPEGProcess2_4:
    case EXS_JPEGProcess3_5:
    case EXS_JPEGProcess6_8:
    case EXS_JPEGProcess7_9:
    case EXS_JPEGProcess10_12:
    case EXS_JPEGProcess11_13:
    case EXS_JPEGProcess16_18:
    case EXS_JPEGProcess17_19:
    case EXS_JPEGProcess20_22:
    case EXS_JPEGProcess21_23:
    case EXS_JPEGProcess24_26:
    case EXS_JPEGProcess25_27:
        OFLOG_DEBUG(RouterLogger(), name << ": Conversion is lossy (JPEG quality " << params.jpeg.quality << ")");
        return std::make_unique<DJ_RPLossy>(params.jpeg.quality);
    case EXS_JPEGProcess14:
    case EXS_JPEGProcess15:
    case EXS_JPEGProcess28:
    case EXS_JPEGProcess29:
    case EXS_JPEGProcess14SV1:
        OFLOG_DEBUG(RouterLogger(), name << ": Conversion is lossless");
        // The selection value and point transform come from the settings.
        return std::make_unique<DJ_RPLossless>(params.jpeg.sv, params.jpeg.pt);
    case EXS_JPEGLSLossless:
        OFLOG_DEBUG(RouterLogger(), name << ": Conversion is lossless");
        return std::make_unique<DJLSRepresentationParameter>(params.jpegls.deviation, OFTrue);
    case EXS_JPEGLSLossy:
        OFLOG_DEBUG(RouterLogger(), name << ": Conversion is lossy");
        return std::make_unique<DJLSRepresentationParameter>(params.jpegls.deviation, OFFalse);
    case EXS_JPEG2000:
        // A ratio of 1 is logged as lossless; any other value asks the JPEG 2000 codec for roughly
        // that compression.
        if (params.jpeg2000.ratio == 1)
            OFLOG_DEBUG(RouterLogger(), name << ": Conversion is lossless");
        else
            OFLOG_DEBUG(RouterLogger(),
                        name << ": Conversion is lossy (JPEG 2000 ratio ~1:" << params.jpeg2000.ratio << ")");
        return std::make_unique<DJ2KRepresentationParameter>(params.jpeg2000.ratio);
    default: return nullptr;
    }
}

} // namespace

OFCondition DcmConvert::convertDataset(DcmDataset* dataset, const DcmXfer& target,
                                       const Dicom::DcmCodecParams* params) const
{
    if (dataset == nullptr)
        return EC_IllegalParameter;

    const E_TransferSyntax targetXfer = target.getXfer();
    // Compared with the syntax the dataset was read or received in, not its current
    // representation.
    const DcmXfer source(dataset->getOriginalXfer());
    if (targetXfer == source.getXfer())
        return EC_Normal;

    OFLOG_INFO(RouterLogger(), name_ << ": Convert dataset: '" << XferText(source) << " -> '" << XferText(target));
    DcmStopWatch watch;

    // Compressed to compressed is done in two steps: first decompressed to little endian explicit,
    // then compressed into the target.
    if (source.isEncapsulated() && target.isEncapsulated()) {
        OFLOG_DEBUG(RouterLogger(),
                    name_ << ": Convert to 'Little Endian Explicit' first (direct transcoding not supported)");
        const OFCondition decoded = dataset->chooseRepresentation(EXS_LittleEndianExplicit, nullptr);
        if (decoded.bad())
            return decoded;
    }

    std::unique_ptr<DcmRepresentationParameter> parameter;
    // Without settings no parameter is made, and chooseRepresentation gets null.
    if (params != nullptr)
        parameter = MakeParameter(name_, targetXfer, *params);

    OFCondition result = dataset->chooseRepresentation(targetXfer, parameter.get());
    if (result.bad()) {
        OFLOG_ERROR(RouterLogger(),
                    name_ << ": Conversion to " << XferText(target) << " failed (" << result.text() << ")");
        return result;
    }

    // The two length calculations walk the whole dataset, so they run only when the INFO line will
    // be written.
    if (RouterLogger().isEnabledFor(OFLogger::INFO_LOG_LEVEL)) {
        const double seconds = watch.GetElapsedSeconds();
        const double sourceLength = dataset->calcElementLength(source.getXfer(), EET_UndefinedLength);
        const double targetLength = dataset->calcElementLength(targetXfer, EET_UndefinedLength);
        // Target over source: 10,000,000 source bytes compressed to 2,500,000 log "1:0.25"; a zero
        // source length logs 1.
        const double ratio = sourceLength > 0 ? targetLength / sourceLength : 1.0;
        OFLOG_INFO(RouterLogger(), name_ << ": Converted in " << FixedText(seconds, 3)
                                         << " seconds, compression ratio 1:" << FixedText(ratio, 2));
    }

    // A good chooseRepresentation alone is not taken as success; the dataset must also be writable
    // in the target syntax.
    if (!dataset->canWriteXfer(targetXfer, EXS_Unknown)) {
        result = EC_CannotChangeRepresentation;
        OFLOG_ERROR(RouterLogger(),
                    name_ << ": Conversion to " << XferText(target) << " failed (" << result.text() << ")");
        return result;
    }

    OFLOG_DEBUG(RouterLogger(), name_ << ": Conversion to " << XferText(target) << " successful");
    return EC_Normal;
}

std::vector<std::string> ConvertibleTransferSyntaxes()
{
    // The order here is the order of the returned UIDs.
    static const E_TransferSyntax kConvertible[] = {
        EXS_LittleEndianExplicit,
        EXS_BigEndianExplicit,
        EXS_LittleEndianImplicit,
        EXS_JPEGProcess1,
        EXS_JPEGProcess2_4,
        EXS_JPEGProcess3_5,
        EXS_JPEGProcess6_8,
        EXS_JPEGProcess7_9,
        EXS_JPEGProcess10_12,
        EXS_JPEGProcess11_13,
        EXS_JPEGProcess14,
        EXS_JPEGProcess15,
        EXS_JPEGProcess16_18,
        EXS_JPEGProcess17_19,
        EXS_JPEGProcess20_22,
        EXS_JPEGProcess21_23,
        EXS_JPEGProcess24_26,
        EXS_JPEGProcess25_27,
        EXS_JPEGProcess28,
        EXS_JPEGProcess29,
        EXS_JPEGProcess14SV1,
        EXS_JPEGLSLossless,
        EXS_JPEGLSLossy,
        EXS_RLELossless,
        EXS_DeflatedLittleEndianExplicit,
        EXS_JPEG2000LosslessOnly,
        EXS_JPEG2000,
    };
    std::vector<std::string> uids;
    for (const E_TransferSyntax syntax : kConvertible)
        uids.emplace_back(DcmXfer(syntax).getXferID());
    return uids;
}
