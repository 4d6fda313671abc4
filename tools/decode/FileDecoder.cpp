// SPDX-License-Identifier: GPL-3.0-or-later
#include "FileDecoder.h"

#include "AudioFormats.h"
#include "CarriedMetadata.h"
#include "PiecePipeline.h"

namespace decode
{
namespace
{
    /** The names of chunks, once each, for a message. */
    juce::String namesOf (const std::vector<Chunk>& chunks)
    {
        juce::StringArray names;

        for (const auto& chunk : chunks)
            names.addIfNotAlreadyThere (chunk.name().trimEnd());

        return names.joinIntoString (", ");
    }

    bool hasChunk (const std::vector<Chunk>& chunks, const char* id)
    {
        return std::any_of (chunks.begin(), chunks.end(), [id] (const auto& chunk) { return chunk.is (id); });
    }

    /** The figures a bext chunk holds, as the report gives them. */
    BextLoudness bextLoudnessOf (const Loudness& loudness)
    {
        const auto truePeak = std::max (loudness.truePeak[0], loudness.truePeak[1]);
        return { loudness.integrated, loudness.range, std::isfinite (truePeak) ? std::optional<double> (truePeak) : std::nullopt,
                 loudness.maxMomentary, loudness.maxShortTerm };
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

FileDecoder::FileDecoder (const Options& o, juce::File inputFile, juce::File outputFile)
    : options (o), input (std::move (inputFile)), output (std::move (outputFile)), toStandardOutput (output == juce::File()),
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

    auto opened = DecodeInput::open (options, input, decoder->name);

    if (auto* failure = std::get_if<Failure> (&opened))
        return *failure;

    decoder->in = std::move (std::get<std::unique_ptr<DecodeInput>> (opened));

    if (auto failure = decoder->checkOutput())
        return *failure;

    if (auto failure = decoder->chooseOutputFormat())
        return *failure;

    decoder->summary = std::make_shared<TakeSummary> (decoder->in->sampleRate, framesPerPiece (options), decoder->measuresNeeded(),
                                                      decoder->outputCoding());
    return decoder;
}

std::optional<Failure> FileDecoder::checkOutput() const
{
    if (toStandardOutput)
        return std::nullopt;

    if (output.exists() && ! options.force)
        return Failure { outputExists, output.getFullPathName() + " exists; use --force to replace it" };

    if (output.isDirectory())
        return Failure { outputExists, output.getFullPathName() + " is a folder" };

    return std::nullopt;
}

std::optional<Failure> FileDecoder::chooseOutputFormat()
{
    // Standard output is a WAV stream, the one kind a reader of a pipe takes without a length.
    format = toStandardOutput ? juce::String ("wav") : options.format.isNotEmpty() ? options.format : formatOfFile (output);

    if (format.isEmpty())
        format = in->format;

    if (options.format.isNotEmpty() && formatOfFile (output).isNotEmpty() && formatOfFile (output) != options.format)
        return Failure { usageError, output.getFullPathName() + ": the name does not fit --format " + options.format };

    const auto depths = depthsOf (format);
    bits = options.bits.isNotEmpty() ? options.bits : (depths.contains (in->bits) ? in->bits : "24");

    if (! depths.contains (bits))
        return Failure { usageError, format.toUpperCase() + " files cannot hold " + bits + "-bit samples; use "
                                         + depths.joinIntoString (", ") };

    return std::nullopt;
}

Measures FileDecoder::measuresNeeded() const
{
    if (options.report != juce::File())
        return options.report.hasFileExtension ("html;htm") ? Measures::pictures : Measures::figures;

    // A bext chunk carries the output's loudness, written once the audio is through: into a file,
    // which can go back to it. A stream shows the chunks after its audio only at its end.
    const auto mayCarryBext = holdsChunks() && (hasChunk (in->layout->chunks, "bext") || in->isStream());
    return mayCarryBext && ! toStandardOutput ? Measures::loudness : Measures::levels;
}

bool FileDecoder::holdsChunks() const
{
    return in->layout.has_value() && format != "flac" && (format == "wav") == in->layout->isWave();
}

juce::String FileDecoder::cannotHold (const juce::String& what) const
{
    return name + ": " + format.toUpperCase() + " files cannot hold its " + what + "; left out";
}

std::variant<Result, Failure> FileDecoder::decode (HostedDecoder& plugin, bool readAhead, const std::atomic<bool>& stopRequested,
                                                   const std::function<void (double)>& onProgress)
{
    if (! toStandardOutput && ! output.getParentDirectory().isDirectory())
        return Failure { writeFailed, output.getFullPathName() + ": the folder does not exist" };

    auto result = startResult (plugin);                 // the levels, and what the input has said so far
    auto bext = measureLoudnessAhead (plugin, readAhead, stopRequested);   // for a bext sent ahead of the audio

    if (auto* failure = std::get_if<Failure> (&bext))
        return *failure;

    auto opened = openOutput (result, std::get<std::optional<BextLoudness>> (bext));   // writer by format, chunks before the audio

    if (auto* failure = std::get_if<Failure> (&opened))
        return *failure;

    auto& out = *std::get<std::unique_ptr<DecodeOutput>> (opened);

    if (auto failure = runPieces (plugin, out, readAhead, stopRequested, onProgress))   // the plug-in over the audio
        return *failure;

    if (auto failure = finish (plugin, out, result))    // trailing chunks, measured bext fields, sizes written last
        return *failure;

    return result;
}

std::variant<std::optional<BextLoudness>, Failure> FileDecoder::measureLoudnessAhead (HostedDecoder& plugin, bool readAhead,
                                                                                    const std::atomic<bool>& stopRequested)
{
    // Standard output sends the bext chunk on before the audio, so its loudness is measured in a
    // pass of its own first, where the input can be read twice: the stream is then the file the
    // decoder would write.
    if (! toStandardOutput || in->isStream() || ! holdsChunks() || ! hasChunk (in->layout->chunks, "bext"))
        return std::optional<BextLoudness>();

    TakeSummary ahead (in->sampleRate, framesPerPiece (options), Measures::loudness, outputCoding());
    const auto measure = [&] (const Piece& piece) -> std::optional<Failure>
    {
        if (piece.readFailed)
            return Failure { inputUnreadable, name + ": read error" };

        ahead.add (piece.audio.getReadPointer (0), piece.audio.getReadPointer (1), piece.audio.getReadPointer (0),
                   piece.audio.getReadPointer (1), piece.numFrames);
        return std::nullopt;
    };

    PiecePipeline pieces (framesPerPiece (options), false, false, [&] (Piece& piece, int64_t position)
                          { readAndDecode (plugin, piece, position, nullptr); }, measure);

    if (auto failure = pieces.run (readAhead, stopRequested, [this] { return interrupted(); }))
        return *failure;

    ahead.finish();
    return std::optional<BextLoudness> (bextLoudnessOf (ahead.getLoudness()));
}

Result FileDecoder::startResult (const HostedDecoder& plugin) const
{
    Result result;
    result.output = output;
    result.sampleRate = in->sampleRate;
    std::tie (result.midDecibels, result.sideDecibels) = plugin.levels();
    result.warnings = in->warnings;
    result.inputDamaged = in->damaged;
    return result;
}

std::variant<std::unique_ptr<DecodeOutput>, Failure> FileDecoder::openOutput (Result& result,
                                                                              const std::optional<BextLoudness>& bext) const
{
    const DecodeDescription description { in->sampleRate, bits == "32f" ? 32 : bits.getIntValue(), result.midDecibels,
                                          result.sideDecibels };
    DecodeOutput::Settings settings { output, format, bits, in->sampleRate, {}, in->length };

    // What the output carries from the (Mid) input's metadata, and what it cannot hold.
    juce::StringArray leftOut;

    if (in->layout.has_value())
    {
        auto carried = carryChunks (*in->layout, format == "wav", description);

        if (holdsChunks())
            settings.chunks = std::move (carried.chunks);
        else if (! in->layout->chunks.empty())
            leftOut.add (namesOf (in->layout->chunks));

        for (auto& chunk : settings.chunks)
            if (chunk.is ("bext") && bext.has_value())
                chunk.data = withLoudness (chunk.data, *bext);
    }
    else if (format != "flac" && in->vorbisComments != nullptr)
    {
        leftOut.add ("Vorbis comments");
    }

    if (! leftOut.isEmpty())
        result.warnings.add (cannotHold (leftOut.joinIntoString (", ")));

    return DecodeOutput::open (std::move (settings), name);
}

void FileDecoder::readAndDecode (HostedDecoder& plugin, Piece& piece, int64_t position, TakeSummary* measuringAhead)
{
    auto* mid = piece.audio.getWritePointer (0);
    auto* side = piece.audio.getWritePointer (1);
    const auto read = in->read (mid, side, position, piece.audio.getNumSamples());
    piece.numFrames = read.frames;
    piece.isLast = read.isLast;
    piece.readFailed = read.failed;

    if (piece.readFailed)
        return;

    if (options.invertSide)
        juce::FloatVectorOperations::negate (side, side, piece.numFrames);

    if (piece.input.getNumChannels() > 0)
        for (int channel = 0; channel < 2; ++channel)
            piece.input.copyFrom (channel, 0, piece.audio, channel, 0, piece.numFrames);

    for (int offset = 0; offset < piece.numFrames; offset += options.blockSize)
    {
        float* channels[] = { mid + offset, side + offset };
        juce::AudioBuffer<float> block (channels, 2, std::min (options.blockSize, piece.numFrames - offset));
        plugin.process (block);
    }

    // What can be measured of the piece on this thread, ahead of the rest.
    if (measuringAhead != nullptr)
        measuringAhead->measureAhead (mid, side, piece.stored.getArrayOfWritePointers(), piece.numFrames);
}

std::optional<Failure> FileDecoder::runPieces (HostedDecoder& plugin, DecodeOutput& out, bool readAhead,
                                               const std::atomic<bool>& stopRequested, const std::function<void (double)>& onProgress)
{
    // The summary reads the input's Mid and Side beside the decode where it sets them against
    // each other.
    const auto keepInput = summary->getMeasures() >= Measures::figures;

    // A decode that measures only for its bext chunk, as every delivery of a take does, measures
    // the output as its file holds it and its true peak on the reading thread, where it has one:
    // such a decode is judged by how long it takes. A report's decode measures all on one
    // thread, which costs less time in all than handing each piece from core to core.
    const auto measuresAhead = readAhead && summary->getMeasures() == Measures::loudness;

    const auto measureAndWrite = [&] (const Piece& piece) -> std::optional<Failure>
    {
        if (piece.readFailed)
            return Failure { inputUnreadable, name + ": read error at sample " + juce::String (written) };

        const auto* midSide = keepInput ? &piece.input : &piece.audio;
        const auto* mid = midSide->getReadPointer (0);
        const auto* side = midSide->getReadPointer (1);
        const auto* left = piece.audio.getReadPointer (0);
        const auto* right = piece.audio.getReadPointer (1);

        if (measuresAhead)
            summary->add (mid, side, left, right, piece.stored.getArrayOfReadPointers(), piece.numFrames);
        else
            summary->add (mid, side, left, right, piece.numFrames);

        if (! out.write (piece.audio, piece.numFrames))
            return out.writeFailure();

        written += piece.numFrames;

        if (onProgress && in->length > 0)
            onProgress ((double) written / (double) in->length);

        return std::nullopt;
    };

    PiecePipeline pieces (framesPerPiece (options), keepInput, measuresAhead, [&] (Piece& piece, int64_t position)
                          { readAndDecode (plugin, piece, position, measuresAhead ? summary.get() : nullptr); }, measureAndWrite);
    return pieces.run (readAhead, stopRequested, [this] { return interrupted(); });
}

std::optional<Failure> FileDecoder::finish (HostedDecoder& plugin, DecodeOutput& out, Result& result)
{
    if (! plugin.decodesAtItsLevels())
        return Failure { pluginUnavailable, name + ": the plug-in's levels moved during the decode; "
                                                + (toStandardOutput ? juce::String ("what went to standard output is not its decode")
                                                                    : output.getFullPathName() + " was not written") };

    carryChunksAfterStream (out, result);
    summary->setMetadata (TakeMetadata::fromChunks (in->metadataChunks(), in->sampleRate));
    summary->finish();
    writeLoudnessIntoBext (out, result);

    if (auto failure = out.finish (in->vorbisComments.get()))
        return failure;

    result.frames = written;
    result.summary = summary;
    return std::nullopt;
}

void FileDecoder::carryChunksAfterStream (DecodeOutput& out, Result& result) const
{
    // What a stream showed only at its end: damage, and the chunks after its audio.
    if (const auto damage = in->streamDamage(); damage.isNotEmpty())
    {
        result.warnings.add (damage);
        result.inputDamaged = true;
    }

    const auto trailing = in->chunksAfterStreamedAudio();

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
        AudioFileLayout after = *in->layout;
        after.chunks = trailing;
        const DecodeDescription description { in->sampleRate, bits == "32f" ? 32 : bits.getIntValue(), result.midDecibels,
                                              result.sideDecibels };
        out.addChunksAfterAudio (carryChunks (after, format == "wav", description).chunks);
    }

