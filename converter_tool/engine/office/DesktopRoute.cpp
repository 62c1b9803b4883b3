/*
 * Prints a document inside this process the way LibreOffice's converter does, through its desktop.
 * find locates LibreOffice's internals and, on the main thread, creates the desktop from the
 * process's component context and turns kPdfExportOptions into export properties with
 * LibreOffice's own reader. It gives null unless both steps succeed. print empties the
 * change-author list, then loads the document in asConverter with LoadInteraction answering its
 * questions. It checks that the document is a text or web document, stores it with
 * writer_pdf_Export and those options, and closes it before the work returns. Failures that are
 * not an Outcome are thrown as Error.
 */
#include "DesktopRoute.h"

#include "OfficeConverter.h"
#include "OfficeProfile.h"
#include "engine/VellumEngine.h"

#include <com/sun/star/beans/PropertyValue.hpp>
#include <com/sun/star/document/BrokenPackageRequest.hpp>
#include <com/sun/star/document/FilterOptionsRequest.hpp>
#include <com/sun/star/document/MacroExecMode.hpp>
#include <com/sun/star/document/UpdateDocMode.hpp>
#include <com/sun/star/document/XInteractionFilterOptions.hpp>
#include <com/sun/star/frame/Desktop.hpp>
#include <com/sun/star/frame/XStorable.hpp>
#include <com/sun/star/lang/XComponent.hpp>
#include <com/sun/star/lang/XServiceInfo.hpp>
#include <com/sun/star/task/DocumentMSPasswordRequest2.hpp>
#include <com/sun/star/task/DocumentPasswordRequest2.hpp>
#include <com/sun/star/task/ErrorCodeRequest.hpp>
#include <com/sun/star/task/PasswordRequest.hpp>
#include <com/sun/star/task/XInteractionAbort.hpp>
#include <com/sun/star/task/XInteractionApprove.hpp>
#include <com/sun/star/task/XInteractionHandler.hpp>
#include <com/sun/star/task/XInteractionPassword2.hpp>
#include <com/sun/star/task/XInteractionRequest.hpp>
#include <com/sun/star/uno/XComponentContext.hpp>
#include <com/sun/star/util/XCloseable.hpp>
#include <cppuhelper/implbase1.hxx>
#include <rtl/ref.hxx>
#include <rtl/ustring.hxx>

#include <atomic>
#include <vector>

namespace vellumengine {

namespace uno = css::uno;
using uno::Reference;
using uno::UNO_QUERY;

namespace {

using ProcessContext = Reference<uno::XComponentContext> (*)();
using JsonToProperties = std::vector<css::beans::PropertyValue> (*)(const rtl::OString&);

// An error code's mark of a warning (LibreOffice's ErrCode): a load goes on past those.
constexpr sal_uInt32 kWarningMark = 0x80000000u;

// Answers what LibreOffice asks while it loads a document, as its converter's quiet
// interaction does: nothing is asked of anyone, every question ends the load, except
// warnings (which are approved) and a filter's options (taken as the filter proposes).
// A password to open the document is noted and refused; a password that only guards
// editing is not given, and the document opens read-only. A damaged package is repaired
// when LibreOffice offers to, as LibreOfficeKit did: what it gets past is printed.
class LoadInteraction : public cppu::WeakImplHelper1<css::task::XInteractionHandler> {
public:
    // Takes the first continuation of each kind, then answers by the request's type. Any request
    // not answered by a return falls through to abort; with no abort continuation, nothing is
    // selected.
    void SAL_CALL handle(const Reference<css::task::XInteractionRequest>& request) override
    {
        const uno::Any asked = request->getRequest();
        Reference<css::task::XInteractionAbort> abort;
        Reference<css::task::XInteractionApprove> approve;
        Reference<css::task::XInteractionPassword2> password;
        Reference<css::document::XInteractionFilterOptions> filterOptions;
        // One continuation may implement several interfaces, so each is queried for every kind.
        for (const Reference<css::task::XInteractionContinuation>& c : request->getContinuations()) {
            if (!abort.is())
                abort.set(c, UNO_QUERY);
            if (!approve.is())
                approve.set(c, UNO_QUERY);
            if (!password.is())
                password.set(c, UNO_QUERY);
            if (!filterOptions.is())
                filterOptions.set(c, UNO_QUERY);
        }

        css::task::PasswordRequest passwordRequest;
        css::task::ErrorCodeRequest errorCode;
        css::document::FilterOptionsRequest options;
        css::document::BrokenPackageRequest broken;
        // A password to modify is answered without one and with read-only recommended. A password
        // to open is noted and aborted.
        if (asked >>= passwordRequest) {
            if (password.is() && onlyGuardsEditing(asked)) {
                password->setRecommendReadOnly(true);
                password->select();
                return;
            }
            passwordAsked_ = true;
        } else if (asked >>= errorCode) {
            // Only codes with the top bit set are approved, e.g. 0x80000000 | n; any other error
            // code aborts the load.
            if (approve.is() && (sal_uInt32(errorCode.ErrCode) & kWarningMark)) {
                approve->select();
                return;
            }
        } else if (asked >>= broken) {
            // Approving a broken-package request lets LibreOffice repair the package.
            if (approve.is()) {
                approve->select();
                return;
            }
        } else if (filterOptions.is() && (asked >>= options)) {
            filterOptions->setFilterOptions(options.rProperties);
            filterOptions->select();
            return;
        }
        if (abort.is())
            abort->select();
    }

