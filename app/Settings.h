#pragma once

#include <QString>

// The per-user settings store: application "Marbleton", section "Vellumcast". The only
// code that touches QSettings. Every value is text; every write is on disk at once.
class Settings {
public:
    // The stored text, or the default when the key is absent.
    QString ReadSetting(const QString& key, const QString& defaultValue) const;
    // A number default reads as its decimal digits ("1", "0").
    QString ReadSetting(const QString& key, int defaultValue) const;
    // A truth-value default reads as "True" or "False".
    QString ReadSetting(const QString& key, bool defaultValue) const;

    void WriteSetting(const QString& key, const QString& value);
};
