// SPDX-License-Identifier: GPL-3.0-or-later
#include "StreamReader.h"

#include "LayoutReader.h"
#include "StandardStreams.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <FLAC/metadata.h>
#include <FLAC/stream_decoder.h>

namespace decode
{
namespace
{
    // A 32-bit size field set to all ones; in RF64 it means the size is in ds64, and in a pipe it
    // means the length is unknown.
    constexpr uint32_t allOnes = 0xffffffffu;

    // The most a stream may hold before its audio, or after it: far beyond any metadata, and a
    // bound on the memory a damaged or hostile header can ask for.
    constexpr int64_t largestMetadata = 1 << 28;

    /** Reads exactly the bytes asked for; false at the end of the stream. */
    bool readAll (juce::InputStream& in, void* dest, int64_t numBytes)
    {
        // A size beyond int's range is not attempted and reports false, just as the end of the
        // stream would.
        return numBytes == 0 || (numBytes <= std::numeric_limits<int>::max() && in.read (dest, (int) numBytes) == (int) numBytes);
    }

    /** Reads bytes onto the end of a block as they come, so that a size the stream does not bear
        out costs no memory; false at the end of the stream. */
    bool appendFrom (juce::InputStream& in, juce::MemoryBlock& block, int64_t numBytes)
    {
        // true appends to the block's existing bytes. The count written must equal the count asked
        // for, or the stream ended first.
        return numBytes == 0 || juce::MemoryOutputStream (block, true).writeFromInputStream (in, numBytes) == numBytes;
    }

    bool readFailed (juce::InputStream& in)
    {
        // Only standard input reports read errors; for any other stream, a short read counts as
        // the end.
        auto* standard = dynamic_cast<StandardInputStream*> (&in);
        return standard != nullptr && standard->failed();
    }

    //==============================================================================
    /** A WAV or AIFF stream: its header read into memory and parsed as a file's, then the audio
        decoded as it comes. */
    class WaveStream final : public StreamReader
    {
    public:
        static std::variant<std::unique_ptr<StreamReader>, Failure> open (std::unique_ptr<juce::InputStream> in,
                                                                           juce::MemoryBlock header, const juce::String& name)
        {
            // open is called only for RIFF, RF64, BW64 or FORM, so anything that is not FORM is
            // treated as WAV.
            const auto isWave = std::memcmp (header.getData(), "FORM", 4) != 0;
            const auto broken = [&name] (const juce::String& what) { return Failure { inputUnreadable, name + ": " + what }; };
            uint32_t audioField = 0;
            int64_t audioOffset = 0;

            // Chunk after chunk up to the audio's, kept whole, so that the file's own parser reads them.
            for (;;)
            {
                uint8_t chunk[8];

                if (! readAll (*in, chunk, 8))
                    return broken ("the stream ends before its audio begins");

                if (! isChunkId (chunk))
                    return broken ("its header is damaged before the audio begins");

                header.append (chunk, 8);
                // WAV chunk sizes are little-endian; AIFF chunk sizes are big-endian.
                const auto size = isWave ? juce::ByteOrder::littleEndianInt (chunk + 4) : juce::ByteOrder::bigEndianInt (chunk + 4);

                // The loop stops at the audio chunk's header; its size is kept, but its content is
                // not read here, since the samples follow.
                if (std::memcmp (chunk, isWave ? "data" : "SSND", 4) == 0)
                {
                    audioField = size;

                    if (! isWave)
                    {
                        // The sound chunk's offset to its first frame, and the bytes it skips.
                        uint8_t offsets[8];

                        if (! readAll (*in, offsets, 8))
                            return broken ("the stream ends before its audio begins");

                        header.append (offsets, 8);
                        // The first of the two big-endian fields is the offset to the first frame;
                        // its bytes are read next, into the header.
                        audioOffset = (int64_t) juce::ByteOrder::bigEndianInt (offsets);
                    }

                    break;
                }

                // Chunks are padded to even length, so a size of 7 reads 8 bytes.
                const auto toRead = (int64_t) size + (int64_t) (size & 1);

                // The check comes before the read, so the header never grows beyond 1 << 28 bytes.
                if ((int64_t) header.getSize() + toRead > largestMetadata)
                    return broken ("its header runs beyond 256 MB before the audio; give it as a file");

                if (! appendFrom (*in, header, toRead))
                    return broken ("the stream ends before its audio begins");
            }

            if (audioOffset > largestMetadata - (int64_t) header.getSize())
                return broken ("its sound chunk's offset runs beyond 256 MB before the audio");

            // After this step, the stream sits at the first frame.
            if (! appendFrom (*in, header, audioOffset))
                return broken ("the stream ends before its audio begins");

            juce::MemoryInputStream headerStream (header, false);
            juce::String problem;
            // The header in memory is parsed as if it were a whole file; the parser's own reason
            // is used when it gives one.
            auto layout = readLayout (headerStream, problem);

            if (! layout.has_value())
                return broken (problem.isNotEmpty() ? problem : "cannot read it as WAV, AIFF or FLAC audio");

            // The constructor is private, so it is reached through new rather than make_unique.
            std::unique_ptr<WaveStream> stream (new WaveStream (std::move (in), std::move (*layout), audioField, audioOffset));
            return std::unique_ptr<StreamReader> (std::move (stream));
        }

