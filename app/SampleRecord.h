#pragma once

#include <QByteArray>
#include <QString>

class Settings;

// The record of the sample documents: the full paths of the files that lay in the
// "Samples" folder beside the program at the first start, joined by "|", scrambled and
// kept under the setting "Snapshot".

// The scrambling key; the same key scrambles and unscrambles.
inline constexpr char ScramblingKey[] = "quillfen";

// The folder of the sample documents: program folder + "/Samples".
QString SampleFolder();

// Lists the sample folder and stores the scrambled record (an empty text when the folder
// is empty or missing).
void RecordSamples(Settings& settings);

// Byte-wise scrambling of codes 1..255: each byte plus the key's byte at the same position
// (the key repeats), wrapping above 255 by subtracting 255. UnscrambleText undoes it, so any
// text of codes 1..255 comes back unchanged. The result has the text's length.
QByteArray ScrambleText(const QByteArray& text, const QByteArray& key);
QByteArray UnscrambleText(const QByteArray& text, const QByteArray& key);

// The record as stored: the UTF-8 bytes of `paths` scrambled, one character per byte code.
QString ScrambledRecord(const QString& paths);
// The paths back from a stored record. Characters beyond code 255 (not ours) count as "?".
QString UnscrambledRecord(const QString& stored);
