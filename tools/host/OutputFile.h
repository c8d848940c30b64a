#pragma once

#include <juce_core/juce_core.h>

#include <memory>
#include <sys/types.h>

// One file the tool writes, written so that a failure never costs what the path held before.
// A regular file, old or new, is written beside its target and moved over it only once every byte
// is on the disk; a symbolic link is followed to the file it names and stays a link; a character
// device or a FIFO is written straight into, as a shell's redirection would. Anything else (a
// folder, a block device, a socket) is refused.
class OutputFile
{
public:
    explicit OutputFile (const juce::File& target);

    // Removes the file beside the target unless commit moved it into place.
    ~OutputFile();

    // Opens the target for writing; false with the reason. A target that must be rewound (a WAV's
    // header is written again once its length is known) refuses a FIFO or a terminal.
    bool open (bool mustRewind, juce::String& error);

    // The stream to write to; every failed write is remembered and reported by commit.
    juce::OutputStream& stream();

    // A stream for a writer that insists on owning its stream (JUCE's audio format writers delete
    // theirs). It writes through to stream() and must be gone before commit.
    std::unique_ptr<juce::OutputStream> streamToHandOver();

    // Writes out what is buffered and, for a regular file, moves it into place; false with the
    // reason, and then the target is as it was.
    bool commit (juce::String& error);

    // Gives up on a write that went wrong, leaving the target as it was (a device keeps what it
    // was sent), and says why.
    juce::String abandon();

    OutputFile (const OutputFile&) = delete;
    OutputFile& operator= (const OutputFile&) = delete;

private:
    class DescriptorStream;

    bool openBeside (const juce::String& finalPath, const struct stat* replaced, juce::String& error);
    juce::String failure (const juce::String& reason) const;
    void discard();

    juce::File target;
    juce::String finalPath, besidePath;  // besidePath stays empty when the target is written straight into
    bool replacesFile = false;
    int descriptor = -1;
    std::unique_ptr<DescriptorStream> output;
};
