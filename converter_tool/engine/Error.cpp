#include "VellumEngine.h"

namespace vellumengine {

Error::Error(Kind kind, const std::string& cause)
    : std::runtime_error(cause)
    , kind_(kind)
{
}

} // namespace vellumengine
