/*
 * Checks the embedded resource index and the content of what it holds. A local table in index
 * order lists each resource's symbol name, original file name, data pointer and size; the index
 * tests compare the generated lists and both lookups against that table. They also check that the
 * lookup by name uses only a 31-based string hash, which nameHash reproduces. Further row tables
 * give the expected format of each WAV impulse response and each PNG image. The tests parse the
 * raw chunk headers and decode the files through JUCE, then check sizes, frame strips, decay, DC,
 * font family and archive magic.
 */
#include <gtest/gtest.h>

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_graphics/juce_graphics.h>

#include "resources/EmbeddedResources.h"

#include <cmath>
#include <cstring>
#include <set>
#include <string>

namespace
{
    // The whole resource table, in index order: the index must hold exactly these rows.
    struct Row
    {
        const char* name;
        const char* fileName;
        const char* data;
        int size;
    };

// Turns the symbol into both its string name and its EmbeddedResources data and size members, so a
// symbol that is missing from the generated header fails to compile.
#define VORLUND_ROW(symbol, file) Row { #symbol, file, EmbeddedResources::symbol, EmbeddedResources::symbol##Size }

    const Row table[] = {
        VORLUND_ROW (VINYL2_wav, "VINYL2.wav"),
        VORLUND_ROW (KITE11_wav, "KITE11.wav"),
        VORLUND_ROW (KITE12_wav, "KITE12.wav"),
        VORLUND_ROW (KITE10_wav, "KITE10.wav"),
        VORLUND_ROW (KITE3_wav, "KITE3.wav"),
        VORLUND_ROW (NEVE_1084_wav, "NEVE_1084.wav"),
        VORLUND_ROW (hysteresis_py, "hysteresis.py"),
        VORLUND_ROW (studer_0_dc_wav, "studer 0_dc.wav"),
        VORLUND_ROW (studer_9_dc_wav, "studer 9_dc.wav"),
        VORLUND_ROW (Studer_A80_IR_7_5_96_wav, "Studer A80 IR 7 5_96.wav"),
        VORLUND_ROW (Studer_A80_IR_15a_96_wav, "Studer A80 IR 15a_96.wav"),
        VORLUND_ROW (telefunken_m10_4_dc_4411_wav, "telefunken_m10 4_dc_4411.wav"),
        VORLUND_ROW (telefunken_m10_7_dc_4411_wav, "telefunken_m10 7_dc_4411.wav"),
        VORLUND_ROW (typeA_15_ir_wav, "typeA_15_ir.wav"),
        VORLUND_ROW (typeA_75_ir_wav, "typeA_75_ir.wav"),
        VORLUND_ROW (typeB_15_ir_wav, "typeB_15_ir.wav"),
        VORLUND_ROW (typeB_75_ir_wav, "typeB_75_ir.wav"),
        VORLUND_ROW (typeC_15_ir_wav, "typeC_15_ir.wav"),
        VORLUND_ROW (typeC_75_ir_wav, "typeC_75_ir.wav"),
        VORLUND_ROW (typeD_15_ir_wav, "typeD_15_ir.wav"),
        VORLUND_ROW (typeD_75_ir_wav, "typeD_75_ir.wav"),
        VORLUND_ROW (Vinyl_ir_dc_3_411_wav, "Vinyl ir_dc 3_411.wav"),
        VORLUND_ROW (Vinyl_ir_dc_6_411_wav, "Vinyl ir_dc 6_411.wav"),
        VORLUND_ROW (BACK_21x21png, "BACK_21x21png"),
        VORLUND_ROW (DEL_21x21_png, "DEL_21x21.png"),
        VORLUND_ROW (FWD_21x21_png, "FWD_21x21.png"),
        VORLUND_ROW (SAVE_21x21_png, "SAVE_21x21.png"),
        VORLUND_ROW (VogieSemiBoldExpanded_ttf, "Vogie-SemiBoldExpanded.ttf"),
        VORLUND_ROW (Vorlund_BG_1100x790px_png, "Vorlund_BG_1100x790px.png"),
        VORLUND_ROW (Vorlund_lamp_100x78_png, "Vorlund_lamp_100x78.png"),
        VORLUND_ROW (Vorlund_main_knob_167x167_6_frames_png, "Vorlund_main_knob_167x167_6_frames.png"),
        VORLUND_ROW (Vorlund_main_knob_167x167_129_frames_png, "Vorlund_main_knob_167x167_129_frames.png"),
        VORLUND_ROW (Vorlund_pixel_map_png, "Vorlund_pixel_map.png"),
        VORLUND_ROW (Vorlund_power_96x98_png, "Vorlund_power_96x98.png"),
        VORLUND_ROW (Vorlund_secondary_knob_100x100_5_frames_png, "Vorlund_secondary_knob_100x100_5_frames.png"),
        VORLUND_ROW (Vorlund_secondary_knob_100x100_129_frames_png, "Vorlund_secondary_knob_100x100_129_frames.png"),
        VORLUND_ROW (Vorlund_switch_49x52_png, "Vorlund_switch_49x52.png"),
        VORLUND_ROW (Vorlund_VU_needle_294x307_129_frames_png, "Vorlund_VU_needle_294x307_129_frames.png"),
        VORLUND_ROW (Vorlund_VU_print_png, "Vorlund_VU_print.png"),
        VORLUND_ROW (Vorlund_VU_top_294x307_png, "Vorlund_VU_top_294x307.png"),
        VORLUND_ROW (green_orb_55x110_129_framesL_png, "green_orb_55x110_129_framesL.png"),
        VORLUND_ROW (green_orb_55x110_129_framesR_png, "green_orb_55x110_129_framesR.png"),
        VORLUND_ROW (libAAXLibrary_libcpp_a, "libAAXLibrary_libcpp.a"),
    };

#undef VORLUND_ROW

