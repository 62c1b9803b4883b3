/*
 * Implements the page-name rule for char and char16_t. stemOf strips an exact ".gif"; pageFile and
 * namesFor build names from it; pageNumberOf, numberedStemOf and pageOf parse names back. Parsing
 * accepts only what pageFile could have written, so both directions agree. canMeet reuses
 * numberedStemOf to decide whether two stems can ever share a file name. The templates are
 * explicitly instantiated at the end, for char and char16_t only.
 */
#include "PageNames.h"

namespace PageNames {

namespace {

// No terminator: every use passes the length 4 explicitly.
template <class Char>
constexpr Char gifSuffix[] = {Char('.'), Char('g'), Char('i'), Char('f')};

template <class Char>
bool endsWithGif(View<Char> name)
{
    return name.ends_with(View<Char>(gifSuffix<Char>, 4));
}

// std::to_string gives ASCII, so widening each byte gives the same code units for char16_t; 12
// becomes "12".
template <class Char>
String<Char> decimal(int number)
{
    const std::string digits = std::to_string(number);
    return String<Char>(digits.begin(), digits.end());
}

} // namespace

template <class Char>
View<Char> stemOf(View<Char> output)
{
    // The case must match exactly: "a.GIF" is its own stem.
    return endsWithGif(output) ? output.substr(0, output.size() - 4) : output;
}

template <class Char>
String<Char> pageFile(View<Char> output, int page)
{
    // "doc.gif" and "doc" both give "doc_3.gif" for page 3.
    String<Char> name(stemOf(output));
    name += Char('_');
    name += decimal<Char>(page);
    name.append(gifSuffix<Char>, 4);
    return name;
}

template <class Char>
std::vector<String<Char>> namesFor(View<Char> output, int pages)
{
    std::vector<String<Char>> names;
    // One page gives `output` itself. Zero or a negative count gives an empty vector, because the
    // loop needs pages > 1.
    if (pages == 1)
        names.emplace_back(output);
    for (int page = 1; pages > 1 && page <= pages; ++page)
        names.push_back(pageFile(output, page));
    return names;
}

template <class Char>
std::optional<int> pageNumberOf(View<Char> digits)
{
    // Refuses "" (as in "a_.gif"), "0" and "02" before any digit is read.
    if (digits.empty() || digits.front() == Char('0'))
        return std::nullopt;
    long long number = 0;
    for (const Char c : digits) {
        if (c < Char('0') || c > Char('9'))
            return std::nullopt;
        number = number * 10 + (c - Char('0'));
        // Checked after each digit in a long long, which never overflows first; "2147483648" is
        // refused at its last digit.
        if (number > MostPages)
            return std::nullopt;
    }
    return int(number);
}

template <class Char>
std::optional<NumberedStem<Char>> numberedStemOf(View<Char> stem)
{
    // The last underscore splits: "a_b_2" is owner "a_b", page 2, while "a_2_x" fails on "x".
    const std::size_t underscore = stem.rfind(Char('_'));
    if (underscore == View<Char>::npos)
        return std::nullopt;
    const std::optional<int> number = pageNumberOf(stem.substr(underscore + 1));
    if (!number)
        return std::nullopt;
    return NumberedStem<Char>{stem.substr(0, underscore), *number};
}

template <class Char>
std::optional<int> pageOf(View<Char> name, View<Char> stem)
{
    if (!endsWithGif(name))
        return std::nullopt;
    // "doc_2.gif" against the stem "doc" gives 2; against "do" it gives nothing, because owners
    // compare exactly.
    const std::optional<NumberedStem<Char>> numbered = numberedStemOf(stemOf(name));
    if (!numbered || numbered->owner != stem)
        return std::nullopt;
    return numbered->number;
}

template <class Char>
bool canMeet(View<Char> a, View<Char> b)
{
    if (a == b)
        return true;
    // True when `stem` is "<owner>_<k>": ownedBy("x_2", "x") holds.
    const auto ownedBy = [](View<Char> stem, View<Char> owner) {
        const std::optional<NumberedStem<Char>> numbered = numberedStemOf(stem);
        return numbered && numbered->owner == owner;
    };
    return ownedBy(a, b) || ownedBy(b, a);
}

#define PAGE_NAMES_FOR(Char)                                                                    \
    template View<Char> stemOf(View<Char>);                                                     \
    template String<Char> pageFile(View<Char>, int);                                            \
    template std::vector<String<Char>> namesFor(View<Char>, int);                               \
    template std::optional<int> pageNumberOf(View<Char>);                                       \
    template std::optional<NumberedStem<Char>> numberedStemOf(View<Char>);                      \
    template std::optional<int> pageOf(View<Char>, View<Char>);                                 \
    template bool canMeet(View<Char>, View<Char>);
// These are the only instantiations, so other character types fail to link.
PAGE_NAMES_FOR(char)
PAGE_NAMES_FOR(char16_t)
#undef PAGE_NAMES_FOR

} // namespace PageNames