    if (const auto cutOff = in->chunksCutOffByStreamEnd(); ! cutOff.isEmpty())
    {
        result.warnings.add (name + ": the end of the stream cuts off its " + cutOff.joinIntoString (", ") + " chunk; left out");
        result.inputDamaged = true;
    }
}

void FileDecoder::writeLoudnessIntoBext (DecodeOutput& out, Result& result) const
{
    // A stream to standard output has sent its bext on before its audio was measured.
    if (toStandardOutput)
    {
        if (in->isStream() && holdsChunks() && hasChunk (in->layout->chunks, "bext"))
            result.warnings.add (name + ": standard output carries the bext chunk ahead of the audio, before its loudness "
                                 "is measured; its loudness fields say not measured");

        return;
    }

    if (summary->getMeasures() >= Measures::loudness)
    {
        const auto fields = bextLoudnessOf (summary->getLoudness());
        out.rewriteChunks ("bext", [&] (const juce::MemoryBlock& bext) { return withLoudness (bext, fields); });
    }
}

Failure FileDecoder::interrupted() const
{
    return Failure { ExitCode::interrupted, toStandardOutput ? "interrupted; standard output ends early"
                                                             : "interrupted; " + output.getFullPathName() + " was not written" };
}

SampleCoding FileDecoder::outputCoding() const
{
    const auto isFloat = bits == "32f";
    return { 2, isFloat ? 32 : bits.getIntValue(), isFloat };
}
}
