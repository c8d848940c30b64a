#pragma once

#include <juce_core/juce_core.h>

#include <filesystem>

// Between JUCE's files and the standard library's paths, for what only <filesystem> does
// (resolving links, renaming over an existing file in one step).
inline std::filesystem::path toFilesystemPath (const juce::File& file)
{
   #if JUCE_WINDOWS
    return std::filesystem::path (file.getFullPathName().toWideCharPointer());
   #else
    return std::filesystem::path (file.getFullPathName().toStdString());
   #endif
}

inline juce::String toPathName (const std::filesystem::path& path)
{
   #if JUCE_WINDOWS
    return juce::String (path.wstring().c_str());
   #else
    return juce::String (juce::CharPointer_UTF8 (path.string().c_str()));
   #endif
}