    // A Java-style string hash, h = 31·h + c, with each char read as signed. For example, "ab"
    // gives 31·97 + 98 = 3105. The tests assume the index uses this same hash.
    uint32_t nameHash (const char* name)
    {
        uint32_t h = 0;
        for (auto* p = name; *p != 0; ++p)
            h = 31u * h + (uint32_t) (int32_t) (signed char) *p;
        return h;
    }

    uint32_t readLE32 (const char* p) { return juce::ByteOrder::littleEndianInt (p); }
    uint16_t readLE16 (const char* p) { return juce::ByteOrder::littleEndianShort (p); }

    // The "fmt " chunk of a RIFF/WAVE resource, or null.
    const char* findFormatChunk (const char* data, int size, uint32_t& chunkSize)
    {
        // The scan starts at 12 to skip the RIFF header (the tag, the size and the form type) and
        // stops once no full 8-byte chunk header fits.
        for (int pos = 12; pos + 8 <= size;)
        {
            // chunkSize is an out-parameter and is written for every chunk visited, so on a hit it
            // holds the size of the "fmt " chunk.
            chunkSize = readLE32 (data + pos + 4);
            if (std::memcmp (data + pos, "fmt ", 4) == 0)
                return data + pos + 8;
            // Odd chunk sizes are padded to even. For example, a chunk of 17 bytes advances pos by
            // 8 + 18 = 26.
            pos += 8 + (int) ((chunkSize + 1) & ~1u);
        }
        return nullptr;
    }

    // The stream does not copy the data, and the reader is told to delete the stream, so the
    // resource bytes must outlive the reader. They are static embedded data.
    std::unique_ptr<juce::AudioFormatReader> readerFor (const char* data, int size)
    {
        juce::WavAudioFormat wav;
        return std::unique_ptr<juce::AudioFormatReader> (
            wav.createReaderFor (new juce::MemoryInputStream (data, (size_t) size, false), true));
    }
}

