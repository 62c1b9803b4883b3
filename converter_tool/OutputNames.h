#pragma once

#include <string>

// Names of the GIF files the converter tool writes for the second argument G.
namespace OutputNames {

// G without its final ".gif" (compared case-sensitively), otherwise G itself.
std::string stem(const std::string& gifArgument);

// The file for page number (1-based) of a document with two or more pages:
// stem + "_" + page + ".gif", the page in plain decimal digits.
std::string pageFile(const std::string& gifArgument, int pageNumber);

} // namespace OutputNames
