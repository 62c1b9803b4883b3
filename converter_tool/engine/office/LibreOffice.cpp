#include "LibreOffice.h"

#include "DesktopRoute.h"
#include "engine/package/DocumentParts.h"
#include "FontSelection.h"
#include "OfficeConverter.h"
#include "OfficeProfile.h"
#include "PrivateFolder.h"
#include "StartFailure.h"
#include "engine/VellumEngine.h"

#define LOK_USE_UNSTABLE_API
#include <LibreOfficeKit/LibreOfficeKit.hxx>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <set>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#ifndef VELLUMCAST_LIBREOFFICE_PROGRAM_DIR
#define VELLUMCAST_LIBREOFFICE_PROGRAM_DIR "/usr/lib/libreoffice/program"
#endif

namespace vellumengine {

namespace {

// Macros never run, whatever the profile says.
constexpr const char* kLoadOptions = "EnableMacrosExecution=false,MacroSecurityLevel=3";

struct Session {
    std::unique_ptr<PrivateFolder> noPrograms;
    std::unique_ptr<PrivateFolder> fonts;
    std::unique_ptr<OfficeProfile> profile;
    std::unique_ptr<OfficeProfile> converterProfile; // the converter's own, never the shared one
    std::unique_ptr<lok::Office> kit;
    // LibreOffice's converter's way of printing inside this process, when this LibreOffice
    // has what it needs; otherwise documents are printed the kit's way (documentLoad).
    std::unique_ptr<DesktopRoute> route;
    SymbolLookup lookup; // how the route finds LibreOffice's internals (tests replace it)
    std::unique_ptr<lok::Document> printed; // a service's last document, closed after its answer
    bool kitRetired = false;     // LibreOfficeKit has ended; the converter serves from now on
    bool serving = false;        // an engine service: the kit stays warm beside the converter
                                 // for the documents that need a fresh LibreOffice
    bool profileInUse = false;   // something may be writing the profile right now
    std::set<std::string> fontsAtStart; // the kit's extracted document fonts when it started
    std::set<std::string> officeFoldersAtStart; // LibreOffice's temporary folders before it started
    bool passwordAsked = false;
    bool ended = false;
};

Session& session()
{
    static Session s;
    return s;
}

namespace fs = std::filesystem;

// Where LibreOffice extracts the fonts a document embeds, in the profile it was started
// with, before it registers them for the rest of the process. It empties the folder as it
// starts.
fs::path documentFontsFolder(const OfficeProfile& profile)
{
    return fs::path(profile.folder()) / "user" / "temp" / "embeddedfonts" / "fromdocs";
}

std::set<std::string> namesIn(const fs::path& folder)
{
    std::set<std::string> names;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
        names.insert(it->path().filename().string());
    return names;
}

// Whether the kit has registered fonts that a document embeds since it started. Those
// fonts stay registered for the rest of the process, and a later document naming the
// same family would be laid out with them, not with the fonts a fresh LibreOffice uses.
bool kitHoldsDocumentFonts(const Session& s)
{
    if (!s.kit || !s.profile)
        return false;
    for (const std::string& name : namesIn(documentFontsFolder(*s.profile)))
        if (!s.fontsAtStart.contains(name))
            return true;
    return false;
}

// LibreOfficeKit leaves its own temporary folder ("lu" + process id + random letters +
// ".tmp", under $TMPDIR) behind when it ends, empty. The tool and the service each run
// with a private $TMPDIR.
fs::path officeTemporaryBase()
{
    const char* tmpdir = std::getenv("TMPDIR");
    return tmpdir && *tmpdir ? fs::path(tmpdir) : fs::path("/tmp");
}

std::set<std::string> officeTemporaryFolders()
{
    const std::string prefix = "lu" + std::to_string(::getpid());
    std::set<std::string> folders;
    for (const std::string& name : namesIn(officeTemporaryBase()))
        if (name.starts_with(prefix) && name.ends_with(".tmp"))
            folders.insert(name);
    return folders;
}

// Removes the folders of that name made by this user since the kit started (those in
// before were there already), and only when they are empty. Each is looked at and removed
// through the opened base folder, never by its path twice.
void removeOfficeTemporaryFolders(const std::set<std::string>& before)
{
    const int base = ::open(officeTemporaryBase().c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (base < 0)
        return;
    for (const std::string& name : officeTemporaryFolders()) {
        struct stat st {};
        if (before.contains(name) || ::fstatat(base, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISDIR(st.st_mode)
            || st.st_uid != ::geteuid())
            continue;
        ::unlinkat(base, name.c_str(), AT_REMOVEDIR); // fails, and keeps it, when anything is inside
    }
    ::close(base);
}

// LibreOffice asks for a password through this callback while it loads. The engine has
// none to give: the load is cancelled (or, for a password that only guards editing,
// continues read-only).
void onOfficeEvent(int type, const char* payload, void* data)
{
    auto* s = static_cast<Session*>(data);
    if (type == LOK_CALLBACK_DOCUMENT_PASSWORD) {
        s->passwordAsked = true;
        s->kit->setDocumentPassword(payload, nullptr);
    } else if (type == LOK_CALLBACK_DOCUMENT_PASSWORD_TO_MODIFY) {
        s->kit->setDocumentPassword(payload, nullptr);
    }
}

void start(Session& s, bool eastAsianText)
{
    // Under limits that leave it too little, LibreOffice crashes or ends the process as it
    // starts: it is not tried.
    if (tooLittleToStart())
        throw Error(Error::Kind::Engine, whyLibreOfficeCannotStart(VELLUMCAST_LIBREOFFICE_PROGRAM_DIR));
    // LibreOffice finds no program to start: its search path is an empty private folder.
    // Nothing the engine needs runs outside the process, a document cannot make
    // LibreOffice start a helper, and loading skips the GnuPG probes (five processes
    // forked from LibreOffice's large address space, about 0.1 s per document).
    s.noPrograms = std::make_unique<PrivateFolder>("vellumcast-path");
    ::setenv("PATH", s.noPrograms->path().c_str(), 1);
    if (!eastAsianText) {
        s.fonts = std::make_unique<PrivateFolder>("vellumcast-fonts");
        hideEastAsianFonts(*s.fonts);
    }
    s.profile = std::make_unique<OfficeProfile>();
    // Copied while nothing writes it: a service's kit keeps the profile open for good.
    if (s.serving)
        s.converterProfile = s.profile->privateCopy();
    s.profileInUse = true;
    s.officeFoldersAtStart = officeTemporaryFolders();
    try {
        s.kit.reset(lok::lok_cpp_init(VELLUMCAST_LIBREOFFICE_PROGRAM_DIR, s.profile->url().c_str()));
    } catch (const std::bad_alloc&) {
        s.kit.reset();
    }
    if (!s.kit) {
        s.ended = true; // a second start in one process is not possible
        throw Error(Error::Kind::Engine, whyLibreOfficeCannotStart(VELLUMCAST_LIBREOFFICE_PROGRAM_DIR));
    }
    s.kit->setOptionalFeatures(LOK_FEATURE_DOCUMENT_PASSWORD | LOK_FEATURE_DOCUMENT_PASSWORD_TO_MODIFY);
    s.kit->registerCallback(onOfficeEvent, &s);
    s.fontsAtStart = namesIn(documentFontsFolder(*s.profile));
    try {
        s.route = DesktopRoute::find(s.lookup ? s.lookup : lookUpInOffice(VELLUMCAST_LIBREOFFICE_PROGRAM_DIR));
    } catch (const std::exception&) {
        s.route.reset(); // the kit's way, then
    }
}

// Ends LibreOfficeKit, which stores its profile as it goes.
void retireKit(Session& s)
{
    if (!s.kit)
        return;
    s.printed.reset();
    s.route.reset();
    s.kit.reset();
    s.kitRetired = true;
    s.profileInUse = false;
    removeOfficeTemporaryFolders(s.officeFoldersAtStart);
}

// Prints with LibreOfficeKit in this process. False when it cannot open the document
// (and asked for no password).
bool printWithKit(Session& s, const std::string& documentPath, const std::string& pdfPath)
{
    s.passwordAsked = false;
    std::unique_ptr<lok::Document> doc(s.kit->documentLoad(fileUrl(documentPath).c_str(), kLoadOptions));
    if (!doc) {
        if (s.passwordAsked)
            throw Error(Error::Kind::Load, "the document is password-protected");
        return false;
    }
    if (doc->getDocumentType() != LOK_DOCTYPE_TEXT)
        throw Error(Error::Kind::Load, "not a word-processing document");
    if (!doc->saveAs(fileUrl(pdfPath).c_str(), "pdf", kPdfExportOptions))
        throw Error(Error::Kind::Engine, "LibreOffice could not print the document");
    if (s.serving)
        s.printed = std::move(doc);
    return true;
}

// The cause when LibreOffice cannot open the document: under a limit, it may be the limit's.
Error cannotOpen()
{
    const std::string limits = limitsInTheWay();
    return Error(Error::Kind::Load, limits.empty() ? std::string(kCannotOpen) : kCannotOpen + std::string("; ") + limits);
}

} // namespace

void printToPdf(const std::string& documentPath, const std::string& pdfPath, bool eastAsianText)
{
    Session& s = session();
    if (s.ended)
        throw Error(Error::Kind::Engine, "LibreOffice has already been shut down in this process");
    if (!s.kit && !s.kitRetired)
        start(s, eastAsianText);
    // A kit that holds fonts an earlier document embedded prints no other document (a
    // service starts afresh after such a document; this covers one that failed after its
    // fonts came in): the converter, a fresh LibreOffice, prints it. Without the converter's
    // way in this process, a service's kit never sees a document it would refuse, nor one
    // that a LibreOffice which has seen other documents would draw differently: each such
    // document goes to the converter too, and the kit stays warm for the next.
    bool forConverter =
        s.serving && (kitHoldsDocumentFonts(s) || (!s.route && needsFreshLibreOffice(documentPath)));
    try {
        if (s.route && !forConverter) {
            switch (s.route->print(documentPath, pdfPath)) {
            case DesktopRoute::Outcome::Printed:
                return;
            case DesktopRoute::Outcome::CannotOpen:
                throw cannotOpen(); // as the converter would find
            case DesktopRoute::Outcome::Unusable:
                s.route.reset(); // the kit's way from now on
                forConverter = s.serving && needsFreshLibreOffice(documentPath);
                break;
            }
        }
        if (s.kit && !s.route && !forConverter && printWithKit(s, documentPath, pdfPath))
            return;
    } catch (const std::bad_alloc&) {
        const std::string limits = limitsInTheWay();
        throw Error(Error::Kind::Engine, "LibreOffice ran out of memory" + (limits.empty() ? "" : ": " + limits));
    }

    // LibreOffice's own converter may open what LibreOfficeKit refused. A kit that has
    // refused a document ends first: it may not load another one (and two offices at once
    // would double the memory). The converter works on a copy of the profile (a service
    // made it before its kit started).
    if (!forConverter)
        retireKit(s);
    if (!s.converterProfile)
        s.converterProfile = s.profile->privateCopy();
    const Converted converted = convertWithLibreOffice(documentPath, pdfPath, s.converterProfile->url());
    if (converted == Converted::Printed)
        return;
    // Under a limit, LibreOffice's failure may be the limit's: it is named.
    const std::string limits = limitsInTheWay();
    if (converted == Converted::Crashed && !limits.empty())
        throw Error(Error::Kind::Engine, "LibreOffice stopped unexpectedly: " + limits);
    throw cannotOpen();
}

void startServing()
{
    Session& s = session();
    if (s.ended)
        throw Error(Error::Kind::Engine, "LibreOffice has already been shut down in this process");
    if (s.kit || s.kitRetired)
        return;
    s.serving = true;
    start(s, true);
}

void closePrintedDocument()
{
    session().printed.reset();
}

void lookUpOfficeInternalsWith(SymbolLookup lookup)
{
    session().lookup = std::move(lookup);
}

bool libreOfficeWarm()
{
    const Session& s = session();
    return s.kit != nullptr && !kitHoldsDocumentFonts(s);
}

void shutdownLibreOffice()
{
    Session& s = session();
    retireKit(s);
    if (s.profile && !s.profileInUse)
        s.profile->markClean();
    s.profile.reset();
    s.converterProfile.reset();
    s.noPrograms.reset();
    s.fonts.reset();
    s.ended = true;
}

void abandonLibreOffice()
{
    killConverter();
}

} // namespace vellumengine