        int read (float* const* channels, int numFrames) override
        {
            if (atEnd || numFrames <= 0)
                return 0;

            // With an unknown length the limit is INT64_MAX, so only numFrames bounds the read.
            const auto wanted = (int) std::min<int64_t> (numFrames, framesInAudio.value_or (INT64_MAX) - framesRead);
            const auto done = reader->readFloatsToTheEnd (channels, framesRead, wanted);

            // A short read with a standard-input error is a failure (-1); a short read without one
            // is the end of the audio.
            if (done < 0 || (done < wanted && readFailed (source)))
                return -1;

            framesRead += done;
            endedInsideFrame = reader->endedInsideFrame();

            if (done < wanted || framesRead == framesInAudio)
            {
                atEnd = true;

                // The trailing chunks are read only when every frame asked for arrived. A short
                // read means the stream ran out, so nothing follows.
                if (done == wanted)
                    readWhatFollowsTheAudio();
            }

            return done;
        }

    private:
        WaveStream (std::unique_ptr<juce::InputStream> in, AudioFileLayout headerLayout, uint32_t audioField, int64_t audioOffset)
            : source (*in)
        {
            const auto bytesPerFrame = headerLayout.bytesPerFrame;
            format = headerLayout.isWave() ? "wav" : "aiff";
            sampleRate = headerLayout.sampleRate;
            numChannels = headerLayout.numChannels;
            bits = headerLayout.isFloat ? "32f" : juce::String (headerLayout.bitsPerSample);

            // RF64 keeps the audio's size in its ds64 chunk, which the header's parser has read;
            // AIFF's sound chunk counts its offset fields and the bytes they skip.
            const auto usesDs64 = headerLayout.container == Container::rf64 && audioField == allOnes && ! headerLayout.lengthUnknown;
            // For AIFF, the chunk size counts the 8 bytes of the offset fields and the skipped
            // bytes. Size 1000 with offset 0 leaves 992 bytes of audio; the result never drops
            // below 0.
            const auto audioBytes = usesDs64 ? (uint64_t) headerLayout.framesDeclared * (uint64_t) bytesPerFrame
                                  : headerLayout.isWave() ? (uint64_t) audioField
                                  : (uint64_t) std::max<int64_t> (0, (int64_t) audioField - 8 - audioOffset);
            // WAV pads after its audio bytes. AIFF pads by its chunk size, which includes the
            // offset fields; size 1001 gives a pad byte of 1.
            const auto padByte = (int64_t) ((headerLayout.isWave() ? audioBytes : audioField) & 1);

            // Programs writing into a pipe cannot go back to give the length: they leave 0 or all
            // ones, or, as sox does, a size just short of 2 GB.
            const auto soxPlaceholder = headerLayout.isWave() && audioField >= 0x7fff0000u && audioField <= 0x7ffff000u;
            const auto framesInHeader = (uint64_t) headerLayout.framesDeclared;
            // For AIFF, a frame count of 0 or all ones is also taken as unknown.
            const auto unknown = headerLayout.lengthUnknown || audioField == 0 || soxPlaceholder
                              || (! headerLayout.isWave() && (framesInHeader == 0 || framesInHeader == allOnes));

            if (! unknown)
            {
                framesDeclared = headerLayout.framesDeclared;
                // Frames are bounded by both the declared count and the chunk's bytes. With 1000
                // declared and 3000 bytes at 6 a frame, this gives 500.
                framesInAudio = std::min<int64_t> (headerLayout.framesDeclared, (int64_t) (audioBytes / (uint64_t) bytesPerFrame));
                // rest is the bytes after the whole frames, plus the pad byte. For 3001 bytes at 6
                // a frame with 500 frames, rest is 1 + 1 = 2.
                const auto rest = audioBytes - (uint64_t) *framesInAudio * (uint64_t) bytesPerFrame + (uint64_t) padByte;
                bytesAfterFrames = (int64_t) std::min<uint64_t> (rest, (uint64_t) INT64_MAX);
            }

            // The audio starts where the header ends, which is where the stream is now; the file's
            // reader reads it from there, as far as the stream goes.
            auto audio = headerLayout;
            // With an unknown length, the reader's copy is told INT64_MAX frames, so it reads
            // until the stream ends.
            audio.framesPresent = framesInAudio.value_or (INT64_MAX);
            reader = std::make_unique<LayoutReader> (in.release(), audio);

            // The copy kept in layout has framesPresent set to 0; only the reader's copy carries
            // the count of audio frames.
            headerLayout.framesPresent = 0;
            layout = std::move (headerLayout);
        }