//==============================================================================
TEST (EmbeddedResourceIndex, HoldsTheTableInOrder)
{
    constexpr int rows = (int) std::size (table);
    // The row count is checked at compile time against resourceCount, and at run time against the
    // list-size variable.
    static_assert (rows == EmbeddedResources::resourceCount);
    ASSERT_EQ (EmbeddedResources::namedResourceListSize, rows);

    for (int i = 0; i < rows; ++i)
    {
        SCOPED_TRACE (table[i].name);
        EXPECT_STREQ (EmbeddedResources::namedResourceList[i], table[i].name);
        EXPECT_STREQ (EmbeddedResources::originalFilenames[i], table[i].fileName);
        // A zero size would mean an empty resource slipped into the build.
        EXPECT_GT (table[i].size, 0);
    }
}

TEST (EmbeddedResourceIndex, FindsEveryResourceByItsNameWithItsSize)
{
    for (const auto& row : table)
    {
        SCOPED_TRACE (row.name);
        int size = -1;
        // Both the pointer and the size must match the table, so a lookup that returned a
        // neighbouring resource would fail here.
        EXPECT_EQ (EmbeddedResources::findByName (row.name, size), row.data);
        EXPECT_EQ (size, row.size);
        EXPECT_STREQ (EmbeddedResources::findOriginalFileName (row.name), row.fileName);
    }

    int size = 0;
    auto* vinyl = EmbeddedResources::findByName ("VINYL2_wav", size);
    ASSERT_NE (vinyl, nullptr);
    // This spot-checks that the bytes found really are a RIFF file, not just a non-null pointer.
    EXPECT_EQ (std::memcmp (vinyl, "RIFF", 4), 0);
    EXPECT_EQ (size, EmbeddedResources::VINYL2_wavSize);
}

TEST (EmbeddedResourceIndex, NamesThatAreNoResourceFindNothing)
{
    const char* misses[] = {
        "NoSuchResource",
        "",
        "BACK_21x21_png",        // only BACK_21x21png names the previous-button image
        "vinyl2_wav",            // names are case-sensitive
        "VINYL2.wav",            // a file name, not a resource name
        "studer 0_dc.wav",
        "VINYL2_wav ",
    };

    for (auto* name : misses)
    {
        SCOPED_TRACE (name);
        // The size starts as a nonzero value, so the check below proves a miss actively writes 0
        // instead of leaving the output untouched.
        int size = 12345;
        EXPECT_EQ (EmbeddedResources::findByName (name, size), nullptr);
        EXPECT_EQ (size, 0);
        EXPECT_EQ (EmbeddedResources::findOriginalFileName (name), nullptr);
    }

    int size = 12345;
    // A null name must behave like any other miss: no data, size 0, no file name.
    EXPECT_EQ (EmbeddedResources::findByName (nullptr, size), nullptr);
    EXPECT_EQ (size, 0);
    EXPECT_EQ (EmbeddedResources::findOriginalFileName (nullptr), nullptr);
}

TEST (EmbeddedResourceIndex, TheHashAloneChoosesTheResource)
{
    // "wa" -> "wb" adds 31 to the hash and "v" -> "W" takes 31 away: a different string with
    // VINYL2_wav's hash. The lookup by name takes it; the file-name lookup compares bytes.
    const char* twin = "VINYL2_wbW";
    ASSERT_EQ (nameHash (twin), nameHash ("VINYL2_wav"));

    int size = 0;
    // The test expects findByName to match on the hash alone, while findOriginalFileName rejects
    // the same string.
    EXPECT_EQ (EmbeddedResources::findByName (twin, size), EmbeddedResources::VINYL2_wav);
    EXPECT_EQ (size, EmbeddedResources::VINYL2_wavSize);
    EXPECT_EQ (EmbeddedResources::findOriginalFileName (twin), nullptr);
}

TEST (EmbeddedResourceIndex, EveryNameHasItsOwnHashAndEveryResourceItsOwnBytes)
{
    std::set<uint32_t> hashes;
    std::set<std::string> contents;
    for (const auto& row : table)
    {
        // A name hashing to 0 is rejected, and the set below must end up as large as the table, so
        // no two names share a hash.
        EXPECT_NE (nameHash (row.name), 0u) << row.name;
        hashes.insert (nameHash (row.name));
        // Identical bytes under two names would collapse into one set entry and fail the size
        // check below.
        contents.insert (std::string (row.data, (size_t) row.size));
    }
    EXPECT_EQ (hashes.size(), std::size (table));
    EXPECT_EQ (contents.size(), std::size (table));
}

