/*
 * Builds the two forms of the JPEG 2000 codec parameter. The encoder form never ignores the offset
 * table. The decoder form has fragment size 0, always creates an offset table and never converts
 * to Secondary Capture. clone copies all five fields.
 */
#include "dcmj2k/DJ2KCodecParameter.h"

DJ2KCodecParameter::DJ2KCodecParameter(Uint32 fragmentSize, OFBool createOffsetTable, Sint32 uidCreation,
                                       OFBool convertToSC)
    : fragmentSize_(fragmentSize), createOffsetTable_(createOffsetTable), uidCreation_(uidCreation),
      convertToSC_(convertToSC), ignoreOffsetTable_(OFFalse)
{
}

DJ2KCodecParameter::DJ2KCodecParameter(Sint32 uidCreation, OFBool ignoreOffsetTable)
    : fragmentSize_(0), createOffsetTable_(OFTrue), uidCreation_(uidCreation), convertToSC_(OFFalse),
      ignoreOffsetTable_(ignoreOffsetTable)
{
}

DcmCodecParameter* DJ2KCodecParameter::clone() const
{
    return new DJ2KCodecParameter(*this);
}

const char* DJ2KCodecParameter::className() const
{
    return "DJ2KCodecParameter";
}