    bool passwordAsked() const { return passwordAsked_; }

private:
    // True only when the request is one of the two Request2 kinds and asks for the password to
    // modify.
    static bool onlyGuardsEditing(const uno::Any& asked)
    {
        css::task::DocumentPasswordRequest2 request;
        css::task::DocumentMSPasswordRequest2 msRequest;
        return ((asked >>= request) && request.IsRequestPasswordToModify) ||
               ((asked >>= msRequest) && msRequest.IsRequestPasswordToModify);
    }

    // Set by handle during the load and read by print after loadComponentFromURL gives no
    // document.
    std::atomic<bool> passwordAsked_{false};
};

css::beans::PropertyValue property(const char* name, const uno::Any& value)
{
    css::beans::PropertyValue p;
    p.Name = rtl::OUString::createFromAscii(name);
    p.Value = value;
    return p;
}

// Copies the list into a new Sequence; the vector stays unchanged.
uno::Sequence<css::beans::PropertyValue> properties(const std::vector<css::beans::PropertyValue>& list)
{
    return uno::Sequence<css::beans::PropertyValue>(list.data(), sal_Int32(list.size()));
}

rtl::OUString url(const std::string& path)
{
    return rtl::OUString::fromUtf8(fileUrl(path).c_str());
}

// Closes a document LibreOffice has loaded (on its main thread).
void close(Reference<css::lang::XComponent>& document)
{
    if (!document.is())
        return;
    try {
        Reference<css::util::XCloseable> closeable(document, UNO_QUERY);
        if (closeable.is())
            closeable->close(true);
        else
            document->dispose();
    } catch (const uno::Exception&) {
        try {
            document->dispose();
        } catch (const uno::Exception&) {
        }
    }
    document.clear();
}

} // namespace

// find sets all three fields; desktop is cleared on the main thread by the destructor.
struct DesktopRoute::Impl {
    std::unique_ptr<OfficeInternals> internals;
    Reference<css::frame::XDesktop2> desktop;
    uno::Sequence<css::beans::PropertyValue> pdfOptions;

