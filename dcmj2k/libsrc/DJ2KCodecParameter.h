#pragma once
// The settings that the registration hands to the JPEG 2000 decoder and encoders.

#include <dcmtk/config/osconfig.h>
#include <dcmtk/dcmdata/dccodec.h>

class DJ2KCodecParameter : public DcmCodecParameter {
public:
    // UID creation modes.
    enum { UIDCreationDefault = 0, UIDCreationAlways = 1, UIDCreationNever = 2 };

    // The encoders' parameter: fragmentSize is the largest fragment in kilobytes (0 = one
    // fragment per frame); createOffsetTable fills the Basic Offset Table; uidCreation is one of
    // the modes above; convertToSC turns the image into a Secondary Capture image.
    DJ2KCodecParameter(Uint32 fragmentSize, OFBool createOffsetTable, Sint32 uidCreation, OFBool convertToSC);
    // The decoder's parameter: ignoreOffsetTable makes the decoder find frame boundaries
    // without the Basic Offset Table.
    DJ2KCodecParameter(Sint32 uidCreation, OFBool ignoreOffsetTable);

    ~DJ2KCodecParameter() override = default;
    DcmCodecParameter* clone() const override;
    const char* className() const override;

    Uint32 getFragmentSize() const { return fragmentSize_; }
    OFBool getCreateOffsetTable() const { return createOffsetTable_; }
    Sint32 getUIDCreation() const { return uidCreation_; }
    OFBool getConvertToSC() const { return convertToSC_; }
    OFBool ignoreOffsetTable() const { return ignoreOffsetTable_; }

private:
    Uint32 fragmentSize_;
    OFBool createOffsetTable_;
    Sint32 uidCreation_;
    OFBool convertToSC_;
    OFBool ignoreOffsetTable_;
};
