// SPDX-License-Identifier: GPL-3.0-or-later
#include "DecodeOutput.h"

#include "FlacComments.h"
#include "LayoutWriter.h"
#include "StandardStreams.h"

namespace decode
{
DecodeOutput::DecodeOutput (Settings s, juce::String name) : settings (std::move (s)), inputName (std::move (name))
{
}

DecodeOutput::~DecodeOutput() = default;

std::variant<std::unique_ptr<DecodeOutput>, Failure> DecodeOutput::open (Settings settings, const juce::String& inputName)
{
    std::unique_ptr<DecodeOutput> output (new DecodeOutput (std::move (settings), inputName));

    if (auto failure = output->createWriter())
        return *failure;

    return output;
}

std::optional<Failure> DecodeOutput::createWriter()
{
    std::unique_ptr<juce::OutputStream> out;

    if (isStandardOutput())
    {
        auto standard = std::make_unique<StandardOutputStream>();
        standardOutput = standard.get();
        out = std::move (standard);
    }
    else
    {
        // A file is written beside the output and renamed at the end: an error or Ctrl-C leaves
        // no half-written output. The audio comes in pieces of hundreds of kilobytes, which go to
        // the disk as they are; the buffer gathers only the headers and chunks.
        temporary.emplace (settings.file, juce::TemporaryFile::useHiddenFile);
        auto file = std::make_unique<juce::FileOutputStream> (temporary->getFile(), 1 << 16);

        if (! file->openedOk())
            return writeFailure();

        out = std::move (file);
    }

    const auto bitDepth = settings.bits == "32f" ? 32 : settings.bits.getIntValue();

    if (settings.format == "flac")
    {
        writer.reset (juce::FlacAudioFormat().createWriterFor (out.release(), settings.sampleRate, 2, bitDepth, {}, 5));
    }
    else
    {
        // A stream's sizes go ahead of its audio: known for a file read to its end, unknown for a
        // stream that tells its length only when it ends.
        OutputLayout layout { settings.format == "wav", settings.sampleRate, 2, bitDepth, settings.bits == "32f", settings.chunks,
                              isStandardOutput(),
                              settings.length >= 0 ? std::optional<uint64_t> ((uint64_t) settings.length) : std::nullopt };
        auto owned = std::make_unique<LayoutWriter> (out.release(), std::move (layout));
        layoutWriter = owned.get();
        writer = std::move (owned);
    }

    if (writer == nullptr)
        return writeFailure();

    return std::nullopt;
}

bool DecodeOutput::write (const juce::AudioBuffer<float>& audio, int numFrames)
{
    return layoutWriter != nullptr ? layoutWriter->writeFloats (audio.getArrayOfReadPointers(), numFrames)
                                   : writer->writeFromAudioSampleBuffer (audio, 0, numFrames);
}

void DecodeOutput::addChunksAfterAudio (std::vector<Chunk> chunks)
{
    layoutWriter->addChunksAfterAudio (std::move (chunks));
}

bool DecodeOutput::rewriteChunks (const char* id, const std::function<juce::MemoryBlock (const juce::MemoryBlock&)>& change)
{
    return layoutWriter == nullptr || layoutWriter->rewriteChunks (id, change);
}

Failure DecodeOutput::writeFailure() const
{
    if (standardOutput != nullptr)
        return Failure { writeFailed, standardOutput->failureText() + "; stopped decoding " + inputName };

    return Failure { writeFailed, settings.file.getFullPathName() + ": cannot write (disk full or not writable)" };
}

std::optional<Failure> DecodeOutput::finish (const FLAC__StreamMetadata* vorbisComments)
{
    if ((layoutWriter != nullptr && ! layoutWriter->finish()) || (standardOutput != nullptr && ! standardOutput->finish()))
        return writeFailure();

    standardOutput = nullptr;
    layoutWriter = nullptr;
    writer.reset();   // flushes and closes the file

    if (temporary.has_value())
    {
        if (settings.format == "flac" && vorbisComments != nullptr && ! putVorbisComments (*vorbisComments, temporary->getFile()))
            return writeFailure();

        if (temporary->getFile().getSize() == 0 || ! temporary->overwriteTargetFileWithTemporary())
            return writeFailure();
    }

    return std::nullopt;
}
}
