/*
 * Creates the two JPEG 2000 encoders and the one parameter object they share, and registers both
 * with the toolkit's codec list. cleanup deregisters and frees them. A file-level flag makes
 * repeated calls of either function do nothing.
 */
#include "dcmj2k/DJ2KEncoderRegistration.h"

#include "dcmj2k/DJ2KCodecParameter.h"
#include "dcmj2k/DJ2KEncoder.h"

namespace {
bool registered = false;
DJ2KEncoderLossLessOnly* losslessEncoder = nullptr;
DJ2KEncoder* encoder = nullptr;
DJ2KCodecParameter* parameter = nullptr;
} // namespace

void DJ2KEncoderRegistration::registerCodecs(Uint32 fragmentSize, OFBool createOffsetTable, Sint32 uidCreation,
                                             OFBool convertToSC)
{
    if (registered)
        return;
    parameter = new DJ2KCodecParameter(fragmentSize, createOffsetTable, uidCreation, convertToSC);
    losslessEncoder = new DJ2KEncoderLossLessOnly();
    (void)DcmCodecList::registerCodec(losslessEncoder, nullptr, parameter);
    encoder = new DJ2KEncoder();
    (void)DcmCodecList::registerCodec(encoder, nullptr, parameter);
    registered = true;
}

void DJ2KEncoderRegistration::cleanup()
{
    if (!registered)
        return;
    (void)DcmCodecList::deregisterCodec(losslessEncoder);
    (void)DcmCodecList::deregisterCodec(encoder);
    // Both encoders leave the registry before anything is deleted, so the registry holds no
    // pointer to a freed codec. The shared parameter is freed last, after both codecs that use it.
    delete losslessEncoder;
    delete encoder;
    delete parameter;
    losslessEncoder = nullptr;
    encoder = nullptr;
    parameter = nullptr;
    registered = false;
}
