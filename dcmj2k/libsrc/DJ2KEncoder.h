#pragma once
// The toolkit codecs that compress uncompressed pixel data into JPEG 2000:
// DJ2KEncoderLossLessOnly for 1.2.840.10008.1.2.4.90, DJ2KEncoder for 1.2.840.10008.1.2.4.91.

#include <dcmtk/config/osconfig.h>
#include <dcmtk/dcmdata/dccodec.h>

#include <vector>

class DicomImage;
class DJ2KCodecParameter;
class DJ2KRepresentationParameter;

class DJ2KEncoderBase : public DcmCodec {
public:
    DJ2KEncoderBase() = default;
    ~DJ2KEncoderBase() override = default;

    // Decoding is not this codec's business: both return EC_IllegalCall.
    OFCondition decode(const DcmRepresentationParameter* fromRepParam, DcmPixelSequence* pixSeq,
                       DcmPolymorphOBOW& uncompressedPixelData, const DcmCodecParameter* cp, const DcmStack& objStack,
                       OFBool& removeOldRep) const override;
    OFCondition decodeFrame(const DcmRepresentationParameter* fromParam, DcmPixelSequence* fromPixSeq,
                            const DcmCodecParameter* cp, DcmItem* dataset, Uint32 frameNo, Uint32& startFragment,
                            void* buffer, Uint32 bufSize, OFString& decompressedColorModel) const override;
    // Transcoding from another compressed form: EC_IllegalCall.
    OFCondition encode(const E_TransferSyntax fromRepType, const DcmRepresentationParameter* fromRepParam,
                       DcmPixelSequence* fromPixSeq, const DcmRepresentationParameter* toRepParam,
                       DcmPixelSequence*& toPixSeq, const DcmCodecParameter* cp, DcmStack& objStack,
                       OFBool& removeOldRep) const override;

    // Compresses the image that holds the pixel data on top of objStack into a new pixel
    // sequence (pixelData and length are not used: the image is read through DicomImage).
    // toRepParam: a DJ2KRepresentationParameter, or null for lossless. removeOldRep is set when
    // the dataset was changed so that the uncompressed pixel data no longer fit it (image
    // attributes rewritten, new SOP Instance UID, lossy-compression attributes).
    OFCondition encode(const Uint16* pixelData, const Uint32 length, const DcmRepresentationParameter* toRepParam,
                       DcmPixelSequence*& pixSeq, const DcmCodecParameter* cp, DcmStack& objStack,
                       OFBool& removeOldRep) const override;

    // True from any unencapsulated syntax to supportedTransferSyntax().
    OFBool canChangeCoding(const E_TransferSyntax oldRepType, const E_TransferSyntax newRepType) const override;

    // EC_IllegalCall.
    OFCondition determineDecompressedColorModel(const DcmRepresentationParameter* fromParam,
                                                DcmPixelSequence* fromPixSeq, const DcmCodecParameter* cp,
                                                DcmItem* dataset, OFString& decompressedColorModel) const override;

    // The transfer syntax this encoder produces.
    virtual E_TransferSyntax supportedTransferSyntax() const = 0;

protected:
    // Compresses every frame; on success pixSeq holds the new pixel sequence and
    // compressionRatio the uncompressed size divided by the compressed size.
    OFCondition encodeCooked(DcmItem* dataset, Sint32 ratio, OFBool lossless, DcmPixelSequence*& pixSeq,
                             const DJ2KCodecParameter* cp, double& compressionRatio, OFBool& attributesChanged) const;

    // One frame into one raw J2K codestream.
    static OFCondition compressCookedFrame(const DicomImage* image, Uint32 frame, std::vector<Uint8>& codestream,
                                           Sint32 ratio, OFBool lossless);

    // Overlays kept in unused high bits of the pixel data are moved into Overlay Data
    // elements, since compression keeps only the stored bits.
    static OFCondition adjustOverlays(DcmItem* dataset, DicomImage& image);
    static OFCondition updateDerivationDescription(DcmItem* dataset, double ratio);
    static OFCondition updateLossyCompressionRatio(DcmItem* dataset, double ratio);
};

// Produces JPEG 2000 Lossless Only (always reversible, whatever the ratio).
class DJ2KEncoderLossLessOnly : public DJ2KEncoderBase {
public:
    E_TransferSyntax supportedTransferSyntax() const override;
};

// Produces JPEG 2000 (Lossless or Lossy): reversible for ratio 1, irreversible otherwise.
class DJ2KEncoder : public DJ2KEncoderBase {
public:
    E_TransferSyntax supportedTransferSyntax() const override;
};
