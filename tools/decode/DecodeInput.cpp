// SPDX-License-Identifier: GPL-3.0-or-later
#include "DecodeInput.h"

#include "AudioFormats.h"
#include "FlacComments.h"
#include "LayoutReader.h"
#include "StandardStreams.h"

namespace decode
{
namespace
{
    // Names the sample format as --bits writes it: "32f" for a reader of floating-point data,
    // otherwise its bit depth as a number, so a 24-bit integer reader gives "24".
    juce::String bitsOfReader (const juce::AudioFormatReader& reader)
    {
        return reader.usesFloatingPointData ? "32f" : juce::String ((int) reader.bitsPerSample);
    }

    /** A reader for a file: our own for WAV and AIFF, which believes no length it cannot see,
        JUCE's for the rest. The layout comes back too, for WAV and AIFF files. */
    std::variant<std::unique_ptr<juce::AudioFormatReader>, Failure> openReader (const juce::File& file,
                                                                                 std::optional<AudioFileLayout>& layout)
    {
        const auto name = file.getFullPathName();

        // A folder is turned away before any probing, with a message that shows how to pass the
        // files inside it instead.
        if (file.isDirectory())
            return Failure { inputUnreadable, name + ": is a folder, not an audio file; name the files in it "
                                                     "(for example with find … -print0 | tervane-decode --files-from - --null)" };

        if (! file.existsAsFile())
            return Failure { inputUnreadable, name + ": no such file" };

        juce::String problem;
        {
            // The probe stream is scoped so that it closes before a reader opens its own stream on
            // the same file; readLayout fills the layout for a file it can lay out, and sets
            // problem for one it recognises but cannot read.
            juce::FileInputStream probe (file);
            layout = readLayout (probe, problem);
        }

        std::unique_ptr<juce::AudioFormatReader> reader;

        // Three cases: a layout with at least one whole frame gets a LayoutReader; no layout and
        // no problem falls to JUCE's formats, as for FLAC; a layout with no whole frame, or a
        // reported problem, leaves the reader empty and fails below rather than handing the file
        // to JUCE.
        if (layout.has_value() && layout->framesPresent > 0)
            reader = std::make_unique<LayoutReader> (new juce::FileInputStream (file), *layout);
        else if (! layout.has_value() && problem.isEmpty())
            reader.reset (audioFormats().createReaderFor (file));

        if (reader == nullptr)
            return Failure { inputUnreadable, name + ": cannot read it as WAV, AIFF or FLAC audio" };

        return reader;
    }