//==============================================================================
namespace
{
    // Expected format of one WAV resource. extensible selects which fmt chunk layout is checked,
    // and usedByAMachine is not read by the tests shown here.
    struct WavRow
    {
        const char* name;
        int channels;
        double rate;
        int bits;
        juce::int64 frames;
        bool extensible;
        bool usedByAMachine;
    };

    const WavRow wavRows[] = {
        { "VINYL2_wav", 2, 44100, 24, 7588, false, true },
        { "KITE11_wav", 2, 44100, 24, 9866, false, false },
        { "KITE12_wav", 2, 44100, 24, 3620, false, true },
        { "KITE10_wav", 2, 44100, 24, 12465, false, false },
        { "KITE3_wav", 2, 44100, 24, 4537, false, false },
        { "NEVE_1084_wav", 2, 44100, 24, 5836, false, true },
        { "studer_0_dc_wav", 2, 96000, 24, 48828, false, true },
        { "studer_9_dc_wav", 2, 96000, 24, 47060, false, true },
        { "Studer_A80_IR_7_5_96_wav", 2, 96000, 24, 33012, false, true },
        { "Studer_A80_IR_15a_96_wav", 2, 96000, 24, 31160, false, true },
        { "telefunken_m10_4_dc_4411_wav", 2, 44100, 24, 22271, false, false },
        { "telefunken_m10_7_dc_4411_wav", 2, 44100, 24, 21239, false, false },
        { "typeA_15_ir_wav", 1, 96000, 16, 1024, true, false },
        { "typeA_75_ir_wav", 1, 96000, 16, 1024, true, false },
        { "typeB_15_ir_wav", 1, 96000, 16, 1024, true, true },
        { "typeB_75_ir_wav", 1, 96000, 16, 1024, true, false },
        { "typeC_15_ir_wav", 1, 96000, 16, 1024, true, false },
        { "typeC_75_ir_wav", 1, 96000, 16, 1024, true, false },
        { "typeD_15_ir_wav", 1, 96000, 16, 1024, true, false },
        { "typeD_75_ir_wav", 1, 96000, 16, 1024, true, false },
        { "Vinyl_ir_dc_3_411_wav", 2, 44100, 16, 22200, false, true },
        { "Vinyl_ir_dc_6_411_wav", 2, 44100, 24, 19081, false, true },
    };
}

TEST (EmbeddedImpulseResponses, ParseAsTheirRowsSay)
{
    for (const auto& row : wavRows)
    {
        SCOPED_TRACE (row.name);
        int size = 0;
        auto* data = EmbeddedResources::findByName (row.name, size);
        ASSERT_NE (data, nullptr);

        auto reader = readerFor (data, size);
        ASSERT_NE (reader, nullptr);
        EXPECT_EQ ((int) reader->numChannels, row.channels);
        // Rates are exact values such as 44100 and 96000, so an exact comparison of the doubles is
        // fine.
        EXPECT_EQ (reader->sampleRate, row.rate);
        EXPECT_EQ ((int) reader->bitsPerSample, row.bits);
        EXPECT_EQ (reader->lengthInSamples, row.frames);
        EXPECT_FALSE (reader->usesFloatingPointData);

        uint32_t fmtSize = 0;
        auto* fmt = findFormatChunk (data, size, fmtSize);
        ASSERT_NE (fmt, nullptr);
        if (row.extensible)
        {
            static const unsigned char pcmSubFormat[16] = { 1, 0, 0, 0, 0, 0, 0x10, 0, 0x80, 0, 0, 0xaa, 0, 0x38, 0x9b, 0x71 };
            // An extensible fmt chunk is 40 bytes: the 16-byte base, a 2-byte extension size, and
            // 22 bytes of extension.
            ASSERT_EQ (fmtSize, 40u);
            EXPECT_EQ (readLE16 (fmt), 0xfffe);           // WAVE_FORMAT_EXTENSIBLE
            EXPECT_EQ (readLE16 (fmt + 16), 22);          // extension size
            EXPECT_EQ (readLE16 (fmt + 18), row.bits);    // valid bits per sample
            EXPECT_EQ (readLE32 (fmt + 20), 0x4u);        // front centre
            // The 16-byte sub-format must equal the expected table byte for byte.
            EXPECT_EQ (std::memcmp (fmt + 24, pcmSubFormat, 16), 0);
        }
        else
        {
            EXPECT_EQ (fmtSize, 16u);
            EXPECT_EQ (readLE16 (fmt), 1);                // plain PCM
        }
    }
}

