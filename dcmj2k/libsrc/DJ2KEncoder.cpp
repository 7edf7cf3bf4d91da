/*
 * Compresses uncompressed frames into raw JPEG 2000 codestreams for two toolkit codecs that differ
 * only in the transfer syntax they report. encode finds the dataset that holds the pixel data and
 * chooses reversible or irreversible coding. It then calls encodeCooked, which reads the stored
 * values through DicomImage and moves high-bit overlays out. encodeCooked compresses each frame
 * with compressCookedFrame into a new pixel sequence and rewrites the bit-depth attributes.
 * getImage and pixelToImage copy one frame's samples into an OpenJPEG image. After lossy coding,
 * encode also updates Image Type, Derivation Description and the lossy compression attributes, and
 * may assign a new instance UID or convert to Secondary Capture.
 */
#include "dcmj2k/DJ2KEncoder.h"

#include "dcmj2k/DJ2KCodecParameter.h"
#include "dcmj2k/DJ2KCommon.h"
#include "dcmj2k/DJ2KInstanceUID.h"
#include "dcmj2k/DJ2KOpenJpeg.h"
#include "dcmj2k/DJ2KRepresentationParameter.h"

#include <dcmtk/dcmdata/dcdatset.h>
#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcitem.h>
#include <dcmtk/dcmdata/dcpixseq.h>
#include <dcmtk/dcmdata/dcpxitem.h>
#include <dcmtk/dcmdata/dcstack.h>
#include <dcmtk/dcmdata/dcvrpobw.h>
#include <dcmtk/dcmdata/dcxfer.h>
#include <dcmtk/dcmimage/diregist.h> // colour images for DicomImage
#include <dcmtk/dcmimgle/dcmimage.h>
#include <dcmtk/dcmimgle/dipixel.h>
#include <dcmtk/ofstd/ofstd.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

