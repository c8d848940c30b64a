/*
 * Opens an input file through JUCE's basic formats and reads it a block at a time, after capping
 * its length at the frames a memory-mapped reader finds in the bytes. When no JUCE reader accepts
 * a file, it reads the RIFF header and chunks itself to name the file's kind for the message.
 * `open` must succeed before `sampleRate`, `numChannels`, `length` or `readNext`, which all go
 * through the reader it makes. `readNext` keeps its own position, so blocks follow one another
 * from the file's start.
 */
#include "tools/host/InputAudioFile.h"

#include <limits>
#include <sys/stat.h>

namespace
{
    // A WAV's format chunk comes before its data; a file that has not shown one within this many
    // chunks is not looked at further.
    constexpr int chunksSearchedForFormat = 64;

    const char* const formatsRead = "WAV, AIFF, FLAC or Ogg Vorbis";
    const char* const wavKindsRead = "WAV of 8-, 16-, 24- or 32-bit integer or 32-bit floating-point samples";

    // Four characters as a little-endian int, so they compare directly with what `readInt`
    // returns.
    int chunkName (const char* name) { return static_cast<int> (juce::ByteOrder::littleEndianInt (name)); }

    juce::String describeWavFormat (int formatCode, int bitsPerSample, int numChannels, juce::uint32 sampleRate)
    {
        struct Named
        {
            int code;
            const char* name;
        };

        // The compressed kinds a WAV most often holds.
        const Named compressed[] = {
            { 0x0002, "Microsoft ADPCM" }, { 0x0006, "A-law" }, { 0x0007, "mu-law" },
            { 0x0011, "IMA ADPCM" }, { 0x0055, "MPEG layer 3" },
        };

        // Channels and rate are checked before the format code, so a PCM WAV with no channels is
        // named for that.
        if (numChannels == 0)
            return "a WAV of no channels";

        // JUCE reads the rate as a signed number.
        if (sampleRate == 0 || sampleRate > static_cast<juce::uint32> (std::numeric_limits<int>::max()))
            return "a WAV with a sample rate of " + juce::String (sampleRate) + " Hz";

        if (formatCode == 1)
            return "a WAV of " + juce::String (bitsPerSample) + "-bit integer samples";

        if (formatCode == 3)
            return "a WAV of " + juce::String (bitsPerSample) + "-bit floating-point samples";

        for (const auto& kind : compressed)
            if (kind.code == formatCode)
                return juce::String ("a WAV of ") + kind.name + " audio";

        // A code of 0x161, for example, gives "161", padded to "0x0161".
        return "a WAV of audio in format 0x" + juce::String::toHexString (formatCode).paddedLeft ('0', 4);
    }
}

juce::String InputAudioFile::describeUnreadable (const juce::File& file)
{
    juce::FileInputStream in (file);

    if (! in.openedOk())
        return in.getStatus().getErrorMessage();

    // The RIFF header: the form's magic, its size (not used), then the form type.
    const auto magic = in.readInt();
    in.readInt();
    const auto form = in.readInt();

    // Known magics other than RIFF are named before the WAVE test, which would otherwise call them
    // "not a ... file".
    if (magic == chunkName ("FORM"))
        return "an AIFF file whose samples the tool cannot read";

    if (magic == chunkName ("fLaC"))
        return "a FLAC file the tool cannot decode";

    if (magic == chunkName ("OggS"))
        return "an Ogg file that is not Ogg Vorbis, or is damaged";

    if ((magic != chunkName ("RIFF") && magic != chunkName ("RF64")) || form != chunkName ("WAVE"))
        return juce::String ("not a ") + formatsRead + " file";

    for (int chunk = 0; chunk < chunksSearchedForFormat && ! in.isExhausted(); ++chunk)
    {
        const auto type = in.readInt();
        const auto size = static_cast<juce::uint32> (in.readInt());
        // Chunks are padded to an even length: a size of 17 puts the next chunk 18 bytes on.
        const auto next = in.getPosition() + size + (size & 1);

        if (type == chunkName ("fmt "))
        {
            auto formatCode = static_cast<int> (static_cast<juce::uint16> (in.readShort()));
            const auto numChannels = static_cast<int> (static_cast<juce::uint16> (in.readShort()));
            const auto sampleRate = static_cast<juce::uint32> (in.readInt());
            // Skips the byte rate and block align.
            in.skipNextBytes (6);
            const auto bitsPerSample = static_cast<int> (static_cast<juce::uint16> (in.readShort()));

            // WAVE_FORMAT_EXTENSIBLE: the kind is the start of the sub-format's GUID.
            if (formatCode == 0xfffe && size >= 40)
            {
                // Skips the extension size, valid bits and channel mask; requiring a 40-byte chunk
                // keeps the GUID's first two bytes inside it.
                in.skipNextBytes (8);
                formatCode = static_cast<int> (static_cast<juce::uint16> (in.readShort()));
            }

            return "it is " + describeWavFormat (formatCode, bitsPerSample, numChannels, sampleRate) + "; the tool reads "
                 + wavKindsRead + ", or AIFF, FLAC and Ogg Vorbis files";
        }

        // A target past the stream's end stops the search.
        if (! in.setPosition (next))
            break;
    }

    return "it is a WAV without a format chunk";
}

bool InputAudioFile::open (const juce::File& file, juce::String& error)
{
    const auto path = file.getFullPathName();
    struct stat status {};

    // `stat` follows a link to its target; only a regular file goes on, so a folder, FIFO or
    // device is refused before JUCE opens it.
    if (::stat (path.toRawUTF8(), &status) != 0 || ! S_ISREG (status.st_mode))
    {
        const auto what = ! file.exists() ? "no such file" : file.isDirectory() ? "it is a folder" : "it is not a regular file";
        error = "cannot read " + path + ": " + what;
        return false;
    }

    formats.registerBasicFormats();
    reader.reset (formats.createReaderFor (file));

    if (reader == nullptr)
    {
        error = "cannot read " + path + ": " + describeUnreadable (file);
        return false;
    }

    // WAV and AIFF lay their frames out as bytes, and JUCE can map such a file: the section it maps
    // ends where the file does, whatever the header claims. Compressed formats cannot be mapped;
    // their length is their decoder's.
    framesHeld = juce::jmax (juce::int64 { 0 }, reader->lengthInSamples);

    // The mapped reader must come from the same format as the reader that accepted the file.
    for (int i = 0; i < formats.getNumKnownFormats(); ++i)
    {
        auto* format = formats.getKnownFormat (i);

        if (format->getFormatName() != reader->getFormatName())
            continue;

        // A failed mapping leaves no frames counted; a format that cannot be mapped returns null
        // and keeps its decoder's length.
        if (std::unique_ptr<juce::MemoryMappedAudioFormatReader> mapped { format->createMemoryMappedReader (file) })
            framesHeld = mapped->mapEntireFile() ? juce::jmin (framesHeld, mapped->getMappedSection().getEnd()) : 0;

        break;
    }

    return true;
}

void InputAudioFile::readNext (juce::AudioBuffer<float>& block, int numFrames)
{
    // Only the left channel is read from a mono file; with more than two channels, channels beyond
    // the first two are not read.
    reader->read (&block, 0, numFrames, position, true, reader->numChannels > 1);
    // Advances by the frames asked for, whether or not the file held them all.
    position += numFrames;
}
