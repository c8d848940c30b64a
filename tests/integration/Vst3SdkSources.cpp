// The VST3 SDK's implementation of its IDs and interface identifiers, as a host links it: the tests
// compare class IDs in the SDK's own string form.
#include <pluginterfaces/base/funknown.cpp>
#include <pluginterfaces/base/coreiids.cpp>
