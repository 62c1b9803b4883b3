#pragma once

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <optional>

class QAbstractItemModel;

// The documents of a list, indexed by file name so that the run can ask at constant cost
// (whatever the length of the list) whether an output would replace one of them. Follows
// the list's model: appends, removals, moves, changed texts and resets keep it current.
class ListedDocuments : public QObject {
    Q_OBJECT
public:
    explicit ListedDocuments(QAbstractItemModel& model, QObject* parent = nullptr);

    // The listed document that writing `outputPath`, or any page file of it
    // ("<stem>_<k>.gif"), or removing one of them, would delete or overwrite: an entry with
    // one of those names in the output's folder, whatever spelling or link reaches that
    // folder. The cost depends only on the entries that share those names.
    std::optional<QString> replacedBy(const QString& outputPath) const;

    // True when a listed entry names the file at `path` (in that folder, by whatever spelling).
    bool isListed(const QString& path) const;

private:
    void insert(int first, int last);
    void remove(int first, int last);
    void rebuild();
    void add(const QString& entry, int delta);
    QString textAt(int row) const;

    QPointer<QAbstractItemModel> model_;
    // How often each text is listed; each listed text by its file name, and the texts
    // named as a page file "<stem>_<k>.gif" also by "<stem>".
    QHash<QString, int> counts_;
    QMultiHash<QString, QString> byName_;
    QMultiHash<QString, QString> byPageStem_;
};