TEST (EmbeddedImpulseResponses, DecayToSilenceWithoutClickOrDirectCurrent)
{
    for (const auto& row : wavRows)
    {
        SCOPED_TRACE (row.name);
        int size = 0;
        auto* data = EmbeddedResources::findByName (row.name, size);
        auto reader = readerFor (data, size);
        ASSERT_NE (reader, nullptr);

        const auto frames = (int) reader->lengthInSamples;
        juce::AudioBuffer<float> ir ((int) reader->numChannels, frames);
        // Reads all frames into channels 0..n-1, using the file's own channel layout for both left
        // and right.
        ASSERT_TRUE (reader->read (&ir, 0, frames, 0, true, true));

        // One least-significant step at the file's bit depth, with full scale being 1.0. For 16
        // bits that is 1/32768, and for 24 bits 1/8388608.
        const float lsb = 1.0f / (float) (1 << (row.bits - 1));
        for (int ch = 0; ch < ir.getNumChannels(); ++ch)
        {
            const float* x = ir.getReadPointer (ch);
            // sum is the DC term, total the energy of the whole response, tail the energy of the
            // last tenth, and re/im a single DFT bin at 1 kHz.
            double sum = 0, total = 0, tail = 0, re = 0, im = 0;
            for (int n = 0; n < frames; ++n)
            {
                sum += x[n];
                total += (double) x[n] * x[n];
                // For frames = 1024, the tail starts at n = 1024 − 102 = 922.
                if (n >= frames - frames / 10)
                    tail += (double) x[n] * x[n];
                // The phase of a 1 kHz cosine at sample n, so re and im build the response's
                // complex gain at 1 kHz.
                const double w = juce::MathConstants<double>::twoPi * 1000.0 * n / row.rate;
                re += x[n] * std::cos (w);
                im -= x[n] * std::sin (w);
            }
            const double gainAt1k = std::hypot (re, im);

            EXPECT_LT (ir.getMagnitude (ch, 0, frames), 1.0f);
            // The last sample may be up to two quantisation steps away from zero.
            EXPECT_LE (std::abs (x[frames - 1]), 2.0f * lsb) << "the response must end in silence";
            EXPECT_LT (tail, total * 1.0e-6) << "the last tenth must carry no energy to speak of";
            // 0.01 as an amplitude ratio is −40 dB.
            EXPECT_LT (std::abs (sum), gainAt1k * 0.01) << "DC must sit 40 dB under the 1 kHz gain";
        }
    }
}

//==============================================================================
namespace
{
    struct ImageRow
    {
        const char* name;
        // width and height are of the whole strip. frames stacked vertically give a frame height
        // of height / frames, for example 21543 / 129 = 167.
        int width, height, frames;
    };

