/*
 * Derives per-page GIF file names from the GIF argument.
 */
#include "OutputNames.h"

namespace OutputNames {

std::string stem(const std::string& gifArgument)
{
    if (gifArgument.ends_with(".gif"))
        return gifArgument.substr(0, gifArgument.size() - 4);
    return gifArgument;
}

std::string pageFile(const std::string& gifArgument, int pageNumber)
{
    // Example: "a.gif" with page 3 gives "a_3.gif".
    return stem(gifArgument) + "_" + std::to_string(pageNumber) + ".gif";
}

} // namespace OutputNames
