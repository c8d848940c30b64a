#include "tools/host/OutputFile.h"

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace
{
    // Linux follows at most this many links in one path; a chain longer than that is a loop.
    constexpr int maximumLinkHops = 40;

    juce::String describeErrno (int number) { return juce::String::fromUTF8 (std::strerror (number)); }

    // The unfinished file beside a target, removed if the tool is stopped: a render of many minutes
    // is often ended with Ctrl-C, and must not leave a hidden partial file behind.
    char unfinishedPath[PATH_MAX] {};
    volatile std::sig_atomic_t hasUnfinishedFile = 0;

    extern "C" void removeUnfinishedFile (int signalNumber)
    {
        if (hasUnfinishedFile != 0)
            ::unlink (unfinishedPath);

        // The handler was reset as it ran; the signal now ends the tool as it would have.
        ::raise (signalNumber);
    }

    void removeOnInterruption (const juce::String& path)
    {
        static const bool installed = []
        {
            for (const auto signalNumber : { SIGINT, SIGTERM, SIGHUP })
            {
                struct sigaction current {};

                // A signal the tool was started to ignore (SIGINT in a script's background job)
                // stays ignored.
                if (::sigaction (signalNumber, nullptr, &current) != 0 || current.sa_handler == SIG_IGN)
                    continue;

                struct sigaction action {};
                action.sa_handler = removeUnfinishedFile;
                action.sa_flags = static_cast<int> (SA_RESETHAND);
                sigemptyset (&action.sa_mask);
                ::sigaction (signalNumber, &action, nullptr);
            }

            return true;
        }();

        juce::ignoreUnused (installed);
        hasUnfinishedFile = 0;
        path.copyToUTF8 (unfinishedPath, sizeof (unfinishedPath));
        hasUnfinishedFile = 1;
    }
}

// Writes through a file descriptor and remembers the first failure. juce::FileOutputStream lets a
// short write out of its buffer pass unnoticed and would count a device's refusal to fsync as an
// error, so neither a full disk nor /dev/null would be told correctly.
class OutputFile::DescriptorStream final : public juce::OutputStream
{
public:
    explicit DescriptorStream (int fileDescriptor) : descriptor (fileDescriptor) { pending.reserve (capacity); }

    ~DescriptorStream() override { drain(); }

    juce::int64 getPosition() override { return position; }

    bool setPosition (juce::int64 newPosition) override
    {
        if (newPosition == position)
            return true;

        if (! drain())
            return false;

        if (::lseek (descriptor, static_cast<off_t> (newPosition), SEEK_SET) < 0)
        {
            remember (errno);
            return false;
        }

        position = newPosition;
        return true;
    }

    void flush() override { drain(); }

    bool write (const void* data, size_t numBytes) override
    {
        if (firstError != 0)
            return false;

        if (pending.size() + numBytes > capacity && ! drain())
            return false;

        const auto* bytes = static_cast<const char*> (data);

        if (numBytes >= capacity)
        {
            if (! writeAll (bytes, numBytes))
                return false;
        }
        else
        {
            pending.insert (pending.end(), bytes, bytes + numBytes);
        }

        position += static_cast<juce::int64> (numBytes);
        return true;
    }

    // The errno of the first write, seek or flush that failed; 0 while all went well.
    int firstError = 0;

private:
    static constexpr size_t capacity = 1 << 16;

    bool drain()
    {
        if (pending.empty())
            return firstError == 0;

        const bool written = writeAll (pending.data(), pending.size());
        pending.clear();
        return written;
    }

    bool writeAll (const char* bytes, size_t numBytes)
    {
        while (numBytes > 0 && firstError == 0)
        {
            const auto written = ::write (descriptor, bytes, numBytes);

            if (written < 0 && errno == EINTR)
                continue;

            if (written <= 0)
            {
                remember (written < 0 ? errno : EIO);
                break;
            }

            bytes += written;
            numBytes -= static_cast<size_t> (written);
        }

        return firstError == 0;
    }

    void remember (int number)
    {
        if (firstError == 0)
            firstError = number;
    }

    int descriptor;
    juce::int64 position = 0;
    std::vector<char> pending;
};

namespace
{
    // Lends a stream to an owner that deletes what it is given.
    class BorrowedStream final : public juce::OutputStream
    {
    public:
        explicit BorrowedStream (juce::OutputStream& lent) : target (lent) {}

        void flush() override { target.flush(); }
        bool setPosition (juce::int64 newPosition) override { return target.setPosition (newPosition); }
        juce::int64 getPosition() override { return target.getPosition(); }
        bool write (const void* data, size_t numBytes) override { return target.write (data, numBytes); }

    private:
        juce::OutputStream& target;
    };
}

OutputFile::OutputFile (const juce::File& targetFile) : target (targetFile) {}

OutputFile::~OutputFile()
{
    output.reset();

    if (descriptor >= 0)
        ::close (descriptor);

    discard();
}

juce::String OutputFile::failure (const juce::String& reason) const
{
    auto message = "cannot write " + target.getFullPathName() + ": " + reason;

    if (replacesFile)
        message << " (the file there is left as it was)";

    return message;
}

void OutputFile::discard()
{
    if (besidePath.isNotEmpty())
        ::unlink (besidePath.toRawUTF8());

    besidePath = {};
    hasUnfinishedFile = 0;
}

