#pragma once

#include "plugin/aax/AaxInterfaces.h"

namespace vorlund::aax
{

/** Describes the effect on a host's collection: the descriptor with its names, category, creation
    functions and one component description per accepted main layout, then the effect ID,
    manufacturer, package names and version. errorNullObject when there is no collection or it
    gives no descriptor. */
Result registerPlugin (Collection* collection);

} // namespace vorlund::aax
