/*
 * Builds the engine's exceptions: a PageError is a write Error that also records the page index.
 */
#include "VellumEngine.h"

namespace vellumengine {

Error::Error(Kind kind, const std::string& cause)
    : std::runtime_error(cause)
    , kind_(kind)
{
}

PageError::PageError(int pageIndex, const std::string& cause)
    : Error(Kind::Write, cause)
    , page_(pageIndex)
{
}

} // namespace vellumengine
