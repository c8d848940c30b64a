#pragma once

#include <string>

// Points HOME and the XDG folders at a temporary folder for the life of a test binary.
namespace TemporaryHome
{
    void install();
    void remove();
    std::string path();
    std::string documentsFolder();
}