namespace {

// Copies count samples of each plane, starting at sample frame * count, into the components.
template <typename T>
void CopyPlanes(const void* data, int planes, opj_image_t* image, unsigned long count, unsigned long frame)
{
    // Monochrome intermediate data are one array; colour data are an array of plane pointers.
    const T* const* planePointers = planes == 1 ? nullptr : static_cast<const T* const*>(data);
    // Each component receives count values, with the source offset by frame * count: frame 2 of
    // 100-pixel frames reads samples 200 to 299. The cast to OPJ_INT32 keeps the sign of Sint8 and
    // Sint16 samples.
    for (int c = 0; c < planes; ++c) {
        const T* in = (planes == 1 ? static_cast<const T*>(data) : planePointers[c]) + frame * count;
        OPJ_INT32* out = image->comps[c].data;
        for (unsigned long k = 0; k < count; ++k)
            out[k] = static_cast<OPJ_INT32>(in[k]);
    }
}

// Fills an already created OpenJPEG image with one frame. Returns false with an error message when
// the intermediate data are missing, too short, or neither 8 nor 16 bit.
bool pixelToImage(const DiPixel* pixel, opj_image_t* image, unsigned long count, unsigned long frame)
{
    const void* data = pixel->getData();
    // The data must hold every frame up to this one: frame 1 of 100-pixel frames needs at least
    // 200 values.
    if (data == nullptr || pixel->getCount() < (frame + 1) * count) {
        DCMJ2K_ERROR("Invalid raw pixel data");
        return false;
    }
    const int planes = pixel->getPlanes();
    // Colour data are an array of plane pointers, and each one is checked before CopyPlanes
    // dereferences it.
    if (planes != 1) {
        const void* const* pointers = static_cast<const void* const*>(data);
        for (int c = 0; c < planes; ++c)
            if (pointers[c] == nullptr) {
                DCMJ2K_ERROR("Invalid raw pixel data");
                return false;
            }
    }
    switch (pixel->getRepresentation()) {
    case EPR_Uint8: CopyPlanes<Uint8>(data, planes, image, count, frame); return true;
    case EPR_Sint8: CopyPlanes<Sint8>(data, planes, image, count, frame); return true;
    case EPR_Uint16: CopyPlanes<Uint16>(data, planes, image, count, frame); return true;
    case EPR_Sint16: CopyPlanes<Sint16>(data, planes, image, count, frame); return true;
    default: DCMJ2K_ERROR("Invalid pixel representation"); return false;
    }
}

// Builds an OpenJPEG image for one frame, with precision from DicomImage's depth and signedness
// from the pixel representation. Returns null for an unsupported depth, sample count or
// representation, and destroys a partly built image when copying fails.
opj_image_t* getImage(const DicomImage* image, unsigned long frame, const opj_cparameters_t& parameters)
{
    const DiPixel* pixel = image->getInterData();
    const int bits = pixel != nullptr ? image->getDepth() : 0;
    if (bits < 1 || bits > 16) {
        DCMJ2K_ERROR("Invalid bit depth of " << bits);
        return nullptr;
    }
    if (pixel == nullptr) {
        DCMJ2K_ERROR("Invalid pixel data");
        return nullptr;
    }
    const int planes = pixel->getPlanes();
    OPJ_COLOR_SPACE colourSpace;
    // Only one or three planes are accepted; three are labelled sRGB for RGB and YBR_FULL data
    // alike.
    if (planes == 1)
        colourSpace = OPJ_CLRSPC_GRAY;
    else if (planes == 3)
        colourSpace = OPJ_CLRSPC_SRGB;
    else {
        DCMJ2K_ERROR("Invalid samples per pixel of " << planes);
        return nullptr;
    }
    OPJ_UINT32 sgnd;
    switch (pixel->getRepresentation()) {
    case EPR_Uint8:
    case EPR_Uint16: sgnd = 0; break;
    case EPR_Sint8:
    case EPR_Sint16: sgnd = 1; break;
    default: return nullptr;
    }
    const OPJ_UINT32 columns = static_cast<OPJ_UINT32>(image->getWidth());
    const OPJ_UINT32 rows = static_cast<OPJ_UINT32>(image->getHeight());
    // The array has room for three components; only the first planes entries are filled and used.
    opj_image_cmptparm_t components[3];
    std::memset(components, 0, sizeof(components));
    for (int c = 0; c < planes; ++c) {
        components[c].dx = static_cast<OPJ_UINT32>(parameters.subsampling_dx);
        components[c].dy = static_cast<OPJ_UINT32>(parameters.subsampling_dy);
        components[c].w = columns;
        components[c].h = rows;
        components[c].x0 = 0;
        components[c].y0 = 0;
        components[c].prec = static_cast<OPJ_UINT32>(bits);
        components[c].sgnd = sgnd;
    }
    opj_image_t* result = opj_image_create(static_cast<OPJ_UINT32>(planes), components, colourSpace);
    if (result == nullptr) {
        DCMJ2K_FATAL("Failed to create image data");
        return nullptr;
    }
    result->x0 = static_cast<OPJ_UINT32>(parameters.image_offset_x0);
    result->y0 = static_cast<OPJ_UINT32>(parameters.image_offset_y0);
    // The image area ends one past the last sampled position. With offset 0, dx 1 and 512 columns,
    // x1 is 0 + 511 * 1 + 1 = 512.
    result->x1 = result->x0 + (columns - 1) * components[0].dx + 1;
    result->y1 = result->y0 + (rows - 1) * components[0].dy + 1;
    // count is columns * rows, one frame's pixels in each plane.
    if (!pixelToImage(pixel, result, static_cast<unsigned long>(columns) * rows, frame)) {
        opj_image_destroy(result);
        return nullptr;
    }
    return result;
}

// Number of resolution levels for a frame: at most 6, and never more than the smaller side
// allows; at least 1 (a codestream always has one resolution, even for a single pixel).
int NumberOfResolutions(unsigned long columns, unsigned long rows)
{
    // Halving both sides until one reaches zero counts the levels. 512 x 512 hits the cap of 6. 4
    // x 4 gives 2 (halves 2, then 1). 2 x 2 gives 1, and 1 x 1 gives 0, which the final max raises
    // to 1.
    unsigned long c = columns / 2, r = rows / 2;
    int n = 0;
    // n can reach 7 before this test ends the loop; the final min clamps it back to 6.
    while (c != 0 && r != 0 && n <= 6) {
        ++n;
        const unsigned long previous = c;
        c /= 2;
        r /= 2;
        if (previous < 2)
            break;
    }
    return std::max(1, std::min(n, 6));
}

// The toolkit's general number format: 5 significant digits, upper-case exponent.
OFString RatioText(double ratio)
{
    char text[64];
    OFStandard::ftoa(text, sizeof(text), ratio, OFStandard::ftoa_uppercase, 0, 5);
    return OFString(text);
}

size_t CountBackslashes(const OFString& text)
{
    return static_cast<size_t>(std::count(text.begin(), text.end(), '\\'));
}

// The present values of a multi-valued element with a backslash after them, ready for one more
// value; empty when the element is missing or empty.
OFString ValuesToAppendTo(DcmItem* dataset, const DcmTagKey& key)
{
    // A Lossy Image Compression Ratio of "10\20" yields "10\20\". A failed lookup or an empty
    // value yields an empty string, so no leading backslash is written.
    OFString values;
    if (dataset->findAndGetOFStringArray(key, values).good() && !values.empty())
        values += "\\";
    else
        values.clear();
    return values;
}

// Writes a US value and tells whether it differs from what was there.
OFCondition PutUint16(DcmItem* dataset, const DcmTagKey& key, Uint16 value, OFBool& changed)
{
    Uint16 old = 0;
    // An absent element or a different value counts as a change. An equal value leaves both the
    // dataset and changed untouched.
    if (dataset->findAndGetUint16(key, old).good() && old == value)
        return EC_Normal;
    changed = OFTrue;
    return dataset->putAndInsertUint16(key, value);
}

} // namespace

