/*
 * Adapts memory buffers to OpenJPEG's callback stream interface. Each stream object owns an
 * OpenJPEG stream and registers itself as that stream's user data. The static Read, Write, Skip
 * and Seek callbacks cast that pointer back and move position_ over the buffer. The input side
 * keeps position_ within [0, length_]. The output side grows its vector to cover any position
 * written, skipped or sought past. Since `this` is registered, the object must keep one address
 * while the stream is used, and copying is deleted.
 */
#include "dcmj2k/DJ2KOpenJpeg.h"

#include "dcmj2k/DJ2KCommon.h"

#include <algorithm>
#include <cstring>

namespace {
// OpenJPEG's own buffer in front of our stream functions.
constexpr OPJ_SIZE_T kStreamChunk = 1 << 16;
} // namespace

void DJ2KSetEventHandlers(opj_codec_t* codec)
{
    opj_set_error_handler(codec, error_callback, nullptr);
    opj_set_warning_handler(codec, warning_callback, nullptr);
    opj_set_info_handler(codec, info_callback, nullptr);
}

// A null data pointer gives length 0, so the first read reports end of stream. If
// opj_stream_create fails, no callbacks are set and get() returns null for the caller to check.
DJ2KInputStream::DJ2KInputStream(const std::uint8_t* data, std::size_t length)
    : data_(data), length_(data ? length : 0), stream_(opj_stream_create(kStreamChunk, OPJ_TRUE))
{
    if (!stream_)
        return;
    // No free function is given: the OpenJPEG stream does not own this object, and destroying the
    // stream leaves it alone.
    opj_stream_set_user_data(stream_.get(), this, nullptr);
    opj_stream_set_user_data_length(stream_.get(), length_);
    opj_stream_set_read_function(stream_.get(), &DJ2KInputStream::Read);
    opj_stream_set_skip_function(stream_.get(), &DJ2KInputStream::Skip);
    opj_stream_set_seek_function(stream_.get(), &DJ2KInputStream::Seek);
}

OPJ_SIZE_T DJ2KInputStream::Read(void* buffer, OPJ_SIZE_T bytes, void* user)
{
    auto* self = static_cast<DJ2KInputStream*>(user);
    const std::size_t left = self->length_ - self->position_;
    // Returning (OPJ_SIZE_T)-1 is how OpenJPEG is told the data has ended. Example: with length
    // 100 and position 90, a 64-byte read copies 10 bytes, and the next call returns -1.
    if (left == 0)
        return static_cast<OPJ_SIZE_T>(-1);
    const std::size_t n = std::min<std::size_t>(bytes, left);
    std::memcpy(buffer, self->data_ + self->position_, n);
    self->position_ += n;
    return n;
}

OPJ_OFF_T DJ2KInputStream::Skip(OPJ_OFF_T bytes, void* user)
{
    auto* self = static_cast<DJ2KInputStream*>(user);
    if (bytes < 0) {
        // A backward skip stops at the start. For example, at position 5 a skip of -8 moves back 5
        // and returns -5.
        const std::size_t back = std::min<std::size_t>(static_cast<std::size_t>(-bytes), self->position_);
        self->position_ -= back;
        return -static_cast<OPJ_OFF_T>(back);
    }
    const std::size_t left = self->length_ - self->position_;
    // A forward skip stops at the end, and the distance actually moved is returned.
    const std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(bytes), left);
    self->position_ += n;
    return static_cast<OPJ_OFF_T>(n);
}

OPJ_BOOL DJ2KInputStream::Seek(OPJ_OFF_T position, void* user)
{
    auto* self = static_cast<DJ2KInputStream*>(user);
    // A seek to exactly length_ is allowed; it leaves the stream at its end.
    if (position < 0 || static_cast<std::size_t>(position) > self->length_)
        return OPJ_FALSE;
    self->position_ = static_cast<std::size_t>(position);
    return OPJ_TRUE;
}

// OPJ_FALSE makes this an output stream, and only the write, skip and seek callbacks are set.
DJ2KOutputStream::DJ2KOutputStream() : stream_(opj_stream_create(kStreamChunk, OPJ_FALSE))
{
    if (!stream_)
        return;
    opj_stream_set_user_data(stream_.get(), this, nullptr);
    opj_stream_set_write_function(stream_.get(), &DJ2KOutputStream::Write);
    opj_stream_set_skip_function(stream_.get(), &DJ2KOutputStream::Skip);
    opj_stream_set_seek_function(stream_.get(), &DJ2KOutputStream::Seek);
}

OPJ_SIZE_T DJ2KOutputStream::Write(void* buffer, OPJ_SIZE_T bytes, void* user)
{
    auto* self = static_cast<DJ2KOutputStream*>(user);
    const std::size_t end = self->position_ + bytes;
    // Writing past the current size grows the vector, while writing after a seek back overwrites
    // in place. Example: with position 10, size 12 and 5 bytes written, the size becomes 15 and
    // the position 15.
    if (end > self->data_.size())
        self->data_.resize(end);
    std::memcpy(self->data_.data() + self->position_, buffer, bytes);
    self->position_ = end;
    return bytes;
}

OPJ_OFF_T DJ2KOutputStream::Skip(OPJ_OFF_T bytes, void* user)
{
    auto* self = static_cast<DJ2KOutputStream*>(user);
    // A backward skip before the start fails with -1 and leaves the position unchanged. A forward
    // skip past the end pads with zero bytes through resize.
    if (bytes < 0 && static_cast<std::size_t>(-bytes) > self->position_)
        return -1;
    self->position_ = static_cast<std::size_t>(static_cast<OPJ_OFF_T>(self->position_) + bytes);
    if (self->position_ > self->data_.size())
        self->data_.resize(self->position_);
    return bytes;
}

OPJ_BOOL DJ2KOutputStream::Seek(OPJ_OFF_T position, void* user)
{
    auto* self = static_cast<DJ2KOutputStream*>(user);
    if (position < 0)
        return OPJ_FALSE;
    self->position_ = static_cast<std::size_t>(position);
    // Seeking beyond the end pads the data with zero bytes up to the new position.
    if (self->position_ > self->data_.size())
        self->data_.resize(self->position_);
    return OPJ_TRUE;
}
