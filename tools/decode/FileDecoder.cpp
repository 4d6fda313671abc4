// SPDX-License-Identifier: GPL-3.0-or-later
#include "FileDecoder.h"

#include "CarriedMetadata.h"
#include "FlacComments.h"
#include "LayoutReader.h"
#include "LayoutWriter.h"
#include "OutputMeasures.h"
#include "StandardStreams.h"

#include <cmath>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace decode
{
namespace
{
    /** The formats the decoder reads and writes, looked up by JUCE: WAV, AIFF and FLAC. */
    juce::AudioFormatManager& formats()
    {
        static juce::AudioFormatManager manager;

        if (manager.getNumKnownFormats() == 0)
            manager.registerBasicFormats();

        return manager;
    }

    /** "wav", "aiff" or "flac" for one of JUCE's formats; empty for any other. */
    juce::String idOf (const juce::AudioFormat* format)
    {
        if (dynamic_cast<const juce::WavAudioFormat*> (format) != nullptr)   return "wav";
        if (dynamic_cast<const juce::AiffAudioFormat*> (format) != nullptr)  return "aiff";
        if (dynamic_cast<const juce::FlacAudioFormat*> (format) != nullptr)  return "flac";
        return {};
    }

    /** The format a file's name asks for. */
    juce::String formatOfFile (const juce::File& file)
    {
        return idOf (formats().findFormatForFileExtension (file.getFileExtension()));
    }

    /** The depths a format's files hold, as JUCE's formats list them; WAV holds 32-bit floats too. */
    juce::StringArray depthsOf (const juce::String& id)
    {
        juce::StringArray depths;

        for (auto* format : formats())
            if (idOf (format) == id)
                for (const auto bits : format->getPossibleBitDepths())
                    depths.add (juce::String (bits));

        if (id == "wav")
            depths.add ("32f");

        return depths;
    }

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

        if (file.isDirectory())
            return Failure { inputUnreadable, name + ": is a folder, not an audio file; name the files in it "
                                                     "(for example with find … -print0 | tervane-decode --files-from - --null)" };

        if (! file.existsAsFile())
            return Failure { inputUnreadable, name + ": no such file" };

        juce::String problem;
        {
            juce::FileInputStream probe (file);
            layout = readLayout (probe, problem);
        }

        std::unique_ptr<juce::AudioFormatReader> reader;

        if (layout.has_value() && layout->framesPresent > 0)
            reader = std::make_unique<LayoutReader> (new juce::FileInputStream (file), *layout);
        else if (! layout.has_value() && problem.isEmpty())
            reader.reset (formats().createReaderFor (file));

        if (reader == nullptr)
            return Failure { inputUnreadable, name + ": cannot read it as WAV, AIFF or FLAC audio" };

        return reader;
    }

    /** Reads frames into one pointer per channel of the reader (nullptr for those not wanted):
        in one pass where the reader is ours. */
    bool read (juce::AudioFormatReader& reader, const std::vector<float*>& channels, int64_t start, int numFrames)
    {
        if (auto* ours = dynamic_cast<LayoutReader*> (&reader))
            return ours->readFloats (channels.data(), start, numFrames);

        return reader.read (channels.data(), (int) channels.size(), start, numFrames);
    }

    /** The names of chunks, once each, for a message. */
    juce::String namesOf (const std::vector<Chunk>& chunks)
    {
        juce::StringArray names;

        for (const auto& chunk : chunks)
            names.addIfNotAlreadyThere (chunk.name().trimEnd());

        return names.joinIntoString (", ");
    }
}

int framesPerPiece (const Options& options)
{
    return options.blockSize * std::max (1, 65536 / options.blockSize);   // whole blocks only
}

juce::String displayName (const juce::File& file, bool isInput)
{
    if (file == juce::File())
        return isInput ? "standard input" : "standard output";

    return file.getFullPathName();
}

