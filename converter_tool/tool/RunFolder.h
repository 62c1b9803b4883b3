#pragma once

#include <string>

// The private folder of one tool run, made under the temporary folder ($TMPDIR, else /tmp)
// and given to everything the run starts as its temporary folder (TMPDIR points into it
// from then on): the engine's private copies, LibreOffice's own temporary files and its
// converter's profile all land inside, and removing this one folder leaves nothing of the
// run behind, however it ends.
class RunFolder {
public:
    // Why no folder could be made: "the temporary folder /tmp is full", or another cause.
    struct Failure {
        std::string cause;
    };

    // Throws Failure.
    RunFolder();
    RunFolder(const RunFolder&) = delete;
    RunFolder& operator=(const RunFolder&) = delete;

    const std::string& path() const { return path_; }
    // The temporary folder the run was given, for messages.
    const std::string& temporaryFolder() const { return parent_; }

    // Whether the temporary folder has too little room left for a run on a document of
    // documentBytes (less than 16 MiB or four times the document, or no free file
    // entries): after a failure, the likely cause.
    bool isFull(unsigned long long documentBytes) const;
    std::string fullMessage() const;

    // Removes the folder with everything in it, a bounded number of rounds while
    // something of the run may still be writing into it (LibreOffice's threads, when the
    // run ends at once). Those threads can even make the folder anew until the process
    // has ended; the supervising process (RunSupervisor) removes it once more after that.
    // Safe to call more than once, from any thread.
    void remove() const;

private:
    std::string parent_;
    std::string path_;
};