OFCondition DJ2KEncoderBase::decode(const DcmRepresentationParameter*, DcmPixelSequence*, DcmPolymorphOBOW&,
                                    const DcmCodecParameter*, const DcmStack&, OFBool&) const
{
    return EC_IllegalCall;
}

OFCondition DJ2KEncoderBase::decodeFrame(const DcmRepresentationParameter*, DcmPixelSequence*, const DcmCodecParameter*,
                                         DcmItem*, Uint32, Uint32&, void*, Uint32, OFString&) const
{
    return EC_IllegalCall;
}

OFCondition DJ2KEncoderBase::encode(const E_TransferSyntax, const DcmRepresentationParameter*, DcmPixelSequence*,
                                    const DcmRepresentationParameter*, DcmPixelSequence*&, const DcmCodecParameter*,
                                    DcmStack&, OFBool&) const
{
    return EC_IllegalCall;
}

// Any unencapsulated syntax may be compressed, but only into this encoder's own syntax, so each
// registered encoder answers for exactly one target.
OFBool DJ2KEncoderBase::canChangeCoding(const E_TransferSyntax oldRepType, const E_TransferSyntax newRepType) const
{
    return DcmXfer(oldRepType).isNotEncapsulated() && newRepType == supportedTransferSyntax();
}

OFCondition DJ2KEncoderBase::determineDecompressedColorModel(const DcmRepresentationParameter*, DcmPixelSequence*,
                                                             const DcmCodecParameter*, DcmItem*, OFString&) const
{
    return EC_IllegalCall;
}

OFCondition DJ2KEncoderBase::encode(const Uint16* /*pixelData*/, const Uint32 /*length*/,
                                    const DcmRepresentationParameter* toRepParam, DcmPixelSequence*& pixSeq,
                                    const DcmCodecParameter* cp, DcmStack& objStack, OFBool& removeOldRep) const
{
    // The top of the stack is the pixel data element. Popping it from a copy exposes the item or
    // dataset that contains it, without touching the caller's stack.
    DcmStack localStack(objStack);
    if (localStack.card() > 0)
        (void)localStack.pop();
    DcmObject* dobject = localStack.top();
    if (dobject == nullptr || (dobject->ident() != EVR_dataset && dobject->ident() != EVR_item))
        return EC_InvalidTag;
    if (cp == nullptr)
        return EC_IllegalCall;
    DcmItem* dataset = static_cast<DcmItem*>(dobject);
    const DJ2KCodecParameter* djcp = static_cast<const DJ2KCodecParameter*>(cp);

    Sint32 ratio = 1;
    if (toRepParam != nullptr) {
        const char* name = toRepParam->className();
        // The class name is compared before the cast, so a representation parameter belonging to
        // another codec is rejected rather than misread.
        if (name == nullptr || std::strcmp(name, "DJ2KRepresentationParameter") != 0)
            return EC_IllegalParameter;
        ratio = static_cast<const DJ2KRepresentationParameter*>(toRepParam)->getRatio();
    }
    // The lossless-only encoder ignores the ratio. The other encoder is reversible only for ratio
    // 1, so ratio 10 asks for irreversible coding at that rate.
    const OFBool lossless = supportedTransferSyntax() == EXS_JPEG2000LosslessOnly || ratio == 1;

    double compressionRatio = 0.0;
    OFBool changed = OFFalse;
    OFCondition result = encodeCooked(dataset, ratio, lossless, pixSeq, djcp, compressionRatio, changed);
    if (result.bad())
        return result;

    // Instance and lossy attributes change only in a top-level dataset, never in a nested item.
    if (dataset->ident() == EVR_dataset) {
        const Sint32 uidCreation = djcp->getUIDCreation();
        // With default UID creation, a lossless result keeps its UID and a lossy one gets a new
        // one. Always and Never override this in both cases, and conversion to Secondary Capture
        // forces a new UID.
        const OFBool newUID =
            djcp->getConvertToSC() || (lossless ? uidCreation == DJ2KCodecParameter::UIDCreationAlways
                                                : uidCreation != DJ2KCodecParameter::UIDCreationNever);
        if (newUID) {
            result = DJ2KNewInstance(dataset, "DCM", "121320", "Uncompressed predecessor");
            changed = OFTrue;
        }
        // changed is set before these updates run, so removeOldRep is raised even when one of the
        // chained updates fails.
        if (!lossless) {
            changed = OFTrue;
            if (result.good())
                result = DcmCodec::updateImageType(dataset);
            if (result.good())
                result = updateDerivationDescription(dataset, compressionRatio);
            if (result.good())
                result = updateLossyCompressionRatio(dataset, compressionRatio);
        }
        if (result.good() && djcp->getConvertToSC()) {
            result = DcmCodec::convertToSecondaryCapture(dataset);
            changed = OFTrue;
        }
    }
    // removeOldRep is only ever raised here, never cleared.
    if (changed)
        removeOldRep = OFTrue;
    return result;
}

