#pragma once

#include <QByteArray>
#include <QFileDevice>
#include <QString>

// The converter tool and its engine are staged side by side in the user's private
// temporary folder for the length of a run; the tool loads the engine from its own folder.
inline constexpr char StagedToolName[] = "Vellumcast.exe";
inline constexpr char StagedEngineName[] = "libvellumengine.so";
// The engine service of a run, staged beside them (it loads the same engine).
inline constexpr char StagedServiceName[] = "vellumcast-service";

inline constexpr QFileDevice::Permissions StagedToolPermissions =
    QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;
inline constexpr QFileDevice::Permissions StagedEnginePermissions = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

// Where the tool and the engine are staged. The temporary folder is read afresh at every
// call; throws StepFailure when the private folder is refused.
QString StagedToolPath();
QString StagedEnginePath();
QString StagedServicePath();

// True when `path` is a plain file of this user (not a link) with exactly these
// permissions and exactly these bytes.
bool HoldsExactly(const QString& path, const QByteArray& bytes, QFileDevice::Permissions permissions);

// Makes `path` hold `bytes` with `permissions`. What is there already is never written
// into: the bytes go to a new file beside it, which then replaces it by a rename. Throws
// StepFailure when the file cannot be written.
void StageFile(const QByteArray& bytes, const QString& path, QFileDevice::Permissions permissions);

class EmbeddedPayload;

// Loads resource `resourceId` of `payload` and makes sure `path` holds exactly its bytes
// with `permissions`: a copy that differs is replaced, never run. Returns why it could not
// be done, or nothing.
QString StageFromPayload(const EmbeddedPayload& payload, int resourceId, const QString& path,
                         QFileDevice::Permissions permissions);

// A run's share in the staged files. Two windows may run at once and share the staged
// files; only the last run to end removes them, and with them the lock file that counts the
// shares ("staging.lock"), so nothing of a finished run stays in the private folder.
//
// The lock file may be removed by one run while another opens it: the remover holds the
// file exclusively while it removes the staged files and the name, and whoever takes a share
// checks, once it holds the lock, that the file it holds is still the one at the name, and
// otherwise opens the name afresh.
class StagingLease {
public:
    // Takes a share in the files staged in `folder` (the private folder of the run).
    // Waits while another run is removing them.
    explicit StagingLease(const QString& folder);
    // Gives up the share; after isLast() has answered true, also removes the lock file.
    ~StagingLease();
    StagingLease(const StagingLease&) = delete;
    StagingLease& operator=(const StagingLease&) = delete;

    // True when no other run holds a share now: the staged files may go. From then on this
    // lease holds the lock file exclusively, so no run can take a share until it ends.
    // Ask it once, at the end of the run: when it answers false, the share is given up.
    bool isLast();

private:
    int folder_ = -1;
    int fd_ = -1;
    bool exclusive_ = false;
};
