#pragma once

// What the corpus benchmarks share: their command line,
//   [corpus folder] [--only TEXT] [--tool PATH] [--service PATH] [--keep]
// and the page files of a document in page order.

#include <QDir>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

#include <algorithm>

struct CorpusArguments {
    QString corpus = QStringLiteral("/work/shared/corpus");
    QString only;    // only the documents whose names hold this text
    QString tool;    // the converter tool to run
    QString service; // the engine service to run (empty: none)
    bool keep = false; // keep the work folder

    // The names of the corpus's .docx documents, in name order, only those holding `only`
    // when it is given.
    QStringList documents() const
    {
        QStringList names = QDir(corpus).entryList({QStringLiteral("*.docx")}, QDir::Files, QDir::Name);
        return only.isEmpty() ? names : names.filter(only);
    }

    // `arguments` without the program's name; `tool` and `service` are the defaults.
    static CorpusArguments parse(const QStringList& arguments, QString tool, QString service = {})
    {
        CorpusArguments parsed;
        parsed.tool = std::move(tool);
        parsed.service = std::move(service);
        for (qsizetype i = 0; i < arguments.size(); ++i) {
            if (arguments[i] == QLatin1String("--only") && i + 1 < arguments.size())
                parsed.only = arguments[++i];
            else if (arguments[i] == QLatin1String("--tool") && i + 1 < arguments.size())
                parsed.tool = arguments[++i];
            else if (arguments[i] == QLatin1String("--service") && i + 1 < arguments.size())
                parsed.service = arguments[++i];
            else if (arguments[i] == QLatin1String("--keep"))
                parsed.keep = true;
            else
                parsed.corpus = arguments[i];
        }
        return parsed;
    }
};

// The files of `folder` that match `pattern`, in page order: by the last number in the name
// (page_2 before page_10).
inline QStringList FilesInPageOrder(const QString& folder, const QString& pattern)
{
    QStringList names = QDir(folder).entryList({pattern}, QDir::Files);
    static const QRegularExpression lastNumber(QStringLiteral("(\\d+)\\D*$"));
    const auto page = [](const QString& name) {
        const QRegularExpressionMatch m = lastNumber.match(name);
        return m.hasMatch() ? m.captured(1).toLongLong() : 0;
    };
    std::stable_sort(names.begin(), names.end(), [&](const QString& a, const QString& b) { return page(a) < page(b); });
    for (QString& n : names)
        n = folder + QLatin1Char('/') + n;
    return names;
}
