#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>
#include <optional>

// What the preset list and the preset loader ask of the file system, answered without ever
// waiting on what a folder may hold: pipes, devices and sockets are told apart from files and
// folders without being opened, and a file is read only up to a bound.
namespace PresetFileAccess
{
    enum class Kind
    {
        regularFile,
        folder,
        other       // missing, a link that leads nowhere, a pipe, a device or a socket
    };

    struct Status
    {
        Kind kind = Kind::other;

        // For a folder, the same whatever route leads to it, links included (device and inode
        // where the system has them); empty for anything else.
        juce::String folderIdentity;
    };

    // Follows links: a link to a folder is a folder.
    Status statusOf (const juce::File& file);

    // The whole content of a regular file of at most maxBytes, or nothing: nothing for a larger
    // file, anything else under the name, or a file that cannot be read to its end. Never waits on
    // a pipe or a device, even one swapped in under the name after a check.
    std::optional<juce::MemoryBlock> readRegularFile (const juce::File& file, size_t maxBytes);
}