FileDecoder::FileDecoder (const Options& o, juce::File in, juce::File out)
    : options (o), input (std::move (in)), output (std::move (out)), toStandardOutput (output == juce::File()),
      name (displayName (input, true))
{
}

FileDecoder::~FileDecoder() = default;

std::variant<std::unique_ptr<FileDecoder>, Failure, Skipped> FileDecoder::open (const Options& options, const juce::File& input,
                                                                                const juce::File& output)
{
    std::unique_ptr<FileDecoder> decoder (new FileDecoder (options, input, output));

    const auto sameFile = [] (const juce::File& a, const juce::File& b)
    {
        return a != juce::File() && (a == b || (a.exists() && b.exists() && a.getLinkedTarget() == b.getLinkedTarget()));
    };

    if (sameFile (output, input) || (options.sideFile != juce::File() && sameFile (output, options.sideFile)))
        return Failure { outputIsInput, decoder->name + ": the output is the input; choose another output" };

    // Outputs are put in place whole, so one that exists is a finished decode.
    if (options.skipExisting && ! decoder->toStandardOutput && output.existsAsFile())
        return Skipped { output };

    if (auto failure = decoder->openInputs())
        return *failure;

    if (! decoder->toStandardOutput)
    {
        if (output.exists() && ! options.force)
            return Failure { outputExists, output.getFullPathName() + " exists; use --force to replace it" };

        if (output.isDirectory())
            return Failure { outputExists, output.getFullPathName() + " is a folder" };
    }

    if (auto failure = decoder->chooseOutputFormat())
        return *failure;

    if (options.report != juce::File())
        decoder->summary = std::make_shared<TakeSummary> (decoder->sampleRate, framesPerPiece (options));

    return decoder;
}