    /** Reads frames into one pointer per channel of the reader (nullptr for those not wanted):
        in one pass where the reader is ours. */
    bool readFrames (juce::AudioFormatReader& reader, const std::vector<float*>& channels, int64_t start, int numFrames)
    {
        // Our reader fills every wanted channel in one pass; JUCE's reader takes the same pointer
        // array, one per channel, and skips each channel whose pointer is null.
        if (auto* ours = dynamic_cast<LayoutReader*> (&reader))
            return ours->readFloats (channels.data(), start, numFrames);

        return reader.read (channels.data(), (int) channels.size(), start, numFrames);
    }
}

// Only a reference to the options is kept, so the Options must outlive this input.
DecodeInput::DecodeInput (const Options& o, juce::String n) : options (o), name (std::move (n))
{
}

DecodeInput::~DecodeInput() = default;

std::variant<std::unique_ptr<DecodeInput>, Failure> DecodeInput::open (const Options& options, const juce::File& input,
                                                                       const juce::String& name)
{
    // Built with new because the constructor is private and std::make_unique cannot reach it.
    std::unique_ptr<DecodeInput> opened (new DecodeInput (options, name));
    // The steps run in order, each only if the last succeeded: the source sets the reader, rate,
    // length and channel count that openSideFile and chooseChannels then check. An empty File
    // means standard input; checkTogether keeps standard input out of a --side-file pair.
    auto failure = input == juce::File() ? opened->openStream() : opened->openFile (input);

    if (! failure.has_value() && options.sideFile != juce::File())
        failure = opened->openSideFile();

    if (! failure.has_value())
        failure = opened->chooseChannels();

    if (failure.has_value())
        return *failure;

    opened->noteDamage();
    // Sized once to the input's channel count, so read only resets and fills it.
    opened->destinations.assign ((size_t) opened->numChannels, nullptr);
    return opened;
}

std::optional<Failure> DecodeInput::openStream()
{
    auto opened = StreamReader::open (std::make_unique<StandardInputStream>(), name);

    if (auto* failure = std::get_if<Failure> (&opened))
        return *failure;

    stream = std::move (std::get<std::unique_ptr<StreamReader>> (opened));
    sampleRate = stream->sampleRate;
    // A stream's length is unknown until it ends, so -1 stands for it here.
    length = -1;
    numChannels = stream->numChannels;
    format = stream->format;
    bits = stream->bits;
    layout = stream->layout;
    vorbisComments = stream->vorbisComments;
    return std::nullopt;
}

std::optional<Failure> DecodeInput::openFile (const juce::File& file)
{
    auto opened = openReader (file, layout);

    if (auto* failure = std::get_if<Failure> (&opened))
        return *failure;

    reader = std::move (std::get<std::unique_ptr<juce::AudioFormatReader>> (opened));
    sampleRate = reader->sampleRate;
    length = reader->lengthInSamples;
    numChannels = (int) reader->numChannels;
    format = formatOfFile (file);
    bits = bitsOfReader (*reader);

    // Vorbis comments are looked for only in a file that gave no layout, that is one JUCE's
    // formats read.
    if (! layout.has_value())
        vorbisComments = readVorbisComments (file);

    return std::nullopt;
}

std::optional<Failure> DecodeInput::openSideFile()
{
    std::optional<AudioFileLayout> sideLayout;
    // The side file's layout is read only to choose its reader and is then dropped; the take's
    // metadata comes from the Mid file alone.
    auto side = openReader (options.sideFile, sideLayout);

    if (auto* failure = std::get_if<Failure> (&side))
        return *failure;

    sideReader = std::move (std::get<std::unique_ptr<juce::AudioFormatReader>> (side));
    const auto sideName = options.sideFile.getFullPathName();

    // Each reader is paired with its file's name so the message names whichever file is not mono,
    // the Mid file being checked first.
    for (const auto& [file, r] : { std::pair { name, reader.get() }, std::pair { sideName, sideReader.get() } })
        if (r->numChannels != 1)
            return Failure { inputNotStereo, file + ": has " + juce::String (r->numChannels)
                                                 + " channels; --side-file takes a mono Mid file and a mono Side file" };

    // The rates must be exactly equal; no resampling is done.
    if (sideReader->sampleRate != sampleRate)
        return Failure { inputNotStereo, sideName + ": its sample rate is " + juce::String (sideReader->sampleRate)
                                             + " Hz, the Mid file's " + juce::String (sampleRate) + " Hz; they must be the same" };

    if (sideReader->lengthInSamples != length)
    {
        // Example: Mid 48000 frames, Side 47990 gives a length of 47990; the message reads the
        // readers' own lengths because length has just changed.
        length = std::min<int64_t> (length, sideReader->lengthInSamples);
        warnings.add (name + " holds " + juce::String (reader->lengthInSamples) + " frames, " + sideName + " "
                      + juce::String (sideReader->lengthInSamples) + "; decoded the shorter length, " + juce::String (length));
    }

    // Each file is mono, so both channels are channel 0 of their own reader; chooseChannels then
    // leaves them as they are.
    midChannel = sideChannel = 0;
    return std::nullopt;
}

std::optional<Failure> DecodeInput::chooseChannels()
{
    if (sideReader != nullptr)
        return std::nullopt;

    if (options.channels.has_value())
    {
        // The pair is already counted from 0. Only the larger index needs checking: --channels 3,5
        // on a four-channel file gives 2 and 4, 4 is not below 4, and the message names channel 5.
        std::tie (midChannel, sideChannel) = *options.channels;

        if (std::max (midChannel, sideChannel) >= numChannels)
            return Failure { inputNotStereo, name + ": has " + juce::String (numChannels) + " channels; --channels asks for channel "
                                                 + juce::String (std::max (midChannel, sideChannel) + 1) };
    }
    else if (numChannels != 2)
    {
        return Failure { inputNotStereo, name + ": has " + juce::String (numChannels)
                                             + " channels; name the Mid and Side channels with --channels M,S" };
    }

    return std::nullopt;
}

void DecodeInput::noteDamage()
{
    // Only a file is marked damaged here, for a frame count short of its header or for chunks its
    // end cut off; a stream reports such things only once it has ended, through streamDamage.
    damaged = stream == nullptr && layout.has_value() && (layout->isDamaged() || ! layout->chunksLeftOut.isEmpty());

    if (stream == nullptr && layout.has_value() && layout->isDamaged())
        warnings.add (name + ": the header declares " + juce::String (layout->framesDeclared) + " frames, the file holds "
                      + juce::String (layout->framesPresent) + " whole frames; decoded " + juce::String (layout->framesPresent));

    // Unlike the frame-count warning, this one does not depend on whether the input is a stream.
    if (layout.has_value() && ! layout->chunksLeftOut.isEmpty())
        warnings.add (name + ": the end of the file cuts off its " + layout->chunksLeftOut.joinIntoString (", ") + " chunk; left out");
}

DecodeInput::Read DecodeInput::read (float* mid, float* side, int64_t position, int numFrames)
{
    // The input's channels go where its reader puts them; only Mid's and Side's are read.
    std::fill (destinations.begin(), destinations.end(), nullptr);

    if (stream != nullptr)
    {
        destinations[(size_t) midChannel] = mid;
        destinations[(size_t) sideChannel] = side;
        // A stream ignores the position and reads on; a negative count means failure and fewer
        // frames than asked mean the end. Example: asking for 512 and getting 300 gives 300
        // frames, last and not failed; getting -1 gives 0 frames, last and failed.
        const auto got = stream->read (destinations.data(), numFrames);
        return { std::max (0, got), got < numFrames, got < 0 };
    }

    Read piece;
    // Capped at what remains: with a length of 1000, position 768 and 512 frames asked, 232 come
    // back and isLast is set; at the end itself 0 frames come back, also as the last.
    piece.frames = (int) std::min<int64_t> (numFrames, length - position);
    piece.isLast = position + piece.frames >= length;

    if (sideReader != nullptr)
    {
        const std::vector<float*> midDestination { mid }, sideDestination { side };
        // Each mono reader fills its own buffer; if the Mid read fails, the Side file is not read
        // at all.
        piece.failed = ! readFrames (*reader, midDestination, position, piece.frames)
                    || ! readFrames (*sideReader, sideDestination, position, piece.frames);
        return piece;
    }

    // The existing comment's single array serves a multichannel file: every channel other than Mid
    // and Side stays null and is not read.
    destinations[(size_t) midChannel] = mid;
    destinations[(size_t) sideChannel] = side;
    piece.failed = ! readFrames (*reader, destinations, position, piece.frames);
    return piece;
}

juce::String DecodeInput::streamDamage() const
{
    return stream != nullptr ? stream->damage (name) : juce::String();
}

std::vector<Chunk> DecodeInput::chunksAfterStreamedAudio() const
{
    std::vector<Chunk> trailing;

    // Chunks after the audio are known only once the stream has been read through, so this is
    // empty until then.
    if (stream != nullptr && stream->layout.has_value())
        for (const auto& chunk : stream->layout->chunks)
            if (chunk.afterAudio)
                trailing.push_back (chunk);

    return trailing;
}

juce::StringArray DecodeInput::chunksCutOffByStreamEnd() const
{
    return stream != nullptr && stream->layout.has_value() ? stream->layout->chunksLeftOut : juce::StringArray();
}

std::vector<Chunk> DecodeInput::metadataChunks() const
{
    // For a stream its reader's own layout is read, not the copy taken at open, so chunks found
    // after the audio count once it has ended.
    const auto& read = stream != nullptr ? stream->layout : layout;
    return read.has_value() ? read->chunks : std::vector<Chunk>();
}
}
