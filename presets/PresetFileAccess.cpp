#include "presets/PresetFileAccess.h"

#if JUCE_WINDOWS
 #include "presets/FilePaths.h"

 #include <filesystem>
#else
 #include <cerrno>
 #include <cstdint>
 #include <fcntl.h>
 #include <sys/stat.h>
 #include <unistd.h>
#endif

namespace PresetFileAccess
{
   #if JUCE_WINDOWS
    // Windows folders hold no pipes or devices, and have no inode numbers to offer: a folder is
    // named by its path with every link resolved.
    Status statusOf (const juce::File& file)
    {
        std::error_code error;
        const auto path = toFilesystemPath (file);
        const auto status = std::filesystem::status (path, error);

        if (error)
            return {};

        if (std::filesystem::is_regular_file (status))
            return { Kind::regularFile, {} };

        if (! std::filesystem::is_directory (status))
            return {};

        const auto real = std::filesystem::canonical (path, error);
        return { Kind::folder, error ? file.getFullPathName() : toPathName (real) };
    }

    std::optional<juce::MemoryBlock> readRegularFile (const juce::File& file, size_t maxBytes)
    {
        if (statusOf (file).kind != Kind::regularFile
            || file.getSize() > static_cast<juce::int64> (maxBytes))
            return std::nullopt;

        juce::FileInputStream stream (file);

        if (! stream.openedOk())
            return std::nullopt;

        // One byte more than the bound shows a file that grew past it since.
        juce::MemoryBlock content;

        if (stream.readIntoMemoryBlock (content, static_cast<ssize_t> (maxBytes) + 1) > maxBytes
            || ! stream.isExhausted())
            return std::nullopt;

        return content;
    }

   #else
    namespace
    {
        struct Descriptor
        {
            explicit Descriptor (int fd) noexcept : handle (fd) {}
            ~Descriptor() { if (handle >= 0) ::close (handle); }

            const int handle;

            JUCE_DECLARE_NON_COPYABLE (Descriptor)
        };

        bool isRegularAndWithin (const struct stat& info, size_t maxBytes)
        {
            return S_ISREG (info.st_mode) && info.st_size >= 0 && static_cast<std::uintmax_t> (info.st_size) <= maxBytes;
        }
    }

    Status statusOf (const juce::File& file)
    {
        struct stat info {};

        if (::stat (file.getFullPathName().toRawUTF8(), &info) != 0)
            return {};

        if (S_ISREG (info.st_mode))
            return { Kind::regularFile, {} };

        if (! S_ISDIR (info.st_mode))
            return {};

        return { Kind::folder, juce::String (static_cast<juce::uint64> (info.st_dev)) + ":"
                                 + juce::String (static_cast<juce::uint64> (info.st_ino)) };
    }

    std::optional<juce::MemoryBlock> readRegularFile (const juce::File& file, size_t maxBytes)
    {
        const auto* path = file.getFullPathName().toRawUTF8();
        struct stat info {};

        // Judged before opening, as opening some devices does something of its own.
        if (::stat (path, &info) != 0 || ! isRegularAndWithin (info, maxBytes))
            return std::nullopt;

        // A pipe swapped in under the name since would hold a plain open until someone writes to it;
        // without blocking, the open returns at once and what it opened is judged again.
        const Descriptor fd (::open (path, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));

        if (fd.handle < 0 || ::fstat (fd.handle, &info) != 0 || ! isRegularAndWithin (info, maxBytes))
            return std::nullopt;

        juce::MemoryBlock content;
        char chunk[16384];

        for (;;)
        {
            const auto numRead = ::read (fd.handle, chunk, sizeof (chunk));

            if (numRead == 0)
                return content;

            if (numRead < 0)
            {
                if (errno == EINTR)
                    continue;

                return std::nullopt;
            }

            // The file may have grown since it was measured.
            if (content.getSize() + static_cast<size_t> (numRead) > maxBytes)
                return std::nullopt;

            content.append (chunk, static_cast<size_t> (numRead));
        }
    }
   #endif
}
