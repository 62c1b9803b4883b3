#include "FontSubstitutes.h"

#include <algorithm>
#include <array>

namespace vellumengine {

namespace {

struct Substitute {
    std::string_view requested;
    std::string_view standIn;
};

// Each pair made metric-compatible by its authors: Carlito and Caladea for the two families
// of Microsoft's ClearType collection, the Liberation families for the core fonts (and the
// PostScript families those copy).
constexpr std::array<Substitute, 9> kSubstitutes = {{
    {"Calibri", "Carlito"},
    {"Cambria", "Caladea"},
    {"Arial", "Liberation Sans"},
    {"Helvetica", "Liberation Sans"},
    {"Arial Narrow", "Liberation Sans Narrow"},
    {"Times New Roman", "Liberation Serif"},
    {"Times", "Liberation Serif"},
    {"Courier New", "Liberation Mono"},
    {"Courier", "Liberation Mono"},
}};

char lower(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

} // namespace

bool sameFamily(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return lower(x) == lower(y);
           });
}

std::string metricCompatibleFamily(std::string_view family)
{
    for (const Substitute& s : kSubstitutes)
        if (sameFamily(s.requested, family))
            return std::string(s.standIn);
    return {};
}

bool isMetricCompatible(std::string_view requested, std::string_view used)
{
    const std::string standIn = metricCompatibleFamily(requested);
    return !standIn.empty() && sameFamily(standIn, used);
}

} // namespace vellumengine
