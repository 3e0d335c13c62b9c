// SPDX-License-Identifier: MIT
// platform/cdrom/track_file.cpp: raw sector files read with pread, audio files decoded by libsndfile.
#include "platform/cdrom/track_file.h"
#include "platform/base/regular_files.h"

#include "platform/cdrom/disc.h"
#if FIZZ_WITH_SNDFILE  // a build without libsndfile reads raw sectors only
#include "platform/cdrom/sndfile_library.h"
#endif

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstring>
#include <vector>

namespace platform::cdrom {
namespace {

// Supplies a track's samples as 16-bit stereo frames, from a raw sector file or, in builds with
// libsndfile, from a decoded audio file. Both open functions get a descriptor from OpenTrack,
// check the file, and return a TrackFile that owns it and releases it on destruction. A Read names
// its absolute frame and has its whole buffer filled, with silence where data is missing. RawFile
// reads by offset and keeps no position; AudioFile remembers where its decoder stands, so that
// consecutive reads need no seek, and calls on one object must not overlap.
class RawFile final : public TrackFile {
public:
    RawFile(int fd, std::uint64_t bytes) : fd_(fd), bytes_(bytes) {}
    ~RawFile() override { ::close(fd_); }
    RawFile(const RawFile&) = delete;
    RawFile& operator=(const RawFile&) = delete;

    std::uint64_t Length() const override { return bytes_; }

    void Read(std::uint64_t frame, std::int16_t* stereo, std::size_t frames) override {
        auto* bytes = reinterpret_cast<unsigned char*>(stereo);
        const std::size_t want = frames * 4;
        std::size_t got = 0;
        const std::uint64_t offset = frame * 4;
        // pread may deliver less than asked, so the loop continues from what has arrived. An
        // interrupted call is repeated; end of file or another error leaves the rest to be zeroed.
        while (got < want && offset + got < bytes_) {
            const ssize_t n =
                ::pread(fd_, bytes + got, want - got, static_cast<off_t>(offset + got));
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            got += static_cast<std::size_t>(n);
        }
        // A partial last frame is dropped: 10 bytes read become 8, two whole frames, and the other
        // 2 are overwritten with silence.
        got -= got % 4;
        std::memset(bytes + got, 0, want - got);
        // The file's samples are little-endian, so a big-endian host swaps each pair. The silence
        // needs no swap, and got is a multiple of 4, so i + 1 stays in range.
        if constexpr (std::endian::native == std::endian::big) {
            for (std::size_t i = 0; i < got; i += 2) std::swap(bytes[i], bytes[i + 1]);
        }
    }

private:
    int fd_;
    std::uint64_t bytes_;
};

#if FIZZ_WITH_SNDFILE
class AudioFile final : public TrackFile {
public:
    // Takes ownership of file, which must stand at its first frame because position_ starts at 0.
    // sf is kept by reference and must outlive this object.
    AudioFile(const SndfileLibrary& sf, SNDFILE* file, int channels, std::uint64_t frames)
        : sf_(sf), file_(file), channels_(channels), frames_(frames) {}
    ~AudioFile() override { sf_.close(file_); }
    AudioFile(const AudioFile&) = delete;
    AudioFile& operator=(const AudioFile&) = delete;

    std::uint64_t Length() const override { return frames_; }

    void Read(std::uint64_t frame, std::int16_t* stereo, std::size_t frames) override {
        std::size_t got = 0;
        if (frame < frames_) {
            const std::size_t want =
                static_cast<std::size_t>(std::min<std::uint64_t>(frames, frames_ - frame));
            // Seeking is skipped when the read continues the previous one. After a failed seek the
            // position is unknown, so this read yields silence and the next one seeks again.
            if (frame != position_) {
                position_ = sf_.seek(file_, static_cast<sf_count_t>(frame), SEEK_SET) < 0 ? kUnknown
                                                                                          : frame;
            }
            if (position_ == frame) got = ReadAt(stereo, want);
        }
        std::fill(stereo + got * 2, stereo + frames * 2, std::int16_t{0});
    }

private:
    // Cannot be mistaken for a real position: Read compares it only with frames below frames_.
    static constexpr std::uint64_t kUnknown = ~std::uint64_t{0};

    std::size_t ReadAt(std::int16_t* stereo, std::size_t frames) {
        // Mono is read into the front half and doubled from the back, in place.
        const sf_count_t n = sf_.readfShort(file_, stereo, static_cast<sf_count_t>(frames));
        const std::size_t got = n > 0 ? static_cast<std::size_t>(n) : 0;
        if (channels_ == 1) {
            // Going backwards keeps unread samples intact: a b c becomes c c in slots 4 and 5,
            // then b b in 2 and 3, then a a. Going forwards would overwrite b before it was read.
            for (std::size_t i = got; i-- > 0;) stereo[2 * i] = stereo[2 * i + 1] = stereo[i];
        }
        // After a short read the decoder's place is not relied on, so the next Read has to seek.
        position_ = got == frames ? position_ + got : kUnknown;
        return got;
    }

