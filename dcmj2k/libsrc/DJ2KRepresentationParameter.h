#pragma once
// The representation parameter of the JPEG 2000 transfer syntaxes: the compression ratio.

#include <dcmtk/config/osconfig.h>
#include <dcmtk/dcmdata/dcpixel.h>

class DJ2KRepresentationParameter : public DcmRepresentationParameter {
public:
    // ratio 1 means lossless; any other value asks for lossy coding at about 1:ratio.
    explicit DJ2KRepresentationParameter(Sint32 ratio);
    ~DJ2KRepresentationParameter() override = default;

    DcmRepresentationParameter* clone() const override;
    const char* className() const override;
    // Equal to another JPEG 2000 representation parameter with the same ratio.
    OFBool operator==(const DcmRepresentationParameter& other) const override;

    Sint32 getRatio() const { return ratio_; }

private:
    Sint32 ratio_;
};
