#pragma once

#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The names of a document's pages: the one rule, for the converter tool that writes them and
// for the programs that start it, plan a run and look after what it wrote. Plain C++ (no Qt);
// names as bytes (char) or as UTF-16 (char16_t), the rule only ever looks at ASCII.
//
// For the output name G the tool is given, the stem is G without its final ".gif" (exact
// case; a G without it is its own stem). A document of one page is written to G itself; a
// document of N >= 2 pages to "<stem>_1.gif", "<stem>_2.gif", ... "<stem>_N.gif", the number
// in plain decimal digits. So "<stem>_<k>.gif" is a page file of <stem> only when k is
// written that way: digits alone, no sign, no leading zero, no space, no fraction, and no
// larger than the tool can count. "<stem>_02.gif", "<stem>_+2.gif", "<stem>_ 2.gif",
// "<stem>_0.gif" and "<stem>_1.5.gif" are never pages of <stem>.
namespace PageNames {

template <class Char>
using View = std::basic_string_view<Char>;
template <class Char>
using String = std::basic_string<Char>;

// The largest page number: the tool counts pages in an int.
inline constexpr int MostPages = std::numeric_limits<int>::max();

// The stem of the output name `output`.
template <class Char>
View<Char> stemOf(View<Char> output);

// The page file for page `page` (1-based) of a document of two or more pages:
// "<stem>_<page>.gif".
template <class Char>
String<Char> pageFile(View<Char> output, int page);

// The names the tool writes for a document of `pages` pages: `output` itself for one page,
// the page files 1 to `pages` for more; none for none.
template <class Char>
std::vector<String<Char>> namesFor(View<Char> output, int pages);

// A stem "<owner>_<number>" whose number is written as the tool writes page numbers: then
// "<stem>.gif" is also the page file for page `number` of a document with the stem `owner`.
template <class Char>
struct NumberedStem {
    View<Char> owner;
    int number = 0;
};
template <class Char>
std::optional<NumberedStem<Char>> numberedStemOf(View<Char> stem);

// The page number `digits` stand for when they are written as the tool writes one.
template <class Char>
std::optional<int> pageNumberOf(View<Char> digits);

// Whether `name` is a page file of a document of several pages with the stem `stem`: its
// page number, or nothing.
template <class Char>
std::optional<int> pageOf(View<Char> name, View<Char> stem);

// Whether two documents with the output stems `a` and `b` can be given one file name for
// some page counts: the stems are equal, or one is "<the other>_<k>" (a document "a" of two
// pages writes "a_2.gif", the single page of a document "a_2"). No other pair of stems can
// ever meet.
template <class Char>
bool canMeet(View<Char> a, View<Char> b);

} // namespace PageNames