std::optional<Failure> FileDecoder::openInputs()
{
    if (input == juce::File())
    {
        auto opened = StreamReader::open (std::make_unique<StandardInputStream>(), name);

        if (auto* failure = std::get_if<Failure> (&opened))
            return *failure;

        stream = std::move (std::get<std::unique_ptr<StreamReader>> (opened));
        sampleRate = stream->sampleRate;
        length = -1;
        numChannels = stream->numChannels;
        inputFormat = stream->format;
        inputBits = stream->bits;
        layout = stream->layout;
        vorbisComments = stream->vorbisComments;
    }
    else
    {
        auto opened = openReader (input, layout);

        if (auto* failure = std::get_if<Failure> (&opened))
            return *failure;

        reader = std::move (std::get<std::unique_ptr<juce::AudioFormatReader>> (opened));
        sampleRate = reader->sampleRate;
        length = reader->lengthInSamples;
        numChannels = (int) reader->numChannels;
        inputFormat = formatOfFile (input);
        inputBits = bitsOfReader (*reader);

        if (! layout.has_value())
            vorbisComments = readVorbisComments (input);
    }

    if (options.sideFile != juce::File())
    {
        std::optional<AudioFileLayout> sideLayout;
        auto side = openReader (options.sideFile, sideLayout);

        if (auto* failure = std::get_if<Failure> (&side))
            return *failure;

        sideReader = std::move (std::get<std::unique_ptr<juce::AudioFormatReader>> (side));
        const auto sideName = options.sideFile.getFullPathName();

        for (const auto& [file, r] : { std::pair { name, reader.get() }, std::pair { sideName, sideReader.get() } })
            if (r->numChannels != 1)
                return Failure { inputNotStereo, file + ": has " + juce::String (r->numChannels)
                                                     + " channels; --side-file takes a mono Mid file and a mono Side file" };

        if (sideReader->sampleRate != sampleRate)
            return Failure { inputNotStereo, sideName + ": its sample rate is " + juce::String (sideReader->sampleRate)
                                                 + " Hz, the Mid file's " + juce::String (sampleRate) + " Hz; they must be the same" };

        if (sideReader->lengthInSamples != length)
        {
            length = std::min<int64_t> (length, sideReader->lengthInSamples);
            warnings.add (name + " holds " + juce::String (reader->lengthInSamples) + " frames, " + sideName + " "
                          + juce::String (sideReader->lengthInSamples) + "; decoded the shorter length, " + juce::String (length));
        }

        midChannel = sideChannel = 0;
    }
    else if (options.channels.has_value())
    {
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

    inputDamaged = stream == nullptr && layout.has_value() && (layout->isDamaged() || ! layout->chunksLeftOut.isEmpty());

    if (stream == nullptr && layout.has_value() && layout->isDamaged())
        warnings.add (name + ": the header declares " + juce::String (layout->framesDeclared) + " frames, the file holds "
                      + juce::String (layout->framesPresent) + " whole frames; decoded " + juce::String (layout->framesPresent));

    if (layout.has_value() && ! layout->chunksLeftOut.isEmpty())
        warnings.add (name + ": the end of the file cuts off its " + layout->chunksLeftOut.joinIntoString (", ") + " chunk; left out");

    return std::nullopt;
}

std::optional<Failure> FileDecoder::chooseOutputFormat()
{
    // Standard output is a WAV stream, the one kind a reader of a pipe takes without a length.
    format = toStandardOutput ? juce::String ("wav") : options.format.isNotEmpty() ? options.format : formatOfFile (output);

    if (format.isEmpty())
        format = inputFormat;

    if (options.format.isNotEmpty() && formatOfFile (output).isNotEmpty() && formatOfFile (output) != options.format)
        return Failure { usageError, output.getFullPathName() + ": the name does not fit --format " + options.format };

    const auto depths = depthsOf (format);
    bits = options.bits.isNotEmpty() ? options.bits : (depths.contains (inputBits) ? inputBits : "24");

    if (! depths.contains (bits))
        return Failure { usageError, format.toUpperCase() + " files cannot hold " + bits + "-bit samples; use "
                                         + depths.joinIntoString (", ") };

    return std::nullopt;
}

std::variant<Result, Failure> FileDecoder::decode (HostedDecoder& plugin, bool readAhead, const std::atomic<bool>& stopRequested,
                                                   const std::function<void (double)>& onProgress)
{
    if (! toStandardOutput && ! output.getParentDirectory().isDirectory())
        return Failure { writeFailed, output.getFullPathName() + ": the folder does not exist" };

    // A file is written beside the output and renamed at the end: an error or Ctrl-C leaves no
    // half file and never touches an existing one.
    std::optional<juce::TemporaryFile> temporary;
    StandardOutputStream* standardOutput = nullptr;

    if (! toStandardOutput)
        temporary.emplace (output, juce::TemporaryFile::useHiddenFile);

    const auto writeFailure = [&]
    {
        if (standardOutput != nullptr)
            return Failure { writeFailed, standardOutput->failureText() + "; stopped decoding " + name };

        return Failure { writeFailed, output.getFullPathName() + ": cannot write (disk full or not writable)" };
    };

    const auto [midDecibels, sideDecibels] = plugin.levels();
    const DecodeDescription description { sampleRate, bits == "32f" ? 32 : bits.getIntValue(), midDecibels, sideDecibels };

    Result result;
    result.output = output;
    result.sampleRate = sampleRate;
    result.midDecibels = midDecibels;
    result.sideDecibels = sideDecibels;
    result.warnings = warnings;
    result.inputDamaged = inputDamaged;

    // What the output carries from the (Mid) input's metadata, and what it cannot hold.
    const auto holdsChunks = [this] { return layout.has_value() && format != "flac" && (format == "wav") == layout->isWave(); };
    const auto cannotHold = [this] (const juce::String& what)
    {
        return name + ": " + format.toUpperCase() + " files cannot hold its " + what + "; left out";
    };
    std::vector<Chunk> chunks;
    juce::StringArray leftOut;

    if (layout.has_value())
    {
        auto carried = carryChunks (*layout, format == "wav", description);

        if (holdsChunks())
            chunks = std::move (carried.chunks);
        else if (! layout->chunks.empty())
            leftOut.add (namesOf (layout->chunks));
    }
    else if (format != "flac" && vorbisComments != nullptr)
    {
        leftOut.add ("Vorbis comments");
    }

    if (! leftOut.isEmpty())
        result.warnings.add (cannotHold (leftOut.joinIntoString (", ")));

    std::unique_ptr<juce::AudioFormatWriter> writer;
    LayoutWriter* layoutWriter = nullptr;
    {
        std::unique_ptr<juce::OutputStream> out;

        if (toStandardOutput)
        {
            auto standard = std::make_unique<StandardOutputStream>();
            standardOutput = standard.get();
            out = std::move (standard);
        }
        else
        {
            // The audio comes in pieces of hundreds of kilobytes, which go to the disk as they
            // are; the buffer gathers only the headers and chunks.
            auto file = std::make_unique<juce::FileOutputStream> (temporary->getFile(), 1 << 16);

            if (! file->openedOk())
                return writeFailure();

            out = std::move (file);
        }

        const auto bitDepth = bits == "32f" ? 32 : bits.getIntValue();

        if (format == "flac")
        {
            writer.reset (juce::FlacAudioFormat().createWriterFor (out.release(), sampleRate, 2, bitDepth, {}, 5));
        }
        else
        {
            // A stream's sizes go ahead of its audio: known for a file read to its end, unknown
            // for a stream that tells its length only when it ends.
            OutputLayout outputLayout { format == "wav", sampleRate, 2, bitDepth, bits == "32f", std::move (chunks), toStandardOutput,
                                        length >= 0 ? std::optional<uint64_t> ((uint64_t) length) : std::nullopt };
            auto owned = std::make_unique<LayoutWriter> (out.release(), std::move (outputLayout));
            layoutWriter = owned.get();
            writer = std::move (owned);
        }

        if (writer == nullptr)
            return writeFailure();
    }

    // A piece of whole blocks at a time: a few pieces in flight keep the memory flat whatever
    // the length.
    struct Piece
    {
        juce::AudioBuffer<float> audio;
        juce::AudioBuffer<float> input;   // Mid and Side as read, kept for the summary
        int numFrames = 0;
        bool isLast = false, readFailed = false;
    };

    const auto blockSize = options.blockSize;
    const auto framesPerPiece = decode::framesPerPiece (options);
    const size_t piecesInFlight = readAhead ? 3 : 1;

    std::deque<std::unique_ptr<Piece>> spare;

    for (size_t i = 0; i < piecesInFlight; ++i)
    {
        spare.push_back (std::make_unique<Piece>());
        spare.back()->audio.setSize (2, framesPerPiece);

        if (summary != nullptr)
            spare.back()->input.setSize (2, framesPerPiece);
    }

    // The input's channels go where its reader puts them; only Mid's and Side's are read.
    std::vector<float*> midDestinations ((size_t) numChannels, nullptr), sideDestinations;

    if (sideReader != nullptr)
        sideDestinations.assign (1, nullptr);

    // Reads the piece at the position and decodes it through the plug-in. A stream's last piece
    // is the one it could not fill.
    const auto produce = [&] (Piece& piece, int64_t position)
    {
        auto* mid = piece.audio.getWritePointer (0);
        auto* side = piece.audio.getWritePointer (1);
        std::fill (midDestinations.begin(), midDestinations.end(), nullptr);

        if (stream != nullptr)
        {
            midDestinations[(size_t) midChannel] = mid;
            midDestinations[(size_t) sideChannel] = side;
            const auto got = stream->read (midDestinations.data(), framesPerPiece);
            piece.readFailed = got < 0;
            piece.numFrames = std::max (0, got);
            piece.isLast = got < framesPerPiece;
        }
        else if (sideReader != nullptr)
        {
            piece.numFrames = (int) std::min<int64_t> (framesPerPiece, length - position);
            piece.isLast = position + piece.numFrames >= length;
            midDestinations[0] = mid;
            sideDestinations[0] = side;
            piece.readFailed = ! read (*reader, midDestinations, position, piece.numFrames)
                            || ! read (*sideReader, sideDestinations, position, piece.numFrames);
        }
        else
        {
            piece.numFrames = (int) std::min<int64_t> (framesPerPiece, length - position);
            piece.isLast = position + piece.numFrames >= length;
            midDestinations[(size_t) midChannel] = mid;
            midDestinations[(size_t) sideChannel] = side;
            piece.readFailed = ! read (*reader, midDestinations, position, piece.numFrames);
        }

        if (piece.readFailed)
            return;

        if (options.invertSide)
            juce::FloatVectorOperations::negate (side, side, piece.numFrames);

        if (summary != nullptr)
            for (int channel = 0; channel < 2; ++channel)
                piece.input.copyFrom (channel, 0, piece.audio, channel, 0, piece.numFrames);

        for (int offset = 0; offset < piece.numFrames; offset += blockSize)
        {
            float* channels[] = { mid + offset, side + offset };
            juce::AudioBuffer<float> block (channels, 2, std::min (blockSize, piece.numFrames - offset));
            plugin.process (block);
        }
    };

    OutputMeasures measures;
    int64_t written = 0;

    // A take read ahead has a core to spare: its loudness is measured on two threads.
    if (readAhead && summary != nullptr)
        summary->measureOnTwoThreads();

    // Measures a decoded piece and writes it out.
    const auto consume = [&] (const Piece& piece) -> std::optional<Failure>
    {
        if (piece.readFailed)
            return Failure { inputUnreadable, name + ": read error at sample " + juce::String (written) };

        measures.add (piece.audio.getReadPointer (0), piece.audio.getReadPointer (1), piece.numFrames);

        if (summary != nullptr)
            summary->add (piece.input.getReadPointer (0), piece.input.getReadPointer (1), piece.audio.getReadPointer (0),
                          piece.audio.getReadPointer (1), piece.numFrames);

        const auto wrote = layoutWriter != nullptr
                             ? layoutWriter->writeFloats (piece.audio.getArrayOfReadPointers(), piece.numFrames)
                             : writer->writeFromAudioSampleBuffer (piece.audio, 0, piece.numFrames);

        if (! wrote)
            return writeFailure();

        written += piece.numFrames;

        if (onProgress && length > 0)
            onProgress ((double) written / (double) length);

        return std::nullopt;
    };

    const auto interrupted = [&]
    {
        return Failure { ExitCode::interrupted, toStandardOutput ? "interrupted; standard output ends early"
                                                                 : "interrupted; " + output.getFullPathName() + " was not written" };
    };

    if (! readAhead)
    {
        for (int64_t position = 0;; position += framesPerPiece)
        {
            if (stopRequested.load())
                return interrupted();

            produce (*spare.front(), position);

            if (auto failure = consume (*spare.front()))
                return *failure;

            if (spare.front()->isLast)
                break;
        }
    }
    else
    {
        std::mutex mutex;
        std::condition_variable changed;
        std::deque<std::unique_ptr<Piece>> ready;
        bool producerDone = false, abandon = false;

        std::thread producer ([&]
        {
            for (int64_t position = 0;; position += framesPerPiece)
            {
                std::unique_ptr<Piece> piece;
                {
                    std::unique_lock<std::mutex> lock (mutex);
                    changed.wait (lock, [&] { return abandon || ! spare.empty(); });

                    if (abandon)
                        break;

                    piece = std::move (spare.front());
                    spare.pop_front();
                }

                produce (*piece, position);
                const auto finished = piece->readFailed || piece->isLast;
                {
                    const std::lock_guard<std::mutex> lock (mutex);
                    ready.push_back (std::move (piece));
                }
                changed.notify_all();

                if (finished)
                    break;
            }

            const std::lock_guard<std::mutex> lock (mutex);
            producerDone = true;
            changed.notify_all();
        });

        const auto finishProducer = [&]
        {
            {
                const std::lock_guard<std::mutex> lock (mutex);
                abandon = true;
            }
            changed.notify_all();
            producer.join();
        };

        for (;;)
        {
            std::unique_ptr<Piece> piece;
            {
                std::unique_lock<std::mutex> lock (mutex);

                // Woken now and then to notice Ctrl-C while the reader is busy.
                while (ready.empty() && ! producerDone && ! stopRequested.load())
                    changed.wait_for (lock, std::chrono::milliseconds (50));

                if (ready.empty() && producerDone)
                    break;

                if (! ready.empty())
                {
                    piece = std::move (ready.front());
                    ready.pop_front();
                }
            }

            if (stopRequested.load())
            {
                finishProducer();
                return interrupted();
            }

            if (piece == nullptr)
                continue;

            if (auto failure = consume (*piece))
            {
                finishProducer();
                return *failure;
            }

            {
                const std::lock_guard<std::mutex> lock (mutex);
                spare.push_back (std::move (piece));
            }
            changed.notify_all();
        }

        producer.join();

        if (stopRequested.load())
            return interrupted();
    }

    if (! plugin.decodesAtItsLevels())
        return Failure { pluginUnavailable, name + ": the plug-in's levels moved during the decode; "
                                                + (toStandardOutput ? juce::String ("what went to standard output is not its decode")
                                                                    : output.getFullPathName() + " was not written") };

    // What a stream showed only at its end: damage, and the chunks after its audio.
    if (stream != nullptr)
    {
        if (const auto damage = stream->damage (name); damage.isNotEmpty())
        {
            result.warnings.add (damage);
            result.inputDamaged = true;
        }

        std::vector<Chunk> trailing;

        for (const auto& chunk : stream->layout.has_value() ? stream->layout->chunks : std::vector<Chunk>())
            if (chunk.afterAudio)
                trailing.push_back (chunk);

        if (! trailing.empty() && toStandardOutput)
        {
            result.warnings.add (name + ": its " + namesOf (trailing) + " chunk follows the audio, which standard output "
                                 "cannot carry without knowing the length in advance; left out");
        }
        else if (! trailing.empty() && ! holdsChunks())
        {
            result.warnings.add (cannotHold (namesOf (trailing)));
        }
        else if (! trailing.empty())
        {
            AudioFileLayout after = *stream->layout;
            after.chunks = std::move (trailing);
            layoutWriter->addChunksAfterAudio (carryChunks (after, format == "wav", description).chunks);
        }

        if (stream->layout.has_value() && ! stream->layout->chunksLeftOut.isEmpty())
        {
            result.warnings.add (name + ": the end of the stream cuts off its " + stream->layout->chunksLeftOut.joinIntoString (", ")
                                 + " chunk; left out");
            result.inputDamaged = true;
        }
    }

    if ((layoutWriter != nullptr && ! layoutWriter->finish()) || (standardOutput != nullptr && ! standardOutput->finish()))
        return writeFailure();

    standardOutput = nullptr;
    writer.reset();   // flushes and closes the file

    if (temporary.has_value())
    {
        if (format == "flac" && vorbisComments != nullptr && ! putVorbisComments (*vorbisComments, temporary->getFile()))
            return writeFailure();

        if (temporary->getFile().getSize() == 0 || ! temporary->overwriteTargetFileWithTemporary())
            return writeFailure();
    }

    result.frames = written;
    result.peakLeft = measures.peakLeft;
    result.peakRight = measures.peakRight;
    result.samplesBeyondFullScale = measures.samplesBeyondFullScale;
    result.correlation = measures.correlation();
    result.monoCompatibility = measures.monoCompatibility();

    if (summary != nullptr)
    {
        const auto& read = stream != nullptr ? stream->layout : layout;
        summary->setMetadata (TakeMetadata::fromChunks (read.has_value() ? read->chunks : std::vector<Chunk>(), sampleRate));
        summary->finish();
        result.summary = summary;
    }

    return result;
}
}