OFCondition DJ2KEncoderBase::encodeCooked(DcmItem* dataset, Sint32 ratio, OFBool lossless, DcmPixelSequence*& pixSeq,
                                          const DJ2KCodecParameter* cp, double& compressionRatio,
                                          OFBool& attributesChanged) const
{
    // pixSeq stays null on every failure path and is set only after all attributes are written.
    pixSeq = nullptr;
    OFString photometric;
    OFCondition result = dataset->findAndGetOFString(DCM_PhotometricInterpretation, photometric);
    if (result.bad())
        return result;
    // Only these four interpretations pass. The image flags below keep YBR_FULL data in YCbCr, so
    // those samples are compressed as stored.
    if (photometric != "MONOCHROME1" && photometric != "MONOCHROME2" && photometric != "RGB" &&
        photometric != "YBR_FULL") {
        DCMJ2K_ERROR("Unsupported photometric interpretation '" << photometric << "'");
        return EJ2K_UnsupportedPhotometricInterpretation;
    }

    // The stored values, without rescaling or modality LUT, and YCbCr data left in YCbCr.
    std::unique_ptr<DicomImage> image(
        new DicomImage(dataset, EXS_LittleEndianImplicit,
                       CIF_UseAbsolutePixelRange | CIF_IgnoreModalityTransformation | CIF_KeepYCbCrColorModel));
    if (image->getStatus() != EIS_Normal)
        return EC_IllegalCall;

    result = adjustOverlays(dataset, *image);
    if (result.bad())
        return result;
    // The depth read through DicomImage sets the codestream precision, Bits Stored and, rounded up
    // to 8 or 16, Bits Allocated; above 16 is refused.
    const int bits = image->getDepth();
    if (bits > 16)
        return EJ2K_UnsupportedBitDepth;

    std::unique_ptr<DcmPixelSequence> sequence(new DcmPixelSequence(DcmTag(DCM_PixelData, EVR_OB)));
    // The first item is the Basic Offset Table. After a successful insert the sequence owns it, so
    // only a failed insert deletes it here.
    DcmPixelItem* offsetTable = new DcmPixelItem(DcmTag(DCM_Item, EVR_OB));
    result = sequence->insert(offsetTable);
    if (result.bad()) {
        delete offsetTable;
        return result;
    }
    DcmOffsetList offsetList;

    const unsigned long frames = image->getFrameCount();
    Uint16 samples = 1;
    if (dataset->findAndGetUint16(DCM_SamplesPerPixel, samples).bad())
        samples = 1;
    // This uses the depth, not Bits Allocated. 512 x 512, one sample, one frame at 12 bits gives
    // 393216 bytes; a 39321.6-byte result then gives a ratio of 10.
    const double uncompressedSize = double(image->getHeight()) * samples * image->getWidth() * frames * bits / 8.0;
    double compressedSize = 0.0;
    const Uint32 fragmentSize = cp->getFragmentSize();

    for (unsigned long i = 0; i < frames && result.good(); ++i) {
        DCMJ2K_DEBUG("JPEG2000 encoder processes frame " << (i + 1) << " of " << frames);
        std::vector<Uint8> codestream;
        result = compressCookedFrame(image.get(), static_cast<Uint32>(i), codestream, ratio, lossless);
        if (result.good() && !codestream.empty()) {
            // Codestreams above 0xFFFFFFF0 bytes are refused before the size is narrowed to
            // Uint32. storeCompressedFrame splits the codestream by fragmentSize and records the
            // frame's offset in offsetList.
            if (codestream.size() > 0xFFFFFFF0u)
                result = EC_ElemLengthExceeds32BitField;
            else
                result = sequence->storeCompressedFrame(offsetList, codestream.data(),
                                                        static_cast<Uint32>(codestream.size()), fragmentSize);
            compressedSize += double(codestream.size());
        }
    }
    // The offset table is filled only on request; otherwise the first item stays empty.
    if (result.good() && cp->getCreateOffsetTable())
        result = offsetTable->createOffsetTable(offsetList);
    if (result.good())
        result = PutUint16(dataset, DCM_BitsAllocated, bits <= 8 ? 8 : 16, attributesChanged);
    if (result.good())
        result = PutUint16(dataset, DCM_BitsStored, static_cast<Uint16>(bits), attributesChanged);
    if (result.good())
        result = PutUint16(dataset, DCM_HighBit, static_cast<Uint16>(bits - 1), attributesChanged);
    // The decoded samples are always interleaved.
    if (result.good() && samples == 3)
        result = PutUint16(dataset, DCM_PlanarConfiguration, 0, attributesChanged);
    if (result.bad())
        return result;

    // Ownership passes to the caller only here. On every earlier return, the unique_ptr frees the
    // sequence together with its items.
    pixSeq = sequence.release();
    // When no codestream bytes were produced, the ratio keeps the caller's value instead of
    // dividing by zero.
    if (compressedSize != 0.0)
        compressionRatio = uncompressedSize / compressedSize;
    return result;
}