    const ImageRow imageRows[] = {
        { "BACK_21x21png", 28, 56, 2 },
        { "DEL_21x21_png", 28, 56, 2 },
        { "FWD_21x21_png", 28, 56, 2 },
        { "SAVE_21x21_png", 28, 56, 2 },
        { "Vorlund_BG_1100x790px_png", 1100, 790, 1 },
        { "Vorlund_lamp_100x78_png", 100, 156, 2 },
        { "Vorlund_main_knob_167x167_6_frames_png", 167, 1002, 6 },
        { "Vorlund_main_knob_167x167_129_frames_png", 167, 21543, 129 },
        { "Vorlund_pixel_map_png", 1100, 790, 1 },
        { "Vorlund_power_96x98_png", 96, 196, 2 },
        { "Vorlund_secondary_knob_100x100_5_frames_png", 100, 500, 5 },
        { "Vorlund_secondary_knob_100x100_129_frames_png", 100, 12900, 129 },
        { "Vorlund_switch_49x52_png", 49, 104, 2 },
        { "Vorlund_VU_needle_294x307_129_frames_png", 250, 16254, 129 },
        { "Vorlund_VU_print_png", 294, 307, 1 },
        { "Vorlund_VU_top_294x307_png", 294, 307, 1 },
        { "green_orb_55x110_129_framesL_png", 55, 14190, 129 },
        { "green_orb_55x110_129_framesR_png", 55, 14190, 129 },
    };

    juce::Image decode (const char* name)
    {
        int size = 0;
        auto* data = EmbeddedResources::findByName (name, size);
        // Returns an invalid Image when the name is not found, so callers check isValid.
        return data != nullptr ? juce::ImageCache::getFromMemory (data, size) : juce::Image();
    }

    // Sum of alpha-weighted brightness over one frame of a strip, and the alpha-weighted mean x.
    struct FrameStats
    {
        double light = 0, coverage = 0, meanX = 0;
    };

    // Integer division gives the frame height. The row tables keep heights exact multiples of the
    // frame count, which is checked in the decode test.
    FrameStats statsOf (const juce::Image& strip, int frames, int frame)
    {
        const juce::Image::BitmapData bits (strip, juce::Image::BitmapData::readOnly);
        const int frameHeight = strip.getHeight() / frames;
        FrameStats s;
        for (int y = frame * frameHeight; y < (frame + 1) * frameHeight; ++y)
            for (int x = 0; x < strip.getWidth(); ++x)
            {
                const auto c = bits.getPixelColour (x, y);
                const double a = c.getFloatAlpha();
                s.light += a * c.getBrightness();
                s.coverage += a;
                s.meanX += a * x;
            }
        // A fully transparent frame leaves meanX at 0 rather than dividing by zero.
        if (s.coverage > 0)
            s.meanX /= s.coverage;
        return s;
    }

    // Compares frames a and b pixel by pixel and returns at the first difference, so only
    // identical frames pay for a full scan.
    bool framesDiffer (const juce::Image& strip, int frames, int a, int b)
    {
        const juce::Image::BitmapData bits (strip, juce::Image::BitmapData::readOnly);
        const int frameHeight = strip.getHeight() / frames;
        for (int y = 0; y < frameHeight; ++y)
            for (int x = 0; x < strip.getWidth(); ++x)
                if (bits.getPixelColour (x, a * frameHeight + y) != bits.getPixelColour (x, b * frameHeight + y))
                    return true;
        return false;
    }
}

TEST (EmbeddedImages, DecodeToTheirRowsSizeAsEightBitRgbaWithoutInterlacing)
{
    for (const auto& row : imageRows)
    {
        SCOPED_TRACE (row.name);
        int size = 0;
        auto* data = EmbeddedResources::findByName (row.name, size);
        ASSERT_NE (data, nullptr);
        // The signature (8 bytes), the IHDR length and tag (8 bytes) and the IHDR fields read
        // below end at byte 29, so 33 bytes keeps every read inside the data.
        ASSERT_GT (size, 33);

        // IHDR straight after the signature: width, height, bit depth 8, colour type 6, no interlace.
        EXPECT_EQ (std::memcmp (data, "\x89PNG\r\n\x1a\n", 8), 0);
        // The IHDR fields are big-endian: width at 16, height at 20, bit depth at 24, colour type
        // at 25, and interlace method at 28.
        EXPECT_EQ (std::memcmp (data + 12, "IHDR", 4), 0);
        EXPECT_EQ ((int) juce::ByteOrder::bigEndianInt (data + 16), row.width);
        EXPECT_EQ ((int) juce::ByteOrder::bigEndianInt (data + 20), row.height);
        EXPECT_EQ (data[24], 8);
        EXPECT_EQ (data[25], 6);
        EXPECT_EQ (data[28], 0);

        const auto image = decode (row.name);
        ASSERT_TRUE (image.isValid());
        EXPECT_EQ (image.getWidth(), row.width);
        EXPECT_EQ (image.getHeight(), row.height);
        // This verifies the frame count divides the height evenly, which statsOf and framesDiffer
        // rely on.
        EXPECT_EQ (image.getHeight() % row.frames, 0);

        // Every strip and two-state image moves from one frame to the next.
        for (int f = 1; f < row.frames; ++f)
            EXPECT_TRUE (framesDiffer (image, row.frames, f - 1, f)) << "frame " << f;
    }
}

