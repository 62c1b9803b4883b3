#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

// Small word-processing packages for the tests of the fonts a document asks for: the main
// part's body, and the styles, theme, font table and header the main part refers to, each
// left out when empty.
struct FontPackage {
    QByteArray body;      // the content of w:body (paragraphs), in the "w" prefix
    QByteArray styles;    // the content of w:styles
    QByteArray theme;     // the content of a:theme (with its a:themeElements)
    QByteArray fontTable; // the content of w:fonts
    QByteArray header;    // the content of w:hdr
    // The main part's relationship to its theme: where it points (relative to word/).
    QString themeTarget = QStringLiteral("theme/theme1.xml");
    // Extra entries of the font table's relationships part.
    QByteArray fontRelationships;
    // Extra parts.
    QList<QPair<QString, QByteArray>> parts;

    QByteArray build() const;
};

// A paragraph of one run of text with run properties rPr (inside w:rPr).
QByteArray runParagraph(const QByteArray& text, const QByteArray& rPr = {}, const QByteArray& pStyle = {});

// A theme whose minor (body) and major (heading) Latin typefaces are minor and major.
QByteArray themeElements(const QByteArray& minor, const QByteArray& major);

// The documents the tests of fonts convert, by name: "missing" sets its text in a family no
// system has ("Vellumcast Missing Sans"), "calibri" in Calibri (Carlito, of the same widths,
// stands in), "embedded" in a family it embeds, and "theme" in Cambria named only through
// its theme (whose heading font, used nowhere, is not reported).
struct FontDocument {
    QString name;
    QByteArray bytes;
};
QList<FontDocument> fontDocuments();