    // Runs work on the main thread with LibreOfficeKit's mode off.
    void asConverter(const std::function<void()>& work) const
    {
        // Restore's destructor turns kit mode back on even when work throws.
        internals->runOnMainThread([this, &work] {
            internals->setKitMode(false);
            struct Restore {
                const OfficeInternals& internals;
                ~Restore() { internals.setKitMode(true); }
            } restore{*internals};
            work();
        });
    }
};

std::unique_ptr<DesktopRoute> DesktopRoute::find(const SymbolLookup& lookup)
{
    std::unique_ptr<OfficeInternals> internals = OfficeInternals::find(lookup);
    if (!internals)
        return nullptr;
    auto impl = std::make_unique<Impl>();
    impl->internals = std::move(internals);
    bool found = false;
    // A UNO exception leaves found false. The two internals are cast to the signatures declared
    // above before they are called.
    impl->internals->runOnMainThread([&impl, &found] {
        try {
            const Reference<uno::XComponentContext> context =
                reinterpret_cast<ProcessContext>(impl->internals->processContextFunction())();
            if (!context.is())
                return;
            impl->desktop = css::frame::Desktop::create(context);
            // The converter's own reading of its command line's options.
            const std::vector<css::beans::PropertyValue> options =
                reinterpret_cast<JsonToProperties>(impl->internals->jsonToPropertiesFunction())(
                    rtl::OString(kPdfExportOptions));
            impl->pdfOptions = properties(options);
            // An empty options list counts as failure, as does a missing desktop.
            found = impl->desktop.is() && !options.empty();
        } catch (const uno::Exception&) {
        }
    });
    if (!found)
        return nullptr;
    return std::unique_ptr<DesktopRoute>(new DesktopRoute(std::move(impl)));
}

DesktopRoute::DesktopRoute(std::unique_ptr<Impl> impl)
    : impl_(std::move(impl))
{
}

DesktopRoute::~DesktopRoute()
{
    // The reference goes on the main thread, as everything of LibreOffice's documents does.
    try {
        // catch(...) keeps the destructor from throwing.
        impl_->internals->runOnMainThread([this] { impl_->desktop.clear(); });
    } catch (...) {
    }
}

// When the change authors cannot be cleared, nothing is loaded and the result is Unusable.
DesktopRoute::Outcome DesktopRoute::print(const std::string& documentPath, const std::string& pdfPath)
{
    // A fresh LibreOffice's list of change authors is empty; no document is open now.
    if (!impl_->internals->clearChangeAuthors())
        return Outcome::Unusable;
    bool opened = false;
    // opened turns true only once a document has loaded. A load that gives nothing without a
    // password request returns CannotOpen.
    impl_->asConverter([&] {
        const rtl::Reference<LoadInteraction> interaction = new LoadInteraction;
        const uno::Sequence<css::beans::PropertyValue> load = properties({
            property("ReadOnly", uno::Any(true)),
            property("Hidden", uno::Any(true)),
            property("Silent", uno::Any(true)),
            property("OpenNewView", uno::Any(true)),
            property("MacroExecutionMode", uno::Any(css::document::MacroExecMode::NEVER_EXECUTE)),
            property("UpdateDocMode", uno::Any(css::document::UpdateDocMode::NO_UPDATE)),
            property("InteractionHandler", uno::Any(Reference<css::task::XInteractionHandler>(interaction.get()))),
        });
        Reference<css::lang::XComponent> document;
        try {
            document = impl_->desktop->loadComponentFromURL(url(documentPath), "_blank", 0, load);
        } catch (const uno::Exception&) {
            // A load that throws is treated like one that gives no document.
            document.clear();
        }
        if (!document.is()) {
            if (interaction->passwordAsked())
                throw Error(Error::Kind::Load, "the document is password-protected");
            return;
        }
        opened = true;
        // Closed whatever happens, before the main thread does anything else.
        struct Closing {
            Reference<css::lang::XComponent>& document;
            ~Closing() { close(document); }
        } closing{document};
        // If a UNO call throws before the service check completes, known stays false. The non-text
        // error is then skipped, and the Engine error is thrown because printed is false.
        bool known = false;
        bool text = false;
        bool printed = false;
        try {
            const Reference<css::lang::XServiceInfo> info(document, UNO_QUERY);
            text = info.is() && (info->supportsService("com.sun.star.text.TextDocument") ||
                                 info->supportsService("com.sun.star.text.WebDocument"));
            known = true;
            const Reference<css::frame::XStorable> storable(document, UNO_QUERY);
            // A text document without XStorable leaves printed false, which leads to the Engine
            // error below.
            if (text && storable.is()) {
                storable->storeToURL(url(pdfPath), properties({
                                                       property("FilterName", uno::Any(rtl::OUString("writer_pdf_Export"))),
                                                       property("FilterData", uno::Any(impl_->pdfOptions)),
                                                       property("Overwrite", uno::Any(true)),
                                                   }));
                printed = true;
            }
        } catch (const uno::Exception&) {
        }
        // A document that loaded but is neither text nor web is a Load error, not an Engine one.
        if (known && !text)
            throw Error(Error::Kind::Load, "not a word-processing document");
        if (!printed)
            throw Error(Error::Kind::Engine, "LibreOffice could not print the document");
    });
    return opened ? Outcome::Printed : Outcome::CannotOpen;
}

} // namespace vellumengine
