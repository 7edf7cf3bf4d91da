#pragma once
// The toolkit codec that decodes JPEG 2000 pixel data (transfer syntaxes 1.2.840.10008.1.2.4.90
// and .91) into uncompressed pixel data.

#include <dcmtk/config/osconfig.h>
#include <dcmtk/dcmdata/dccodec.h>

class DJ2KCodecParameter;

class DJ2KDecoder : public DcmCodec {
public:
    DJ2KDecoder() = default;
    ~DJ2KDecoder() override = default;

    // Decodes every frame into a new value of uncompressedPixelData. removeOldRep is set when the
    // Photometric Interpretation changed (the compressed form no longer matches the dataset).
    OFCondition decode(const DcmRepresentationParameter* fromRepParam, DcmPixelSequence* pixSeq,
                       DcmPolymorphOBOW& uncompressedPixelData, const DcmCodecParameter* cp, const DcmStack& objStack,
                       OFBool& removeOldRep) const override;

    // Decodes frame frameNo (from 0) into buffer (bufSize bytes) and reports the colour model of
    // the decoded data. startFragment 0 lets the decoder find the frame's first fragment; on
    // success it holds the first fragment of the next frame.
    OFCondition decodeFrame(const DcmRepresentationParameter* fromParam, DcmPixelSequence* fromPixSeq,
                            const DcmCodecParameter* cp, DcmItem* dataset, Uint32 frameNo, Uint32& startFragment,
                            void* buffer, Uint32 bufSize, OFString& decompressedColorModel) const override;

    // Encoding is not this codec's business: both return EC_IllegalCall.
    OFCondition encode(const Uint16* pixelData, const Uint32 length, const DcmRepresentationParameter* toRepParam,
                       DcmPixelSequence*& pixSeq, const DcmCodecParameter* cp, DcmStack& objStack,
                       OFBool& removeOldRep) const override;
    OFCondition encode(const E_TransferSyntax fromRepType, const DcmRepresentationParameter* fromRepParam,
                       DcmPixelSequence* fromPixSeq, const DcmRepresentationParameter* toRepParam,
                       DcmPixelSequence*& toPixSeq, const DcmCodecParameter* cp, DcmStack& objStack,
                       OFBool& removeOldRep) const override;

    // True from either JPEG 2000 syntax to any unencapsulated syntax.
    OFBool canChangeCoding(const E_TransferSyntax oldRepType, const E_TransferSyntax newRepType) const override;

    // The dataset's Photometric Interpretation (EC_IllegalParameter without a dataset).
    OFCondition determineDecompressedColorModel(const DcmRepresentationParameter* fromParam,
                                                DcmPixelSequence* fromPixSeq, const DcmCodecParameter* cp,
                                                DcmItem* dataset, OFString& decompressedColorModel) const override;

    // What the image attributes say one decoded frame must look like.
    struct FrameGeometry {
        Uint16 columns = 0;
        Uint16 rows = 0;
        Uint16 samplesPerPixel = 0;
        Uint16 bitsAllocated = 0; // 8, 16 or 32: the width of each written sample
    };

    // Decodes one codestream (or a JP2 file, with a warning) into buffer, pixel-interleaved at the
    // width of Bits Allocated. A stream whose components, size or subsampling disagree with
    // geometry gives EC_InvalidStream, one whose precision exceeds Bits Allocated
    // EJ2K_UnsupportedBitDepth; nothing is written outside buffer. colourTransformed tells
    // whether the stream used the multi-component transform (the data are RGB then).
    static OFCondition decodeJpeg(const Uint8* data, size_t length, Uint8* buffer, size_t bufferSize,
                                  const FrameGeometry& geometry, OFBool& colourTransformed);

private:
    // Gathers the fragments of one frame, starting at currentItem (advanced past them), and
    // decodes them into buffer.
    static OFCondition decodeFrameFragments(DcmPixelSequence* pixSeq, const DJ2KCodecParameter* cp, Uint32 frameNo,
                                            Uint32& currentItem, Uint8* buffer, size_t frameSize, Sint32 frames,
                                            const FrameGeometry& geometry, OFBool& colourTransformed);

    // Number of fragments of frame frameNo that starts at startItem; 0 when unknown.
    static Uint32 computeNumberOfFragments(Sint32 frames, Uint32 frameNo, Uint32 startItem, OFBool ignoreOffsetTable,
                                           DcmPixelSequence* pixSeq);

    // After a successful decoding of a three-sample image: "RGB" when the stream's colour
    // transform was undone, Planar Configuration 0 (the samples are interleaved).
    static OFCondition updateColourAttributes(DcmItem* dataset, Uint16 samplesPerPixel, OFBool colourTransformed,
                                              OFBool& changed);
};
