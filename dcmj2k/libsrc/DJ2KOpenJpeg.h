#pragma once
// Small owners for OpenJPEG objects and in-memory OpenJPEG streams.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include <openjpeg.h>

struct DJ2KCodecDeleter {
    void operator()(opj_codec_t* codec) const { opj_destroy_codec(codec); }
};
struct DJ2KImageDeleter {
    void operator()(opj_image_t* image) const { opj_image_destroy(image); }
};
struct DJ2KStreamDeleter {
    void operator()(opj_stream_t* stream) const { opj_stream_destroy(stream); }
};
using DJ2KCodecPtr = std::unique_ptr<opj_codec_t, DJ2KCodecDeleter>;
using DJ2KImagePtr = std::unique_ptr<opj_image_t, DJ2KImageDeleter>;
using DJ2KStreamPtr = std::unique_ptr<opj_stream_t, DJ2KStreamDeleter>;

// Installs error_callback, warning_callback and info_callback on a codec.
void DJ2KSetEventHandlers(opj_codec_t* codec);

// A read stream over a memory block. The block must outlive the stream; the stream never reads
// outside [data, data + length).
class DJ2KInputStream {
public:
    DJ2KInputStream(const std::uint8_t* data, std::size_t length);
    DJ2KInputStream(const DJ2KInputStream&) = delete;
    DJ2KInputStream& operator=(const DJ2KInputStream&) = delete;
    // The OpenJPEG stream, or null when it could not be created.
    opj_stream_t* get() const { return stream_.get(); }

private:
    static OPJ_SIZE_T Read(void* buffer, OPJ_SIZE_T bytes, void* user);
    static OPJ_OFF_T Skip(OPJ_OFF_T bytes, void* user);
    static OPJ_BOOL Seek(OPJ_OFF_T position, void* user);

    const std::uint8_t* data_;
    std::size_t length_;
    std::size_t position_ = 0;
    DJ2KStreamPtr stream_;
};

// A write stream into a growing memory block.
class DJ2KOutputStream {
public:
    DJ2KOutputStream();
    DJ2KOutputStream(const DJ2KOutputStream&) = delete;
    DJ2KOutputStream& operator=(const DJ2KOutputStream&) = delete;
    opj_stream_t* get() const { return stream_.get(); }
    // Everything written so far.
    std::vector<std::uint8_t>& data() { return data_; }

private:
    static OPJ_SIZE_T Write(void* buffer, OPJ_SIZE_T bytes, void* user);
    static OPJ_OFF_T Skip(OPJ_OFF_T bytes, void* user);
    static OPJ_BOOL Seek(OPJ_OFF_T position, void* user);

    std::vector<std::uint8_t> data_;
    std::size_t position_ = 0;
    DJ2KStreamPtr stream_;
};
