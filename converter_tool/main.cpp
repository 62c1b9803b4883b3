// Vellumcast.exe <doc_file> <gif_file>: writes one GIF per page of a word-processing
// document. A one-page document gives exactly <gif_file>; a longer one gives
// <stem>_1.gif, <stem>_2.gif, ... (see OutputNames). The rendering is the engine's; this
// program only sequences it, and reports a failure as one line on its error stream.
//
// Exit status: 0 done (also after the usage line), 1 the document could not be loaded,
// 2 a page could not be written (pages already written stay), 3 the time limit was hit.

#include "OutputNames.h"
#include "ToolOutput.h"
#include "Watchdog.h"
#include "engine/VellumEngine.h"
#include "service/ServiceClient.h"

#include <string>
#include <unistd.h>
#include <vector>

namespace {

constexpr int kDone = 0;
constexpr int kCannotLoad = 1;
constexpr int kCannotWrite = 2;
constexpr int kTimedOut = 3;

int convert(const std::string& document, const std::string& gif)
{
    try {
        const vellumengine::Document doc(document);
        const vellumengine::ImageOptions options;
        if (doc.pageCount() > 1) {
            std::vector<std::string> pages;
            for (int i = 0; i < doc.pageCount(); ++i)
                pages.push_back(OutputNames::pageFile(gif, i + 1));
            doc.saveToGifs(pages, options);
        } else {
            doc.saveToGif(0, gif, options);
        }
        return kDone;
    } catch (const vellumengine::Error& e) {
        ToolOutput::diagnostic(document, e.what());
        return e.kind() == vellumengine::Error::Kind::Write ? kCannotWrite : kCannotLoad;
    } catch (const std::exception& e) {
        ToolOutput::diagnostic(document, e.what());
        return kCannotLoad;
    }
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3) {
        ToolOutput::printUsage();
        return kDone;
    }
    const std::string document = argv[1];
    const std::string gif = argv[2];

    ToolOutput::silence();
    const int limit = Watchdog::limitFromEnvironment();
    Watchdog watchdog(limit, [&document, limit] {
        ToolOutput::diagnostic(document, "gave up after " + std::to_string(limit) +
                                             " seconds: LibreOffice did not finish the document");
        ServiceClient::endService(); // a document that hangs the engine service takes it along
        vellumengine::abandon();
        ::_exit(kTimedOut);
    });
    ServiceClient::useFromEnvironment();

    const int status = convert(document, gif);
    vellumengine::shutdown();
    // LibreOffice's libraries do not take well to being torn down by exit handlers.
    ::_exit(status);
}
