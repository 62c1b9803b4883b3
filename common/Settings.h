#pragma once

#include <QString>

#include <functional>

// The per-user settings store: application "Marbleton", section "Vellumcast". The only
// code that touches QSettings. Every value is text, and every write is on disk at once.
// Any text reads back exactly as written, including every character code 1..255 of a
// scrambled sample record.
class Settings {
public:
    // Receives the description of a problem with the settings file: one that cannot be
    // written, or one that was damaged and has been written anew.
    using ProblemReport = std::function<void(const QString& description)>;

    // The stored text, or the default when the key is absent (a stored empty text is a
    // value). A file that cannot be read reads as an empty store.
    QString ReadSetting(const QString& key, const QString& defaultValue) const;
    // A number default reads as its decimal digits ("1", "0").
    QString ReadSetting(const QString& key, int defaultValue) const;
    // A truth-value default reads as "True" or "False".
    QString ReadSetting(const QString& key, bool defaultValue) const;

    // Stores the text and flushes it to disk. A problem with the settings file goes to the
    // problem report when one is set, only the first time: the same cause would otherwise
    // be reported again at every change. Without a report, a write that did not reach the
    // disk throws StepFailure with that description.
    void WriteSetting(const QString& key, const QString& value);

    void setProblemReport(ProblemReport report) { report_ = std::move(report); }

    // The settings file.
    static QString fileName();

private:
    ProblemReport report_;
    bool reported_ = false;
};

// The keys the program reads and writes; there are no others.
namespace SettingKey {
inline const QString Option1 = QStringLiteral("Option1");             // "True"/"False"; default 1
inline const QString Option2 = QStringLiteral("Option2");             // "True"/"False"; default 0
inline const QString Text1 = QStringLiteral("Text1");                 // output folder box; default the desktop
inline const QString LastFolder = QStringLiteral("LastFolder");       // folder last added from; default empty
inline const QString LastFolderDot = QStringLiteral("LastFolderDot"); // output folder last browsed to; never read
inline const QString Snapshot = QStringLiteral("Snapshot");           // the scrambled sample record
} // namespace SettingKey

// "True" or "False".
QString TruthText(bool value);

// A stored truth value: "True" and "False" in any case, or a number (zero is false, any
// other number true). Anything else throws StepFailure("Type mismatch").
bool TruthValue(const QString& text);