    const SndfileLibrary& sf_;
    SNDFILE* file_;
    int channels_;
    std::uint64_t frames_;
    std::uint64_t position_ = 0;
};

// MPEG streams only estimate their length; the decoder's own count is the exact one.
bool CountByDecoding(const SndfileLibrary& sf, SNDFILE* file, const SF_INFO& info,
                     std::uint64_t& frames) {
    std::vector<short> scratch(static_cast<std::size_t>(4096 * info.channels));
    frames = 0;
    // Decodes from the current position to the end, so the file must be at its start, and opening
    // a long track takes correspondingly long. A decoding error ends the count just as the end of
    // the stream does.
    for (;;) {
        const sf_count_t n = sf.readfShort(file, scratch.data(), 4096);
        if (n <= 0) break;
        frames += static_cast<std::uint64_t>(n);
    }
    // Rewinds because AudioFile assumes that its decoder starts at frame 0.
    return sf.seek(file, 0, SEEK_SET) == 0;
}

#endif

// Opened without blocking, so a FIFO or device in a track's place is refused, not waited on.
// The descriptor, or -1 with error set.
int OpenTrack(const std::string& path, std::string& error) {
    int fd = -1;
    if (const int code = OpenRegular(path, O_RDONLY, fd)) {
        // A directory can be reported by either code, and both get the same message.
        const bool special = code == kNotRegularFile || code == EISDIR;
        error = special ? path + ": not a regular file"
                        : "cannot open " + path + ": " + FileErrorText(code);
        return -1;
    }
    return fd;
}

}  // namespace

std::unique_ptr<TrackFile> OpenRawFile(const std::string& path, std::string& error) {
    const int fd = OpenTrack(path, error);
    if (fd < 0) return nullptr;
    struct stat st {};
    // The size is taken once, at opening; data appended later is not read, since RawFile stops at
    // this length.
    if (::fstat(fd, &st) != 0) {
        // The message is built before close, which could change errno.
        error = "cannot open " + path + ": " + FileErrorText(errno);
        ::close(fd);
        return nullptr;
    }
    return std::make_unique<RawFile>(fd, static_cast<std::uint64_t>(st.st_size));
}

#if FIZZ_WITH_SNDFILE
std::unique_ptr<TrackFile> OpenAudioFile(const std::string& path, std::string& error) {
    const SndfileLibrary* library = LoadSndfile(error);
    if (library == nullptr) {
        error = path + ": " + error;
        return nullptr;
    }
    const SndfileLibrary& sf = *library;
    const int fd = OpenTrack(path, error);  // before libsndfile, which would wait on a FIFO
    if (fd < 0) return nullptr;
    SF_INFO info{};
    SNDFILE* file = sf.openFd(fd, SFM_READ, &info, SF_TRUE);  // closes fd, also on failure
    if (!file) {
        // There is no handle after a failed open, so nullptr asks for the library's last open
        // error.
        error = path + ": " + sf.strerror(nullptr);
        return nullptr;
    }
    // Used for each refusal until AudioFile takes the handle over; closing the handle closes fd
    // too.
    auto fail = [&](const std::string& message) -> std::unique_ptr<TrackFile> {
        error = path + ": " + message;
        sf.close(file);
        return nullptr;
    };
    // Nothing here resamples, so a 48,000 Hz file would play at the wrong speed and pitch.
    if (info.samplerate != static_cast<int>(kSampleRate))
        return fail(std::to_string(info.samplerate) + " Hz, only " + std::to_string(kSampleRate) +
                    " Hz can be played");
    if (info.channels != 1 && info.channels != 2)
        return fail(std::to_string(info.channels) + " channels, only mono or stereo can be played");
    // Seeking is needed both for jumps in Read and for the rewind after counting.
    if (!info.seekable) return fail("cannot be seeked");
    // Lossy decoders overshoot full scale; clip rather than wrap around.
    sf.command(file, SFC_SET_CLIPPING, nullptr, SF_TRUE);
    std::uint64_t frames = info.frames > 0 ? static_cast<std::uint64_t>(info.frames) : 0;
    // A count that is missing or is the library's SF_COUNT_MAX placeholder is treated like an MPEG
    // estimate and replaced by decoding.
    const bool estimated = (info.format & SF_FORMAT_TYPEMASK) == SF_FORMAT_MPEG ||
                           info.frames <= 0 || info.frames == SF_COUNT_MAX;
    if (estimated && !CountByDecoding(sf, file, info, frames)) return fail("cannot be seeked");
    return std::make_unique<AudioFile>(sf, file, info.channels, frames);
}

#endif

}  // namespace platform::cdrom