OFCondition DJ2KEncoderBase::compressCookedFrame(const DicomImage* image, Uint32 frame, std::vector<Uint8>& codestream,
                                                 Sint32 ratio, OFBool lossless)
{
    if (image == nullptr)
        return EC_IllegalCall;

    // One quality layer with rate-based allocation. Rate 0 means no truncation, which with the
    // reversible wavelet gives a lossless stream. Irreversible mode truncates to the requested
    // ratio.
    opj_cparameters_t parameters;
    opj_set_default_encoder_parameters(&parameters);
    parameters.tcp_numlayers = 1;
    parameters.cp_disto_alloc = 1;
    if (lossless) {
        parameters.irreversible = 0;
        parameters.tcp_rates[0] = 0;
    } else {
        parameters.irreversible = 1;
        parameters.tcp_rates[0] = static_cast<float>(ratio);
    }
    // No multi-component transform is applied, so three-component samples are coded as given.
    parameters.tcp_mct = 0;
    std::string comment = std::string("Created by OpenJPEG version ") + opj_version();
    // cp_comment points into comment, which lives until the function returns and so outlasts every
    // encoder call.
    parameters.cp_comment = comment.data();
    parameters.numresolution = NumberOfResolutions(image->getWidth(), image->getHeight());

    DJ2KImagePtr j2kImage(getImage(image, frame, parameters));
    if (!j2kImage)
        return EC_CannotChangeRepresentation;

    // OPJ_CODEC_J2K writes a bare codestream without JP2 file boxes.
    DJ2KCodecPtr codec(opj_create_compress(OPJ_CODEC_J2K));
    if (!codec)
        return EC_CannotChangeRepresentation;
    DJ2KSetEventHandlers(codec.get());
    DJ2KOutputStream stream;
    // opj_encode releases the image's sample arrays: the image is not read afterwards.
    const bool encoded = stream.get() != nullptr && opj_setup_encoder(codec.get(), &parameters, j2kImage.get()) &&
                         opj_start_compress(codec.get(), j2kImage.get(), stream.get()) &&
                         opj_encode(codec.get(), stream.get()) && opj_end_compress(codec.get(), stream.get());
    // The calls short-circuit, so the first failure skips the rest; every failure becomes
    // EC_CannotChangeRepresentation.
    if (!encoded)
        return EC_CannotChangeRepresentation;
    // swap hands the stream's bytes to codestream without copying them.
    codestream.swap(stream.data());
    return EC_Normal;
}