bool OutputFile::open (bool mustRewind, juce::String& error)
{
    const auto path = target.getFullPathName();
    struct stat existing {};

    if (::stat (path.toRawUTF8(), &existing) == 0)
    {
        if (S_ISREG (existing.st_mode))
        {
            // The file a link names is the one replaced; the link itself stays.
            char resolved[PATH_MAX];

            if (::realpath (path.toRawUTF8(), resolved) == nullptr)
            {
                error = failure (describeErrno (errno));
                return false;
            }

            return openBeside (juce::String::fromUTF8 (resolved), &existing, error);
        }

        // A FIFO is checked before it is opened: opening one waits for a reader.
        if (S_ISFIFO (existing.st_mode) && mustRewind)
        {
            error = failure ("it is a FIFO, which cannot be rewound to put the length into the WAV's header; "
                             "render to a file");
            return false;
        }

        if (S_ISCHR (existing.st_mode) || S_ISFIFO (existing.st_mode))
        {
            descriptor = ::open (path.toRawUTF8(), O_WRONLY | O_CLOEXEC | O_NOCTTY);

            if (descriptor < 0)
            {
                error = failure (describeErrno (errno));
                return false;
            }

            if (mustRewind && ::lseek (descriptor, 0, SEEK_CUR) < 0)
            {
                error = failure ("it is a device that cannot be rewound to put the length into the WAV's header; "
                                 "render to a file");
                return false;
            }

            finalPath = path;
            output = std::make_unique<DescriptorStream> (descriptor);
            return true;
        }

        if (S_ISDIR (existing.st_mode))
            error = failure ("it is a folder");
        else if (S_ISBLK (existing.st_mode))
            error = failure ("it is a block device; the tool writes files, character devices and FIFOs only");
        else
            error = failure ("it is neither a file, a character device nor a FIFO");

        return false;
    }

    if (errno != ENOENT)
    {
        error = failure (describeErrno (errno));
        return false;
    }

    // A link to a file that does not exist yet says where the new file goes.
    auto destination = path;

    for (int hop = 0; hop < maximumLinkHops; ++hop)
    {
        char link[PATH_MAX];
        const auto length = ::readlink (destination.toRawUTF8(), link, sizeof (link));

        if (length < 0 || length >= static_cast<ssize_t> (sizeof (link)))
            break;

        destination = juce::File (destination).getParentDirectory()
                          .getChildFile (juce::String::fromUTF8 (link, static_cast<int> (length)))
                          .getFullPathName();
    }

    return openBeside (destination, nullptr, error);
}

bool OutputFile::openBeside (const juce::String& destinationPath, const struct stat* replaced, juce::String& error)
{
    const juce::File destination (destinationPath);
    const auto folder = destination.getParentDirectory();
    finalPath = destinationPath;
    replacesFile = replaced != nullptr;

    // The new file lives in the target's folder, so moving it into place is a rename on one disk.
    for (int attempt = 0; descriptor < 0; ++attempt)
    {
        const auto name = "." + destination.getFileName() + ".vorlund-"
                        + juce::String::toHexString (juce::Random::getSystemRandom().nextInt());
        besidePath = folder.getChildFile (name).getFullPathName();
        descriptor = ::open (besidePath.toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);

        if (descriptor < 0 && (errno != EEXIST || attempt == 100))
        {
            const auto reason = describeErrno (errno);
            besidePath = {};
            error = failure ("cannot create a file in " + folder.getFullPathName() + " to write into: " + reason);
            return false;
        }
    }

    removeOnInterruption (besidePath);

    if (replaced != nullptr)
    {
        // The new file keeps the old one's owner where the tool may give it, and its permissions
        // (set after the owner: a change of owner clears the set-ID bits).
        if (replaced->st_uid != ::geteuid() || replaced->st_gid != ::getegid())
            if (::fchown (descriptor, replaced->st_uid, replaced->st_gid) != 0) {}

        ::fchmod (descriptor, replaced->st_mode & 07777);
    }

    output = std::make_unique<DescriptorStream> (descriptor);
    return true;
}

juce::OutputStream& OutputFile::stream()
{
    jassert (output != nullptr);
    return *output;
}

std::unique_ptr<juce::OutputStream> OutputFile::streamToHandOver()
{
    return std::make_unique<BorrowedStream> (stream());
}

juce::String OutputFile::abandon()
{
    jassert (output != nullptr);

    output->flush();
    const auto problem = output->firstError;
    output.reset();
    ::close (descriptor);
    descriptor = -1;

    const auto message = failure (problem != 0 ? describeErrno (problem) : juce::String ("the write did not complete"));
    discard();
    return message;
}

bool OutputFile::commit (juce::String& error)
{
    jassert (output != nullptr && descriptor >= 0);

    output->flush();
    int problem = output->firstError;
    output.reset();

    // A device has nothing to sync (and /dev/null refuses to); a file's bytes must be on the disk
    // before it replaces the old one.
    if (problem == 0 && besidePath.isNotEmpty() && ::fsync (descriptor) != 0)
        problem = errno;

    if (::close (descriptor) != 0 && problem == 0 && errno != EINTR)
        problem = errno;

    descriptor = -1;

    if (problem == 0 && besidePath.isNotEmpty() && ::rename (besidePath.toRawUTF8(), finalPath.toRawUTF8()) != 0)
        problem = errno;

    if (problem != 0)
    {
        error = failure (describeErrno (problem));
        discard();
        return false;
    }

    if (besidePath.isNotEmpty())
    {
        besidePath = {};
        hasUnfinishedFile = 0;

        // The rename reaches the disk with the folder that records it.
        const auto folder = ::open (juce::File (finalPath).getParentDirectory().getFullPathName().toRawUTF8(),
                                    O_RDONLY | O_DIRECTORY | O_CLOEXEC);

        if (folder >= 0)
        {
            ::fsync (folder);
            ::close (folder);
        }
    }

    return true;
}
