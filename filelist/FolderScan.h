#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <stop_token>

class StepLog;

// Folder paths and folder names this long or longer are not entered.
inline constexpr int FolderLengthLimit = 260;

// True when a folder name holds a character the scan refuses: a control character (code
// below 32, or 127 to 159) or "?". Empty names are safe, and so is a name that is not valid
// UTF-8: its bytes are read as they are (pathFromNative), so the folder is entered like any
// other.
bool HasUnsafeChars(const QString& name);

// The folder scan. `folders` is a folder list: paths ending in a separator. On return it
// holds its elements, minus those whose listing was denied or that vanished, followed by
// every folder below them, breadth first: the direct subfolders of the elements in listing
// order, then theirs, level by level. A subfolder is left out, together with everything
// below it, when its name is unsafe or too long, when it is a symbolic link (links are
// never entered, so no loop can hold the scan), or when its listing is denied. A folder
// whose path is too long is kept but not entered. With `includeSubfolders` false only the
// direct subfolders are added.
// Runs away from the window's thread: failures go to `log` (the scan's own error report),
// and a stop request ends the scan early with a partial list.
void GetSubDirectories2016(QStringList& folders, bool includeSubfolders, StepLog& log,
                           std::stop_token stop = {});

// The entries that one folder and every folder below it add to the list: the files that
// match `pattern` in each folder of the scan, folder by folder in the scan's order, names in
// listing order, each as its full path with doubled separators collapsed. Names starting
// with "~", files that cannot be opened and files whose attributes are exactly hidden +
// archive are left out. `folder` is the chosen folder without its trailing separator.
// Failures of the scan go to `scanLog`, the others to `commandLog` under the step numbers of
// "Add All Docx Files In Folder". Without `includeSubfolders`, only the folder's own files.
QStringList CollectFolderFiles(const QString& folder, const QString& pattern, StepLog& scanLog,
                               StepLog& commandLog, std::stop_token stop = {}, bool includeSubfolders = true);

// Receives the entries of a collection one by one, on the thread that collects them.
using FoundEntry = std::function<void(const QString& entry)>;

// CollectFolderFiles, handing each entry to `found` as soon as the scan has met it rather
// than all of them at the end: the calls together hand over exactly the entries
// CollectFolderFiles returns, in the same order. The scan reports each folder, and lists
// its files, when it reaches the folder's place in the breadth-first order, so no entry has
// to wait for the folders after it.
void CollectFolderFiles(const QString& folder, const QString& pattern, StepLog& scanLog, StepLog& commandLog,
                        const FoundEntry& found, std::stop_token stop = {}, bool includeSubfolders = true);