TEST (EmbeddedImages, NeedleSweepsFromTheLeftEndToTheRightEnd)
{
    const auto needle = decode ("Vorlund_VU_needle_294x307_129_frames_png");
    ASSERT_TRUE (needle.isValid());
    double previous = -1;
    // It samples frames 0, 16, …, 128 (nine frames), and the needle's weighted x must rise at each
    // one.
    for (int f = 0; f < 129; f += 16)
    {
        const double x = statsOf (needle, 129, f).meanX;
        EXPECT_GT (x, previous) << "frame " << f;
        previous = x;
    }
    // The strip is 250 wide, so 125 is its centre. The first frame must sit left of 85 and the
    // last right of 165.
    EXPECT_LT (statsOf (needle, 129, 0).meanX, 125 - 40);
    EXPECT_GT (statsOf (needle, 129, 128).meanX, 125 + 40);
}

TEST (EmbeddedImages, OrbsBrightenFromFirstToLastFrame)
{
    for (auto* name : { "green_orb_55x110_129_framesL_png", "green_orb_55x110_129_framesR_png" })
    {
        SCOPED_TRACE (name);
        const auto orb = decode (name);
        ASSERT_TRUE (orb.isValid());
        double previous = -1;
        // Frames 0, 8, …, 128 are sampled (seventeen in all), and their weighted brightness must
        // strictly increase.
        for (int f = 0; f < 129; f += 8)
        {
            const double light = statsOf (orb, 129, f).light;
            EXPECT_GT (light, previous) << "frame " << f;
            previous = light;
        }
    }
}

//==============================================================================
TEST (EmbeddedDataFiles, FontIsTheVogieFamily)
{
    // The font is built straight from the embedded bytes, without installing it on the system.
    auto typeface = juce::Typeface::createSystemTypefaceFor (EmbeddedResources::VogieSemiBoldExpanded_ttf,
                                                             (size_t) EmbeddedResources::VogieSemiBoldExpanded_ttfSize);
    ASSERT_NE (typeface, nullptr);
    EXPECT_EQ (typeface->getName(), "Vogie");
    // A positive width for a sample string shows that the typeface actually lays out glyphs.
    EXPECT_GT (juce::Font (typeface).withHeight (14.0f).getStringWidthFloat ("Default"), 0.0f);
}

TEST (EmbeddedDataFiles, ScriptAndArchiveHaveTheirFormats)
{
    // The script is read with its explicit size, since the embedded data is not relied on to end
    // in a NUL.
    const juce::String script (juce::CharPointer_UTF8 (EmbeddedResources::hysteresis_py),
                               (size_t) EmbeddedResources::hysteresis_pySize);
    EXPECT_TRUE (script.startsWith ("#!/usr/bin/env python3"));
    EXPECT_TRUE (script.contains ("T / 2.0"));
    EXPECT_TRUE (script.contains ("1.0e-4"));

    ASSERT_GT (EmbeddedResources::libAAXLibrary_libcpp_aSize, 8);
    // Every ar archive begins with this 8-byte magic.
    EXPECT_EQ (std::memcmp (EmbeddedResources::libAAXLibrary_libcpp_a, "!<arch>\n", 8), 0);
}
