#pragma once

#include "common/Settings.h"

#include <QDir>
#include <QFile>
#include <QString>

// The settings file of this test run: ctest points XDG_CONFIG_HOME at a folder of the
// test's own, so the real user's settings are never touched.
inline QString settingsStoreFile()
{
    const QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (config.isEmpty())
        qFatal("tests need an XDG_CONFIG_HOME of their own");
    return QDir(config).filePath(QStringLiteral("Marbleton.ini"));
}

// A value whose write failed stays pending in the process and is written with the next
// successful write. After a test made writes fail, this writes it out so that the next
// clearSettingsStore() really starts afresh.
inline void flushUnsavedSettings()
{
    Settings().WriteSetting(QStringLiteral("Text1"), QString());
}

// A fresh user: no settings at all.
inline void clearSettingsStore()
{
    QFile::remove(settingsStoreFile());
}
