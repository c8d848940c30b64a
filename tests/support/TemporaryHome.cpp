/*
 * Creates a uniquely named folder under the system temp directory with Documents, .config,
 * .local/share and .cache inside, and points HOME and the XDG variables at them. The folder's path
 * is kept in a file-level string that path and documentsFolder read. Before install that string is
 * empty, and remove then deletes nothing.
 */
#include "tests/support/TemporaryHome.h"

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <unistd.h>

namespace
{
    std::string home;
}

namespace TemporaryHome
{
    void install()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "vorlund-home-XXXXXX").string();

        // mkdtemp fills in the XXXXXX in place, which is why the string's own buffer is passed.
        if (mkdtemp (pattern.data()) == nullptr)
            throw std::runtime_error ("cannot create a temporary home");

        home = pattern;
        namespace fs = std::filesystem;
        fs::create_directories (fs::path (home) / "Documents");
        fs::create_directories (fs::path (home) / ".config");
        fs::create_directories (fs::path (home) / ".local/share");
        fs::create_directories (fs::path (home) / ".cache");

        setenv ("HOME", home.c_str(), 1);
        setenv ("XDG_CONFIG_HOME", (home + "/.config").c_str(), 1);
        setenv ("XDG_DATA_HOME", (home + "/.local/share").c_str(), 1);
        setenv ("XDG_CACHE_HOME", (home + "/.cache").c_str(), 1);
        setenv ("XDG_DOCUMENTS_DIR", (home + "/Documents").c_str(), 1);
    }

    void remove()
    {
        if (! home.empty())
        {
            std::error_code ignored;
            std::filesystem::remove_all (home, ignored);
        }
    }

    std::string path() { return home; }
    std::string documentsFolder() { return home + "/Documents"; }
}
