#pragma once

// The assets every module carries inside itself: the machines' impulse responses, the editor's
// images and font, and two data files no code reads. Code uses a resource directly as
// EmbeddedResources::<name> and EmbeddedResources::<name>Size; the two lookups below serve
// anyone who only has the name as a string.
#include <BinaryData.h>

namespace EmbeddedResources
{
    /** The data of the resource with this name and its byte size in sizeOut, chosen by the name's
        hash alone; null with sizeOut = 0 for a null, empty or unknown name. */
    const char* findByName (const char* name, int& sizeOut) noexcept;

    /** The original file name of the resource with this name (case-sensitive), or null, also for
        a null name. */
    const char* findOriginalFileName (const char* name) noexcept;

    /** The number of resources in the index. */
    inline constexpr int resourceCount = 43;
}
