#pragma once

#include "conversion/RunAndWait.h"

#include <QObject>
#include <QString>
#include <QTimer>

#include <memory>
#include <string>
#include <vector>
#include <thread>

class ServiceClient;

// One document handed to the engine service by the program itself, with no converter tool
// in between (the batch command's jobs): the service prints the document and makes its
// pages, and this process puts them in place by the tool's own rules (ServiceClient). The
// work runs on a thread of its own, so the program's loop goes on meanwhile.
//
// It ends as the tool would have (finished(), with the tool's exit status and its cause as
// the diagnostic), so that a front end judges it by the same rules; or, when the service
// went away or fell silent before it finished, with serviceLost(): nothing changed, and the
// document is the tool's to convert on its own. The document's time limit is the tool's
// (ProcessContract::toolTimeLimit): a document that takes longer ends the service with it.
class ServedDocument : public QObject {
    Q_OBJECT
public:
    explicit ServedDocument(QObject* parent = nullptr);
    // Hangs up and waits for the work to end: nothing of the document changes after that.
    ~ServedDocument() override;

    // Hands `source` to the service listening at socketPath, its pages going to the names
    // the tool would give them for `output`, made on `pageThreads` threads (0: every core);
    // with `requireFonts` it fails when a missing font's stand-in may move lines. False, with
    // nothing started, when no service is there to trust. One at a time.
    bool start(const QString& socketPath, const QString& source, const QString& output, int pageThreads,
               bool requireFonts);
    bool isBusy() const { return client_ != nullptr; }

    // A stop: the document ends at once (finished(), status ToolEndedEarly) and nothing
    // changes, unless its pages were already being put in place.
    void askToStop();

signals:
    void finished(const ToolResult& result);
    void serviceLost();

private:
    void serve(ServiceClient* service, const std::string& document, const std::string& gif, int pageThreads,
               bool requireFonts);
    void ended(int status, const QString& cause, bool lost, const std::vector<ProcessContract::FontSubstitution>& fonts);

    std::unique_ptr<ServiceClient> client_;
    std::thread work_;
    QTimer limit_;
    int limitSeconds_ = 0;
    bool timedOut_ = false;
};
