#include "resources/EmbeddedResources.h"

namespace EmbeddedResources
{
    const char* findByName (const char* name, int& sizeOut) noexcept
    {
        // The generated lookup hashes an empty name to 0 and would take any resource that
        // happened to hash there; nothing is named "", so say so before hashing.
        if (name == nullptr || *name == 0)
        {
            sizeOut = 0;
            return nullptr;
        }

        return getNamedResource (name, sizeOut);
    }

    const char* findOriginalFileName (const char* name) noexcept
    {
        // The generated lookup hands its argument straight to strcmp.
        if (name == nullptr)
            return nullptr;

        return getNamedResourceOriginalFilename (name);
    }
}

static_assert (EmbeddedResources::namedResourceListSize == EmbeddedResources::resourceCount,
               "resources/CMakeLists.txt and the index disagree on the number of resources");
