#include "platform/FileAttributes.h"

#include <algorithm>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// The surrogates that stand for the bytes 0x80..0xFF of a name that are not valid UTF-8.
constexpr char16_t FirstByteSurrogate = 0xDC80;
constexpr char16_t LastByteSurrogate = 0xDCFF;
constexpr char HexDigits[] = "0123456789ABCDEF";

bool isContinuation(unsigned char byte)
{
    return (byte & 0xC0) == 0x80;
}

// The length of the valid UTF-8 sequence at `at`, and its code point in `code`; 0 when the
// bytes there are no valid sequence: overlong forms, encoded surrogates (U+D800..U+DFFF),
// code points above U+10FFFF and sequences cut short are not.
int validSequence(const unsigned char* at, const unsigned char* end, char32_t& code)
{
    const unsigned char lead = at[0];
    int length = 0;
    unsigned char low = 0x80; // the range of the second byte, narrowed where a lead needs it
    unsigned char high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        code = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        code = lead & 0x0F;
        if (lead == 0xE0)
            low = 0xA0; // below: overlong
        else if (lead == 0xED)
            high = 0x9F; // above: a surrogate
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        code = lead & 0x07;
        if (lead == 0xF0)
            low = 0x90; // below: overlong
        else if (lead == 0xF4)
            high = 0x8F; // above: past U+10FFFF
    } else {
        return 0; // a continuation byte, C0, C1 (always overlong) or F5..FF
    }
    if (end - at < length || at[1] < low || at[1] > high)
        return 0;
    for (int i = 1; i < length; ++i) {
        if (!isContinuation(at[i]))
            return 0;
        code = code << 6 | (at[i] & 0x3F);
    }
    return length;
}

void appendUtf8(QByteArray& out, char32_t code)
{
    if (code < 0x80) {
        out += char(code);
    } else if (code < 0x800) {
        out += char(0xC0 | code >> 6);
        out += char(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += char(0xE0 | code >> 12);
        out += char(0x80 | (code >> 6 & 0x3F));
        out += char(0x80 | (code & 0x3F));
    } else {
        out += char(0xF0 | code >> 18);
        out += char(0x80 | (code >> 12 & 0x3F));
        out += char(0x80 | (code >> 6 & 0x3F));
        out += char(0x80 | (code & 0x3F));
    }
}

} // namespace

QByteArray nativePath(const QString& path)
{
    QByteArray bytes;
    bytes.reserve(path.size() * 3);
    const qsizetype size = path.size();
    for (qsizetype i = 0; i < size; ++i) {
        const char16_t unit = path[i].unicode();
        if (QChar::isHighSurrogate(unit) && i + 1 < size && QChar::isLowSurrogate(path[i + 1].unicode())) {
            appendUtf8(bytes, QChar::surrogateToUcs4(unit, path[++i].unicode()));
        } else if (const int byte = undecodableByte(QChar(unit)); byte >= 0) {
            bytes += char(byte);
        } else if (QChar::isSurrogate(unit)) {
            appendUtf8(bytes, QChar::ReplacementCharacter); // stands for no byte: no name holds it
        } else {
            appendUtf8(bytes, unit);
        }
    }
    return bytes;
}

QString pathFromNative(QByteArrayView bytes)
{
    const auto* at = reinterpret_cast<const unsigned char*>(bytes.data());
    const auto* const end = at + bytes.size();
    QString text;
    text.reserve(bytes.size());
    while (at < end) {
        if (*at < 0x80) {
            text += QChar(char16_t(*at++));
            continue;
        }
        char32_t code = 0;
        if (const int length = validSequence(at, end, code); length > 0) {
            text += QChar::fromUcs4(code);
            at += length;
        } else {
            text += QChar(char16_t(0xDC00 + *at++)); // *at is 0x80 or above here
        }
    }
    return text;
}

int undecodableByte(QChar c)
{
    const char16_t unit = c.unicode();
    return unit >= FirstByteSurrogate && unit <= LastByteSurrogate ? unit - 0xDC00 : -1;
}

QString shownPath(const QString& path)
{
    if (std::none_of(path.cbegin(), path.cend(), [](QChar c) { return undecodableByte(c) >= 0; }))
        return path;
    QString shown;
    shown.reserve(path.size() + 16);
    for (const QChar c : path) {
        if (const int byte = undecodableByte(c); byte >= 0)
            shown += QLatin1String("\\x") + QLatin1Char(HexDigits[byte >> 4]) + QLatin1Char(HexDigits[byte & 0xF]);
        else
            shown += c;
    }
    return shown;
}

namespace {

// Read-only is the file's own permission for this user (owner, group or other class),
// as a Windows user sees a read-only flag; root's power to write anyway does not count.
bool writableByPermissions(const struct stat& st)
{
    const uid_t uid = ::geteuid();
    if (st.st_uid == uid)
        return st.st_mode & S_IWUSR;
    if (st.st_gid == ::getegid())
        return st.st_mode & S_IWGRP;
    gid_t groups[256];
    const int n = ::getgroups(256, groups);
    for (int i = 0; i < n; ++i)
        if (groups[i] == st.st_gid)
            return st.st_mode & S_IWGRP;
    return st.st_mode & S_IWOTH;
}

} // namespace

int attributesFromStat(const struct stat& target, bool isLink, const QString& name)
{
    int bits = isLink ? Attribute::ReparsePoint : 0;
    if (S_ISDIR(target.st_mode))
        bits |= Attribute::Directory;
    else if (S_ISREG(target.st_mode))
        bits |= Attribute::Archive; // a pipe, socket or device file is neither
    if (name.startsWith(QLatin1Char('.')) && name != QLatin1String(".") && name != QLatin1String(".."))
        bits |= Attribute::Hidden;
    if (!writableByPermissions(target))
        bits |= Attribute::ReadOnly;
    return bits;
}

int fileAttributes(const QString& path)
{
    if (path.isEmpty())
        return -1;
    const QByteArray bytes = nativePath(path);
    struct stat link {};
    if (::lstat(bytes.constData(), &link) != 0)
        return -1;

    struct stat target = link;
    const bool isLink = S_ISLNK(link.st_mode);
    if (isLink && ::stat(bytes.constData(), &target) != 0)
        target = link; // dangling: a link and nothing more

    QString trimmed = path;
    while (trimmed.size() > 1 && trimmed.endsWith(QLatin1Char('/')))
        trimmed.chop(1);
    return attributesFromStat(target, isLink, trimmed.mid(trimmed.lastIndexOf(QLatin1Char('/')) + 1));
}