        /** The chunks after an audio of known length, up to the end of the stream. */
        void readWhatFollowsTheAudio()
        {
            // This skips the partial frame and the pad byte, so the next bytes are the chunk
            // headers.
            source.skipNextBytes (bytesAfterFrames);

            juce::MemoryBlock rest;
            juce::MemoryOutputStream restStream (rest, false);
            // At most largestMetadata bytes are read; anything beyond that stays unread.
            restStream.writeFromInputStream (source, largestMetadata);
            restStream.flush();

            // Only the bytes the stream wrote are parsed.
            juce::MemoryInputStream chunks (rest.getData(), restStream.getDataSize(), false);
            readChunksAfterAudio (chunks, *layout);
        }

        juce::InputStream& source;            // owned by the reader
        std::unique_ptr<LayoutReader> reader;
        std::optional<int64_t> framesInAudio;
        int64_t bytesAfterFrames = 0;
        bool atEnd = false;
    };

    //==============================================================================
    /** A FLAC stream through libFLAC, frame after frame, with no seeking. Samples come out as
        JUCE's FLAC reader gives them from a file. */
    class FlacStream final : public StreamReader
    {
    public:
        static std::variant<std::unique_ptr<StreamReader>, Failure> open (std::unique_ptr<juce::InputStream> in,
                                                                           juce::MemoryBlock alreadyRead, const juce::String& name)
        {
            // The constructor creates the decoder, which may be null when libFLAC cannot allocate
            // one.
            std::unique_ptr<FlacStream> stream (new FlacStream (std::move (in), std::move (alreadyRead)));
            auto* d = stream->decoder;

            if (d == nullptr)
                return Failure { inputUnreadable, name + ": cannot start a FLAC decoder" };

            // libFLAC passes only STREAMINFO by default; this also asks for the Vorbis comment
            // block.
            FLAC__stream_decoder_set_metadata_respond (d, FLAC__METADATA_TYPE_VORBIS_COMMENT);

            // No seek, tell or length callbacks are given, because the stream only goes forward. A
            // shift between 0 and 28 means 4 to 32 bits a sample. On any failure, the destructor
            // frees the decoder.
            if (FLAC__stream_decoder_init_stream (d, readCallback, nullptr, nullptr, nullptr, eofCallback, writeCallback,
                                                  metadataCallback, errorCallback, stream.get())
                    != FLAC__STREAM_DECODER_INIT_STATUS_OK
                || ! FLAC__stream_decoder_process_until_end_of_metadata (d) || ! stream->haveInformation
                || stream->sampleRate < 1.0 || stream->numChannels < 1 || stream->shift < 0 || stream->shift > 28)
                return Failure { inputUnreadable, name + ": cannot read it as FLAC audio" };

            return std::unique_ptr<StreamReader> (std::move (stream));
        }

        ~FlacStream() override
        {
            if (decoder != nullptr)
                FLAC__stream_decoder_delete (decoder);
        }

