// Times the codec's lossless JPEG 2000 encoding of one image, and writes the same pixels as a
// raw file so that opj_compress can be timed on them (bench/j2k-encode.sh does both).
//
// usage: j2k_encode_bench <dicom file> <iterations> <raw output file>
// prints: "image <width> <height> <components> <bits> <s|u> <frames>",
//         "ours <iterations> <seconds> <compressed bytes>" (all frames, through the toolkit) and
//         "bare <iterations> <seconds> <compressed bytes>" (first frame, OpenJPEG called directly
//         with the codec's settings on ready int32 samples: OpenJPEG's own cost)

#include "dcmj2k/DJ2KDecoderRegistration.h"
#include "dcmj2k/DJ2KEncoderRegistration.h"

#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcfilefo.h>
#include <dcmtk/dcmdata/dcpixel.h>
#include <dcmtk/dcmdata/dcpixseq.h>
#include <dcmtk/dcmdata/dcrledrg.h>
#include <dcmtk/dcmjpeg/djdecode.h>
#include <dcmtk/dcmjpls/djdecode.h>
#include <dcmtk/oflog/oflog.h>

#include "dcmj2k/DJ2KOpenJpeg.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <fstream>
#include <memory>
#include <vector>

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s <dicom file> <iterations> <raw output file>\n", argv[0]);
        return 2;
    }
    // atoi yields 0 for a non-numeric argument; both timing loops then run zero times and print 0
    // seconds and 0 bytes.
    const int iterations = std::atoi(argv[2]);
    // Only errors are logged, so the codec's debug and info output does not slow the timed runs or
    // mix into the printed results.
    OFLog::configure(OFLogger::ERROR_LOG_LEVEL);
    // The decoders let chooseRepresentation below uncompress a JPEG 2000, RLE, JPEG or JPEG-LS
    // source. The encoder is needed for the timed conversion to the lossless JPEG 2000 syntax.
    DJ2KDecoderRegistration::registerCodecs();
    DJ2KEncoderRegistration::registerCodecs();
    DcmRLEDecoderRegistration::registerCodecs();
    DJDecoderRegistration::registerCodecs();
    DJLSDecoderRegistration::registerCodecs();

    DcmFileFormat file;
    if (file.loadFile(argv[1]).bad()) {
        std::fprintf(stderr, "cannot read %s\n", argv[1]);
        return 1;
    }
    DcmDataset& source = *file.getDataset();
    // The source is uncompressed once before timing, so each timed run measures only encoding.
    // canWriteXfer confirms the uncompressed representation is really present.
    if (source.chooseRepresentation(EXS_LittleEndianExplicit, nullptr).bad() ||
        !source.canWriteXfer(EXS_LittleEndianExplicit)) {
        std::fprintf(stderr, "cannot decompress %s\n", argv[1]);
        return 1;
    }
    // Loading every element now keeps file reading out of the timed region.
    source.loadAllDataIntoMemory();
    Uint16 rows = 0, columns = 0, samples = 1, bitsAllocated = 0, bitsStored = 0, sign = 0, planar = 0;
    Sint32 frames = 1;
    source.findAndGetUint16(DCM_Rows, rows);
    source.findAndGetUint16(DCM_Columns, columns);
    source.findAndGetUint16(DCM_SamplesPerPixel, samples);
    source.findAndGetUint16(DCM_BitsAllocated, bitsAllocated);
    source.findAndGetUint16(DCM_BitsStored, bitsStored);
    source.findAndGetUint16(DCM_PixelRepresentation, sign);
    source.findAndGetUint16(DCM_PlanarConfiguration, planar);
    // A missing or non-positive Number of Frames counts as one frame.
    if (source.findAndGetSint32(DCM_NumberOfFrames, frames).bad() || frames < 1)
        frames = 1;
    // The raw copy takes bitsAllocated / 8 bytes per sample, and the widening below reads at most
    // two bytes. So only 8 and 16 are handled.
    if (bitsAllocated != 8 && bitsAllocated != 16) {
        std::fprintf(stderr, "only 8 and 16 bits allocated are supported here\n");
        return 1;
    }

    // The first frame as raw little-endian samples, one plane after the other (opj_compress's
    // RAWL layout).
    const Uint8* pixels = nullptr;
    unsigned long count = 0;
    if (source.findAndGetUint8Array(DCM_PixelData, pixels, &count).bad() || pixels == nullptr) {
        std::fprintf(stderr, "no pixel data\n");
        return 1;
    }
    const size_t bytes = bitsAllocated / 8;
    const size_t planeSamples = size_t(rows) * columns;
    std::vector<Uint8> raw(planeSamples * samples * bytes);
    for (size_t c = 0; c < samples; ++c)
        for (size_t k = 0; k < planeSamples; ++k)
            for (size_t b = 0; b < bytes; ++b) {
                // Interleaved input (planar 0) keeps sample c of pixel k at k * samples + c, while
                // planar input keeps it at c * planeSamples + k. Example: 8-bit RGB with 4 pixels,
                // green of pixel 1 (c 1, k 1) is read from byte 4 and written to byte 5. Only the
                // first frame's bytes are read.
                const size_t from = planar ? (c * planeSamples + k) * bytes + b : (k * samples + c) * bytes + b;
                raw[(c * planeSamples + k) * bytes + b] = pixels[from];
            }
    // The temporary stream writes the whole plane-ordered buffer in one call and closes at the end
    // of the statement.
    std::ofstream(argv[3], std::ios::binary)
        .write(reinterpret_cast<const char*>(raw.data()), static_cast<std::streamsize>(raw.size()));

    // Width (columns) is printed before height (rows).
    std::printf("image %u %u %u %u %s %d\n", columns, rows, samples, bitsStored, sign ? "s" : "u", int(frames));

    double seconds = 0;
    unsigned long compressed = 0;
    for (int i = 0; i < iterations; ++i) {
        // Each run copies the uncompressed dataset outside the timed region, so every timed
        // chooseRepresentation starts from uncompressed pixels again.
        DcmDataset copy(source);
        const auto start = std::chrono::steady_clock::now();
        const OFCondition status = copy.chooseRepresentation(EXS_JPEG2000LosslessOnly, nullptr);
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (status.bad()) {
            std::fprintf(stderr, "encoding failed: %s\n", status.text());
            return 1;
        }
        DcmElement* element = nullptr;
        copy.findAndGetElement(DCM_PixelData, element);
        // This is the encapsulated length of the whole Pixel Data element over all frames; the
        // value from the last run is printed.
        compressed = element->getLength(EXS_JPEG2000LosslessOnly);
    }
    std::printf("ours %d %.6f %lu\n", iterations, seconds, compressed);

    // OpenJPEG alone: the same parameters, samples already widened to int32.
    int resolutions = 0;
    // Counts how often both halved dimensions stay nonzero. Example: 4x4 gives c 2 (count 1), then
    // c 1 (count 2), then c 0 ends the loop, so 2 resolutions. 512x512 reaches 7 and is clamped to
    // 6 below. 1x1 gives 0 and is clamped to 1.
    for (unsigned long c = columns / 2, r = rows / 2; c != 0 && r != 0 && resolutions <= 6;) {
        ++resolutions;
        const unsigned long previous = c;
        c /= 2;
        r /= 2;
        if (previous < 2)
            break;
    }
    resolutions = resolutions < 1 ? 1 : (resolutions > 6 ? 6 : resolutions);
    std::vector<OPJ_INT32> planes(planeSamples * samples);
    for (size_t i = 0; i < planes.size(); ++i) {
        const Uint8* p = raw.data() + i * bytes;
        // Samples are read little-endian from the plane-ordered raw buffer. A signed value whose
        // top stored bit is set is sign-extended; anything else is masked to bitsStored bits.
        // Example with 12 bits: signed 0x0FFF becomes -1, and unsigned 0xF123 becomes 0x123.
        OPJ_INT32 v = bytes == 1 ? p[0] : (p[0] | p[1] << 8);
        if (sign && bitsStored < 32 && (v & (1 << (bitsStored - 1))))
            v |= ~((1 << bitsStored) - 1);
        else
            v &= (1 << bitsStored) - 1;
        planes[i] = v;
    }
    seconds = 0;
    for (int i = 0; i < iterations; ++i) {
        // Each component covers the whole image with no subsampling (dx and dy 1) and carries the
        // stored precision and sign.
        opj_image_cmptparm_t parms[3] = {};
        for (int c = 0; c < samples; ++c) {
            parms[c].dx = parms[c].dy = 1;
            parms[c].w = columns;
            parms[c].h = rows;
            parms[c].prec = bitsStored;
            parms[c].sgnd = sign;
        }
        // The timed region covers parameter set-up, image creation, copying the widened samples
        // and encoding, but not the sample conversion above.
        const auto start = std::chrono::steady_clock::now();
        opj_cparameters_t parameters;
        opj_set_default_encoder_parameters(&parameters);
        // One quality layer with rate 0 places no rate limit, so the encoding is lossless. tcp_mct
        // 0 turns off the multi-component colour transform.
        parameters.tcp_numlayers = 1;
        parameters.cp_disto_alloc = 1;
        parameters.tcp_rates[0] = 0;
        parameters.tcp_mct = 0;
        parameters.numresolution = resolutions;
        // A single component is declared greyscale, and otherwise sRGB.
        DJ2KImagePtr image(opj_image_create(samples, parms, samples == 1 ? OPJ_CLRSPC_GRAY : OPJ_CLRSPC_SRGB));
        // With the origin at 0, the image extent is simply columns by rows.
        image->x1 = columns;
        image->y1 = rows;
        for (int c = 0; c < samples; ++c)
            std::copy(planes.begin() + c * planeSamples, planes.begin() + (c + 1) * planeSamples, image->comps[c].data);
        // A raw J2K codestream is produced, not a JP2 file.
        DJ2KCodecPtr codec(opj_create_compress(OPJ_CODEC_J2K));
        DJ2KOutputStream stream;
        // Each OpenJPEG step runs only if the one before it succeeded. Any failure ends the
        // benchmark with status 1.
        const bool ok = opj_setup_encoder(codec.get(), &parameters, image.get()) &&
                        opj_start_compress(codec.get(), image.get(), stream.get()) &&
                        opj_encode(codec.get(), stream.get()) && opj_end_compress(codec.get(), stream.get());
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (!ok) {
            std::fprintf(stderr, "OpenJPEG encoding failed\n");
            return 1;
        }
        // This is the size of the codestream for the first frame only.
        compressed = stream.data().size();
    }
    std::printf("bare %d %.6f %lu\n", iterations, seconds, compressed);

    // The codec registrations are undone only on the successful path.
    DJ2KDecoderRegistration::cleanup();
    DJ2KEncoderRegistration::cleanup();
    DcmRLEDecoderRegistration::cleanup();
    DJDecoderRegistration::cleanup();
    DJLSDecoderRegistration::cleanup();
    return 0;
}
