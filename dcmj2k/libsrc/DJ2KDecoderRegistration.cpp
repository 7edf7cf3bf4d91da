/*
 * Creates the JPEG 2000 decoder and its parameter object once and hands both to the toolkit's
 * codec registry. cleanup deregisters and frees them. A file-level flag makes repeated calls of
 * either function do nothing.
 */
#include "dcmj2k/DJ2KDecoderRegistration.h"

#include "dcmj2k/DJ2KCodecParameter.h"
#include "dcmj2k/DJ2KDecoder.h"

namespace {
bool registered = false;
DJ2KDecoder* decoder = nullptr;
DJ2KCodecParameter* parameter = nullptr;
} // namespace

void DJ2KDecoderRegistration::registerCodecs(Sint32 uidCreation, OFBool ignoreOffsetTable)
{
    if (registered)
        return;
    parameter = new DJ2KCodecParameter(uidCreation, ignoreOffsetTable);
    decoder = new DJ2KDecoder();
    (void)DcmCodecList::registerCodec(decoder, nullptr, parameter);
    registered = true;
}

void DJ2KDecoderRegistration::cleanup()
{
    if (!registered)
        return;
    (void)DcmCodecList::deregisterCodec(decoder);
    delete decoder;
    delete parameter;
    decoder = nullptr;
    parameter = nullptr;
    registered = false;
}