        int read (float* const* channels, int numFrames) override
        {
            int done = 0;

            while (done < numFrames)
            {
                // Frames left over from the last decoded block are handed out first; the decoder
                // runs again only once they are used up.
                if (pendingCount > 0)
                {
                    const auto n = std::min (pendingCount, numFrames - done);

                    // Into the floats' room as 32-bit integers, then converted in place, as JUCE does.
                    for (int c = 0; c < numChannels; ++c)
                    {
                        if (channels[c] == nullptr)
                            continue;

                        // The float buffer is reused as int storage and converted in place, so no
                        // second buffer is needed.
                        auto* asIntegers = reinterpret_cast<int*> (channels[c] + done);
                        const auto* source = pending[(size_t) c].data() + pendingStart;

                        for (int i = 0; i < n; ++i)
                            asIntegers[i] = (int) ((uint32_t) source[i] << shift);

                        juce::FloatVectorOperations::convertFixedToFloat (channels[c] + done, asIntegers,
                                                                          1.0f / static_cast<float> (0x7fffffff), n);
                    }

                    pendingStart += n;
                    pendingCount -= n;
                    done += n;
                    continue;
                }

                if (ended)
                    break;

                // One step may decode metadata rather than a frame. In that case pendingCount
                // stays 0 and the loop calls again.
                const auto ok = FLAC__stream_decoder_process_single (decoder);
                const auto state = FLAC__stream_decoder_get_state (decoder);

                // A standard-input error fails the whole call with -1, even when frames were
                // copied earlier in it.
                if (readFailed (*input))
                    return -1;

                // Frames decoded in this step are still handed out in the next pass before the
                // loop breaks.
                if (! ok || state == FLAC__STREAM_DECODER_END_OF_STREAM || state == FLAC__STREAM_DECODER_ABORTED)
                    ended = true;
            }

            framesRead += done;
            // Any error libFLAC reported so far marks the stream as ending inside a frame.
            endedInsideFrame = sawError;
            return done;
        }

    private:
        FlacStream (std::unique_ptr<juce::InputStream> in, juce::MemoryBlock alreadyRead)
            : input (std::move (in)), decoder (FLAC__stream_decoder_new()), first (std::move (alreadyRead))
        {
            format = "flac";
        }

        static FLAC__StreamDecoderReadStatus readCallback (const FLAC__StreamDecoder*, FLAC__byte buffer[], size_t* bytes, void* data)
        {
            auto& self = *static_cast<FlacStream*> (data);
            size_t done = 0;

            // First the bytes read to tell the stream's kind, then the stream.
            if (self.firstUsed < self.first.getSize())
            {
                done = std::min (*bytes, self.first.getSize() - self.firstUsed);
                std::memcpy (buffer, static_cast<const char*> (self.first.getData()) + self.firstUsed, done);
                self.firstUsed += done;
            }

            // Each read is capped at 1 << 20 bytes, so the count fits the int that read takes.
            if (done < *bytes)
                done += (size_t) self.input->read (buffer + done, (int) std::min<size_t> (*bytes - done, 1 << 20));

            *bytes = done;

            if (done > 0)
                return FLAC__STREAM_DECODER_READ_STATUS_CONTINUE;

            // With zero bytes, the result is abort on a read error and the end of stream
            // otherwise.
            return readFailed (*self.input) ? FLAC__STREAM_DECODER_READ_STATUS_ABORT : FLAC__STREAM_DECODER_READ_STATUS_END_OF_STREAM;
        }

        static FLAC__bool eofCallback (const FLAC__StreamDecoder*, void* data)
        {
            auto& self = *static_cast<FlacStream*> (data);
            // The end is reported only after the replayed bytes are used up and the input is
            // exhausted.
            return self.firstUsed >= self.first.getSize() && self.input->isExhausted();
        }

        static FLAC__StreamDecoderWriteStatus writeCallback (const FLAC__StreamDecoder*, const FLAC__Frame* frame,
                                                             const FLAC__int32* const buffer[], void* data)
        {
            auto& self = *static_cast<FlacStream*> (data);
            const auto n = (int) frame->header.blocksize;

            // A frame whose channel count differs from STREAMINFO aborts decoding, so pending
            // never has fewer vectors than the frame has channels.
            if ((int) frame->header.channels != self.numChannels)
                return FLAC__STREAM_DECODER_WRITE_STATUS_ABORT;

            for (int c = 0; c < self.numChannels; ++c)
                self.pending[(size_t) c].assign (buffer[c], buffer[c] + n);

            self.pendingStart = 0;
            self.pendingCount = n;
            return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
        }

