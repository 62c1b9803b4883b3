#pragma once

#include <string>
#include <string_view>

namespace vellumengine {

// The families made to stand in for a well-known one: the same widths for every character,
// so that a page set in the stand-in breaks its lines and pages where the original does.
// One table for the whole engine; names are compared without regard to case.

// The stand-in for family ("Carlito" for "Calibri"), or empty when it has none.
std::string metricCompatibleFamily(std::string_view family);

// Whether used stands in for requested with the same widths.
bool isMetricCompatible(std::string_view requested, std::string_view used);

// Whether two family names are the same family: equal without regard to ASCII case.
bool sameFamily(std::string_view a, std::string_view b);

} // namespace vellumengine
