/*
 * Keeps the record of the sample documents. RecordSamples lists the sample folder, joins the full
 * paths with "|" and stores them scrambled, and UnscrambledRecord turns a stored record back into
 * that joined text. Both directions go through walk, which shifts each byte by the repeating key
 * one way or the other.
 */
#include "app/SampleRecord.h"

#include "common/Settings.h"
#include "filelist/FileListing.h"
#include "platform/ProgramFolder.h"

#include <QDir>

namespace {

QByteArray walk(const QByteArray& text, const QByteArray& key, int direction)
{
    if (key.isEmpty())
        return text;
    QByteArray result(text.size(), Qt::Uninitialized);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const int c = static_cast<unsigned char>(text[i]);
        const int k = static_cast<unsigned char>(key[i % key.size()]);
        // For bytes of 1..255, one wrap of 255 brings any sum back into 1..255: scrambling 250
        // with key byte 10 gives 260, then 5; unscrambling 5 with 10 gives -5, then 250.
        int s = c + direction * k;
        if (s > 255)
            s -= 255;
        else if (s < 1)
            s += 255;
        result[i] = static_cast<char>(s);
    }
    return result;
}

} // namespace

QString SampleFolder()
{
    return programFolder() + QDir::separator() + QStringLiteral("Samples");
}

QByteArray ScrambleText(const QByteArray& text, const QByteArray& key)
{
    return walk(text, key, +1);
}

QByteArray UnscrambleText(const QByteArray& text, const QByteArray& key)
{
    return walk(text, key, -1);
}

QString ScrambledRecord(const QString& paths)
{
    // Latin-1 keeps each scrambled byte as one character of the same code, so toLatin1 in
    // UnscrambledRecord gets the same bytes back.
    return QString::fromLatin1(ScrambleText(paths.toUtf8(), ScramblingKey));
}

QString UnscrambledRecord(const QString& stored)
{
    return QString::fromUtf8(UnscrambleText(stored.toLatin1(), ScramblingKey));
}

void RecordSamples(Settings& settings)
{
    const QString folder = SampleFolder();
    QStringList paths;
    for (const QString& name : ListMatchingFiles(folder, QStringLiteral("*.*")))
        paths << folder + QDir::separator() + name;
    settings.WriteSetting(SettingKey::Snapshot, ScrambledRecord(paths.join(QLatin1Char('|'))));
}