        static void metadataCallback (const FLAC__StreamDecoder*, const FLAC__StreamMetadata* metadata, void* data)
        {
            auto& self = *static_cast<FlacStream*> (data);

            if (metadata->type == FLAC__METADATA_TYPE_STREAMINFO && ! self.haveInformation)
            {
                const auto& info = metadata->data.stream_info;
                self.haveInformation = true;
                self.sampleRate = (double) info.sample_rate;
                self.numChannels = (int) info.channels;
                self.bits = juce::String ((int) info.bits_per_sample);
                // For example, 24 bits a sample gives a shift of 8, which puts each sample's top
                // bit at bit 31.
                self.shift = 32 - (int) info.bits_per_sample;
                self.pending.resize ((size_t) self.numChannels);

                // Written into a pipe, a FLAC stream cannot give its length: 0 says so.
                if (info.total_samples > 0)
                    self.framesDeclared = (int64_t) info.total_samples;
            }
            else if (metadata->type == FLAC__METADATA_TYPE_VORBIS_COMMENT && self.vorbisComments == nullptr)
            {
                // Only the first Vorbis comment block is kept. It is cloned because the metadata
                // pointer is valid only inside the callback.
                if (auto* copy = FLAC__metadata_object_clone (metadata))
                    self.vorbisComments.reset (copy, FLAC__metadata_object_delete);
            }
        }

        static void errorCallback (const FLAC__StreamDecoder*, FLAC__StreamDecoderErrorStatus, void* data)
        {
            // Errors do not stop decoding; they are only recorded for damage().
            static_cast<FlacStream*> (data)->sawError = true;
        }

        std::unique_ptr<juce::InputStream> input;
        FLAC__StreamDecoder* decoder = nullptr;
        juce::MemoryBlock first;
        size_t firstUsed = 0;
        bool haveInformation = false, ended = false, sawError = false;
        int shift = 0;
        std::vector<std::vector<FLAC__int32>> pending;
        int pendingStart = 0, pendingCount = 0;
    };
}

//==============================================================================
StreamReader::~StreamReader() = default;

std::variant<std::unique_ptr<StreamReader>, Failure> StreamReader::open (std::unique_ptr<juce::InputStream> stream,
                                                                         const juce::String& name)
{
    // 12 bytes cover the WAV or AIFF id, size and form type; FLAC needs only the first 4.
    juce::MemoryBlock header (12);
    const auto got = stream->read (header.getData(), 12);
    // The block is trimmed to the bytes that arrived, and a negative read counts as none.
    header.setSize ((size_t) std::max (0, got));
    const auto* h = static_cast<const char*> (header.getData());

    if (readFailed (*stream))
        return Failure { inputUnreadable, name + ": read error" };

    if (got == 0)
        return Failure { inputUnreadable, name + ": it is empty" };

    // The header is passed on, so readCallback replays it ahead of the rest of the stream.
    if (got >= 4 && std::memcmp (h, "fLaC", 4) == 0)
        return FlacStream::open (std::move (stream), std::move (header), name);

    // WAV and AIFF need all 12 bytes; a shorter start is not recognised.
    const auto isWave = got == 12 && (std::memcmp (h, "RIFF", 4) == 0 || std::memcmp (h, "RF64", 4) == 0 || std::memcmp (h, "BW64", 4) == 0)
                     && std::memcmp (h + 8, "WAVE", 4) == 0;
    const auto isAiff = got == 12 && std::memcmp (h, "FORM", 4) == 0
                     && (std::memcmp (h + 8, "AIFF", 4) == 0 || std::memcmp (h + 8, "AIFC", 4) == 0);

    if (isWave || isAiff)
        return WaveStream::open (std::move (stream), std::move (header), name);

    return Failure { inputUnreadable, name + ": cannot read it as WAV, AIFF or FLAC audio" };
}

juce::String StreamReader::damage (const juce::String& name) const
{
    // Too few frames is reported first. Otherwise a trailing partial frame or a FLAC error is
    // reported, and an empty string means no damage.
    if (framesDeclared.has_value() && framesRead < *framesDeclared)
        return name + ": the header declares " + juce::String (*framesDeclared) + " frames, the stream holds "
             + juce::String (framesRead) + " whole frames; decoded " + juce::String (framesRead);

    if (endedInsideFrame)
        return name + ": the stream ends inside a frame; decoded its " + juce::String (framesRead) + " whole frames";

    return {};
}
}
