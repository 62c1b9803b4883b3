#pragma once

#include <QByteArray>
#include <QString>

// Builds small, valid .docx documents for tests: a number of pages, each holding a heading
// "Page <n>" and a paragraph of text, separated by page breaks. A4 paper, portrait unless
// told otherwise. Fonts are those LibreOffice ships metric-compatible stand-ins for.
//
//     DocxBuilder().pages(3).landscape().writeTo(dir.filePath("three.docx"));
class DocxBuilder {
public:
    DocxBuilder& pages(int count);
    DocxBuilder& landscape(bool on = true);
    // Turns the paper from page `page` on (a section of its own): a document of two page sizes.
    DocxBuilder& turnedFrom(int page);
    // Leaves page `page` empty: no heading, no text, nothing printed on it.
    DocxBuilder& emptyPage(int page);
    // The body text of every page (a sentence repeated to fill a few lines by default).
    DocxBuilder& text(const QString& body);
    // Adds a picture on the first page that is not stored in the package but linked to
    // url, which a renderer would have to fetch.
    DocxBuilder& linkedPicture(const QString& url);
    // Adds a comment (a reviewer's note in the margin) on the first page's heading.
    DocxBuilder& comment(const QString& note);
    // Adds a paragraph at the top of the first page inserted as a tracked change by author.
    DocxBuilder& trackedInsertion(const QString& author);

    // The parts of the package, for tests that build variants of it.
    QByteArray contentTypes() const;
    QByteArray packageRelationships() const;
    QByteArray document() const;
    QByteArray documentRelationships() const;
    QByteArray comments() const;

    QByteArray build() const;
    // Writes the package to path; false when it cannot be written.
    bool writeTo(const QString& path) const;

private:
    int pages_ = 1;
    bool landscape_ = false;
    int turnedFrom_ = 0;
    int emptyPage_ = 0;
    QString text_;
    QString pictureUrl_;
    QString comment_;
    QString insertionAuthor_;
};
