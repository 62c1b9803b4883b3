#pragma once

// The rendering engine behind the converter tool (libvellumengine.so).
//
// Load a word-processing document by path, ask for its page count, and render any page
// alone into a GIF file of a given name. Pages look as LibreOffice prints them: the
// document is laid out and exported by LibreOffice, and each page of that print output is
// rasterised, reduced to an adaptive palette and written as a GIF89a image.
//
// One LibreOffice instance serves the whole process; it starts with the first load and
// is released by shutdown(). The engine is not thread-safe: use it from one thread.

#include "contract/ProcessContract.h"
#include "pagemark/PageMark.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#define VELLUMENGINE_API __attribute__((visibility("default")))

namespace vellumengine {

using ProcessContract::FontSubstitution;

// A failure the user can act on. what() is one line naming the cause, without the
// document's path (the caller names the document).
class VELLUMENGINE_API Error : public std::runtime_error {
public:
    enum class Kind { Load, Write, Engine };
    Error(Kind kind, const std::string& cause);
    Kind kind() const { return kind_; }

private:
    Kind kind_;
};

// Rendering options; the defaults are the engine's defaults.
struct ImageOptions {
    double resolution = 96.0; // pixels per inch
};

class VELLUMENGINE_API Document {
public:
    // Reads and lays out the document. The file itself is only read, never changed, and
    // no file appears beside it. Throws Error (Kind::Load) when the file is missing,
    // empty, not a word-processing document, damaged or password-protected, and
    // Error (Kind::Engine) when LibreOffice cannot be started. With `requireFonts`, also
    // (Kind::Load) when a font it asks for is missing and the one printed in its place may
    // move lines.
    explicit Document(const std::string& path, bool requireFonts = false);
    ~Document();
    Document(const Document&) = delete;
    Document& operator=(const Document&) = delete;

    int pageCount() const;

    // The fonts the document asks for that the system lacks (embedded ones are not missing),
    // each with the family the print has in its place.
    const std::vector<FontSubstitution>& fonts() const;

    // Renders page pageIndex (0-based) alone into fileName, as a document of that one page
    // is written (below). Throws Error (Kind::Write).
    void saveToGif(int pageIndex, const std::string& fileName,
                   const ImageOptions& options = ImageOptions()) const;

    // Renders page i into fileNames[i] for every page (all in one folder), spread over the
    // processor's cores, and puts them in place all at once or not at all (see
    // DocumentPages): every name is checked before the first page is rendered, each page is
    // written under a staging name, and only once all are written do they take their names,
    // replacing what was there. A file at a name that is a folder, the document itself or a
    // page made from another document fails the document. On any failure the folder is as
    // it was, and the earliest failed page's Error is thrown (Kind::Write).
    void saveToGifs(const std::vector<std::string>& fileNames, const ImageOptions& options = ImageOptions()) const;

private:
    // Throws the Error saveToGif gives for a page it cannot write to fileName.
    void checkPage(int pageIndex, const std::string& fileName) const;

    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// A page of a document that could not be made (Kind::Write): which (0-based), and why,
// without a file name (the caller names the file).
class VELLUMENGINE_API PageError : public Error {
public:
    PageError(int pageIndex, const std::string& cause);
    int page() const { return page_; }

private:
    int page_;
};

// The engine service's side. startWarm() starts LibreOffice now, with every font;
// afterServing() closes the document served last once the tool has its answer.
VELLUMENGINE_API void startWarm();
VELLUMENGINE_API void afterServing();

// Where serveDocument() hands a document's pages: its page count once it is printed, then
// each page's GIF in page order as soon as it is made. Either returning false stops the
// document (its tool has gone): no page is made after that. The pages are made on `threads`
// threads (0: one per usable core). Before the count, `fonts` (when given) hears of the fonts
// the document asks for that the system lacks, when there are any; with `requireFonts` a
// document whose stand-ins may move lines fails instead (Error, Kind::Load).
struct ServedPages {
    std::function<bool(int pages)> counted;
    std::function<bool(int pageIndex, const std::vector<unsigned char>& gif)> made;
    int threads = 0;
    std::function<bool(const std::vector<FontSubstitution>&)> fonts;
    bool requireFonts = false;
};

// Serves one document for a converter tool: copies it from `document` (a descriptor of the
// file open for reading) into `folder` (a private folder of the caller's, which it removes
// afterwards), prints it there as print.pdf, and makes its pages exactly as
// Document::saveToGifs does, each carrying `source` with its page numbers. Throws Error as
// Document does, and PageError for a page that cannot be made. Returns whether LibreOffice
// is still warm for the next document.
VELLUMENGINE_API bool serveDocument(int document, const std::string& folder, const pagemark::PageMark& source,
                                    const ServedPages& to);

// For the converter tool, which loads this library (dlopen) only when it converts a document
// alone: what it calls, found by the one name kToolCalls with C linkage.
struct AloneConversion {
    enum class Result { Done, Load, Write, Engine, Other };
    Result result = Result::Done;
    std::string cause;
    std::vector<FontSubstitution> fonts; // once Done: see Document::fonts()
};
struct ToolCalls {
    // The permission bits of pages, as the tool worked them out before it made everything
    // else private (see makeOtherFilesPrivate()).
    void (*setPageMode)(unsigned mode);
    void (*notePageStaging)(char* buffer, std::size_t size);
    // Loads the document, asks namesFor(page count) for its pages' file names and writes
    // them as Document::saveToGifs does (see Document for requireFonts). Catches every failure.
    AloneConversion (*convert)(const std::string& document,
                               const std::function<std::vector<std::string>(int pages)>& namesFor, bool requireFonts);
    void (*shutdown)();
    bool (*abandon)();
};
inline constexpr char kToolCalls[] = "vellumengine_tool_calls";

// Sets the process's umask so that everything it makes (LibreOffice's files too) is closed
// to others; pages keep the permission bits the user's own umask gives them. Call it first,
// before any thread starts.
VELLUMENGINE_API void makeOtherFilesPrivate();

// From now on, the path of the folder in which a document's pages are being written (until
// they are put in place or go) is kept in `buffer` (size bytes, NUL-terminated; empty when
// there is none), for a process watching this one that must clean up after it.
VELLUMENGINE_API void notePageStaging(char* buffer, std::size_t size);

// Ends LibreOffice and stores its warm profile for the next process. No document may be
// loaded afterwards in this process. Safe to call more than once.
VELLUMENGINE_API void shutdown();

// For a process that must end at once (a watchdog, a stop signal): removes every private
// temporary file and folder of the engine and every page not yet in place, so the output
// folder is as it was. A document whose pages are being put in place finishes that first
// (milliseconds). True when a document's pages were put in place: the run's work is done.
// Does not wait for LibreOffice. The caller ends the process right after.
VELLUMENGINE_API bool abandon();

} // namespace vellumengine

extern "C" VELLUMENGINE_API const vellumengine::ToolCalls* vellumengine_tool_calls();
