#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

// Documents for the tests of how LibreOffice prints in the engine's process, and the
// comparison of two prints page by page.
namespace officeroutes {

struct Fixture {
    QString name;
    QByteArray bytes;
};

// Documents LibreOffice prints, in name order: a short one, a long one (30 pages), one with
// a comment, one with both, and two with tracked changes whose authors differ (Ann and
// Bob; Carl and Bob), so that in either order each one's authors follow other ones'.
QList<Fixture> printedFixtures();

// A one-page document whose first paragraphs are insertions tracked by each author in turn.
QByteArray trackedByAuthors(const QStringList& authors);

// A one-page document whose text is set in a family no system has ("Vellum Embedded
// Probe"). With embedElement, its font table embeds Liberation Mono Bold under that family
// through the element of that name; prefix is the font table's prefix for the
// word-processing namespace.
QByteArray familyDocument(const QString& embedElement, const QString& prefix = QStringLiteral("w"));

// A text document of the open format whose content is encrypted (LibreOffice asks for its
// password to open it).
QByteArray encryptedOdt();
// A master document of the open format: LibreOffice opens it, but not as a text document.
QByteArray masterDocument();
// A word-processing package whose main part is not XML.
QByteArray damagedDocx();
// A short word-processing package whose main part fails its checksum (its local header and
// central directory both say another one): LibreOffice offers to repair it.
QByteArray docxFailingItsChecksum();

bool write(const QString& path, const QByteArray& bytes);

// Empty when the two prints have the same pages, pixel for pixel at 96 dpi as the engine
// draws them; otherwise what differs.
QString pageDifference(const QString& pdf, const QString& reference);

// Processor time of this process's children that have ended, in microseconds: it grows
// with every child that is started and waited for (LibreOffice's converter takes a second).
long long childrenTime();

} // namespace officeroutes