OFCondition DJ2KEncoderBase::adjustOverlays(DcmItem* dataset, DicomImage& image)
{
    if (dataset == nullptr)
        return EC_IllegalCall;
    const unsigned int overlays = image.getOverlayCount();
    for (unsigned int i = 0; i < overlays; ++i) {
        const Uint16 group = static_cast<Uint16>(image.getOverlayGroupNumber(i));
        // A group that already has Overlay Data keeps it; only the other overlays are written out
        // as new elements.
        if (dataset->tagExists(DcmTagKey(group, 0x3000)))
            continue;
        Uint8* buffer = nullptr;
        unsigned int width = 0, height = 0;
        unsigned long frames = 0;
        const unsigned long length = image.create6xxx3000OverlayData(buffer, i, width, height, frames);
        // The buffer from create6xxx3000OverlayData is taken over here, so every return below
        // frees it.
        std::unique_ptr<Uint8[]> owned(buffer);
        if (length == 0 || buffer == nullptr)
            return EC_IllegalCall;
        // Lengths that would not fit the 32-bit element length are refused before the narrowing
        // cast.
        if (length > 0xFFFFFFFEu)
            return EC_ElemLengthExceeds32BitField;
        std::unique_ptr<DcmPolymorphOBOW> element(new DcmPolymorphOBOW(DcmTag(DcmTagKey(group, 0x3000), EVR_OW)));
        OFCondition result = element->putUint8Array(buffer, static_cast<Uint32>(length));
        if (result.good())
            result = dataset->insert(element.get(), OFTrue);
        if (result.bad())
            return result;
        // The insert succeeded, so the dataset now owns the element.
        element.release();
        // Overlay Bits Allocated 1 and Overlay Bit Position 0 describe the new one-bit overlay
        // data, which no longer lives in the pixel bits.
        result = dataset->putAndInsertUint16(DcmTagKey(group, 0x0100), 1);
        if (result.good())
            result = dataset->putAndInsertUint16(DcmTagKey(group, 0x0102), 0);
        if (result.bad())
            return result;
    }
    return EC_Normal;
}

OFCondition DJ2KEncoderBase::updateDerivationDescription(DcmItem* dataset, double ratio)
{
    OFString text = "JPEG 2000 irreversible (lossy), factor ";
    text += RatioText(ratio);
    OFString old;
    if (dataset->findAndGetOFString(DCM_DerivationDescription, old).good() && !old.empty()) {
        text += " [";
        text += old;
        text += "]";
        // An over-long result is cut to 1020 characters plus "...]": exactly 1024, keeping the
        // closing bracket.
        if (text.length() > 1024) {
            text.erase(1020);
            text += "...]";
        }
    }
    OFCondition result = dataset->putAndInsertString(DCM_DerivationDescription, text.c_str());
    if (result.good())
        result =
            DcmCodec::insertCodeSequence(dataset, DCM_DerivationCodeSequence, "DCM", "113040", "Lossy Compression");
    return result;
}

OFCondition DJ2KEncoderBase::updateLossyCompressionRatio(DcmItem* dataset, double ratio)
{
    if (dataset == nullptr)
        return EC_IllegalCall;
    // "01" marks the image as lossy-compressed and is written even when already present.
    OFCondition result = dataset->putAndInsertString(DCM_LossyImageCompression, "01");
    if (result.bad())
        return result;

    OFString ratios = ValuesToAppendTo(dataset, DCM_LossyImageCompressionRatio);
    ratios += RatioText(ratio);
    result = dataset->putAndInsertString(DCM_LossyImageCompressionRatio, ratios.c_str());
    if (result.bad())
        return result;

    // Both attributes get the same number of values, the new method last.
    OFString methods = ValuesToAppendTo(dataset, DCM_LossyImageCompressionMethod);
    // Padding puts the new method at the same position as the new ratio. Ratios "10\12.5" with no
    // earlier methods give "\ISO_15444_1": an empty first value, then this method second.
    while (CountBackslashes(methods) < CountBackslashes(ratios))
        methods += "\\";
    methods += "ISO_15444_1";
    return dataset->putAndInsertString(DCM_LossyImageCompressionMethod, methods.c_str());
}

E_TransferSyntax DJ2KEncoderLossLessOnly::supportedTransferSyntax() const
{
    return EXS_JPEG2000LosslessOnly;
}

E_TransferSyntax DJ2KEncoder::supportedTransferSyntax() const
{
    return EXS_JPEG2000;
}
