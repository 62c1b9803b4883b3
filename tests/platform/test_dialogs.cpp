/*
 * Tests the Qt-backed dialogs and the helpers behind them. The helpers pack chosen paths into a
 * NUL-separated buffer with a size bound, and translate pipe-separated filter strings into Qt's
 * syntax. The folder chooser and the message boxes are shown for real. A modal dialog blocks in
 * its own event loop, so each test first queues a zero-delay timer that fires inside that loop.
 * The callback finds the active modal widget, records what it shows and answers it, or queues
 * itself again while the dialog is not up yet.
 */
#include "platform/Dialogs.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

class TestDialogs : public QObject {
    Q_OBJECT

    // Answers the next modal file dialog as soon as it shows: `accept` takes what it
    // shows, otherwise it is cancelled. Records the title and the folder it opened at.
    void answerNextDialog(bool accept)
    {
        QTimer::singleShot(0, this, [this, accept] {
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            if (!dialog) {
                answerNextDialog(accept); // not up yet
                return;
            }
            seenTitle = dialog->windowTitle();
            seenFolder = dialog->directory().absolutePath();
            QDialog* box = dialog; // accept() is public on QDialog
            accept ? box->accept() : box->reject();
        });
    }

    // Written by answerNextDialog's callback and read after the dialog call has returned.
    QString seenTitle;
    QString seenFolder;

private slots:
    void openFileResultShapes_data()
    {
        QTest::addColumn<QStringList>("paths");
        QTest::addColumn<int>("bound");
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<bool>("tooSmall");
        const QChar nul(0);
        // Nothing chosen gives an empty name and no overflow.
        QTest::newRow("cancel") << QStringList{} << 100 << QString() << false;
        QTest::newRow("one path") << QStringList{"/docs/a.docx"} << 100 << "/docs/a.docx" << false;
        // Several paths become their common folder followed by each name relative to it, in the
        // order given, with a NUL between each.
        QTest::newRow("folder and names") << QStringList{"/docs/b.docx", "/docs/a.docx"} << 100
                                          << QString("/docs") + nul + "b.docx" + nul + "a.docx" << false;
        QTest::newRow("root folder") << QStringList{"/a.docx", "/b.docx"} << 100
                                     << QString("/") + nul + "a.docx" + nul + "b.docx" << false;
        // The common folder ends at a whole component: /docs/x is a text prefix of /docs/xy but
        // not its folder, so /docs is used.
        QTest::newRow("nearest common folder") << QStringList{"/docs/x/a.docx", "/docs/xy/b.docx"} << 100
                                               << QString("/docs") + nul + "x/a.docx" + nul + "xy/b.docx" << false;
        // "/d" NUL "a" NUL "b" is 6 characters, and a multiple selection ends with two NULs.
        QTest::newRow("exactly fits") << QStringList{"/d/a", "/d/b"} << 8 << QString("/d") + nul + "a" + nul + "b" << false;
        // The same 8 characters against a bound of 7 give an empty name and the overflow flag.
        QTest::newRow("one too many") << QStringList{"/d/a", "/d/b"} << 7 << QString() << true;
        // A single path as long as the bound does not fit either: here 21 characters against a
        // bound of 21.
        QTest::newRow("one long path") << QStringList{"/" + QString(20, 'x')} << 21 << QString() << true;
    }

    void openFileResultShapes()
    {
        QFETCH(QStringList, paths);
        QFETCH(int, bound);
        QFETCH(QString, fileName);
        QFETCH(bool, tooSmall);
        const OpenFileResult result = openFileResult(paths, bound);
        QCOMPARE(result.fileName, fileName);
        QCOMPARE(result.bufferTooSmall, tooSmall);
    }

    void filterSyntax()
    {
        // A description that already shows its patterns is kept as it is. One without them gets
        // the patterns appended, each ';' becoming a space, and the pairs are joined with ';;'.
        QCOMPARE(qtFileFilter("Docx (*.docx)|*.docx"), QString("Docx (*.docx)"));
        QCOMPARE(qtFileFilter("Text|*.txt;*.md|All (*.*)|*.*"), QString("Text (*.txt *.md);;All (*.*)"));
    }

    void folderChooserOpensAtTheStartFolder()
    {
        QTemporaryDir dir;
        QVERIFY(QDir(dir.path()).mkdir("Work"));
        const QString start = dir.filePath("Work");
        QtDialogs dialogs;
        answerNextDialog(true);
        // On accept, the dialog answers with the folder it shows, which is the start folder it
        // opened at.
        QCOMPARE(dialogs.chooseFolder(nullptr, "Please select folder:", start), start);
        QCOMPARE(seenTitle, QString("Please select folder:"));
        QCOMPARE(seenFolder, start);

        answerNextDialog(true);
        // A trailing slash on the start folder is dropped from the answer, while the root stays
        // "/".
        QCOMPARE(dialogs.chooseFolder(nullptr, "Please select folder:", start + "/"), start);
        answerNextDialog(true);
        QCOMPARE(dialogs.chooseFolder(nullptr, "Please select folder:", "/"), QString("/"));
    }

    void folderChooserCancelGivesNothing()
    {
        QtDialogs dialogs;
        answerNextDialog(false);
        // Cancel gives an empty string, not the start folder.
        QCOMPARE(dialogs.chooseFolder(nullptr, "Please select folder:", QDir::homePath()), QString());
    }

    // A long report goes into the message box's details, where it can be read whole and copied.
    void informationCarriesDetails()
    {
        QtDialogs dialogs;
        QString text, details;
        QMessageBox::Icon icon = QMessageBox::Warning;
        // Held in a std::function captured by reference, so the callback can queue itself again
        // until the box is up.
        std::function<void()> answer = [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box) {
                QTimer::singleShot(0, this, answer); // not up yet
                return;
            }
            text = box->text();
            details = box->detailedText();
            icon = box->icon();
            box->accept();
        };
        QTimer::singleShot(0, this, answer);
        dialogs.informationWithDetails(nullptr, "Title", "Done.", "line 1\nline 2");
        QCOMPARE(text, QString("Done."));
        QCOMPARE(details, QString("line 1\nline 2"));
        // The icon starts as Warning, so this comparison shows the box really reported NoIcon.
        QCOMPARE(icon, QMessageBox::NoIcon);
    }

    // The closing message with one more button: OK stays the default, so Return and Escape
    // close it as before; only the extra button itself answers true.
    void informationOffersAnAction_data()
    {
        QTest::addColumn<QString>("details");
        QTest::addColumn<QString>("answer"); // "return", "escape" or "action"
        QTest::addColumn<bool>("chosen");
        QTest::newRow("Return") << "" << "return" << false;
        QTest::newRow("Escape") << "" << "escape" << false;
        QTest::newRow("the button") << "" << "action" << true;
        QTest::newRow("Return, with details") << "a.docx: cannot read the file" << "return" << false;
        QTest::newRow("the button, with details") << "a.docx: cannot read the file" << "action" << true;
    }

    void informationOffersAnAction()
    {
        QFETCH(QString, details);
        QFETCH(QString, answer);
        QFETCH(bool, chosen);
        QtDialogs dialogs;
        QString text, shownDetails, defaultCaption;
        // Set only after the simulated answer, so it shows that the key or the click itself closed
        // the box.
        bool closed = false;
        QList<QPair<QString, QMessageBox::ButtonRole>> buttons;
        std::function<void()> respond = [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box) {
                QTimer::singleShot(0, this, respond); // not up yet
                return;
            }
            text = box->text();
            shownDetails = box->detailedText();
            defaultCaption = box->defaultButton() ? box->defaultButton()->text() : QString();
            QAbstractButton* action = nullptr;
            for (QAbstractButton* button : box->buttons()) {
                buttons << qMakePair(button->text(), box->buttonRole(button));
                if (button->text() == "Open Folder")
                    action = button;
            }
            // Keys go where the user's would: to the widget with the focus.
            QWidget* keys = QApplication::focusWidget() ? QApplication::focusWidget() : box;
            // Return must reach the default OK button and Escape the box's own cancel handling;
            // the rows expect neither to count as choosing Open Folder.
            if (answer == "return")
                QTest::keyClick(keys, Qt::Key_Return);
            else if (answer == "escape")
                QTest::keyClick(keys, Qt::Key_Escape);
            else if (action)
                action->click();
            closed = !box->isVisible();
            if (!closed) // do not hang the test
                box->reject();
        };
        QTimer::singleShot(0, this, respond);
        // Runs modally while respond fires inside its loop; the returned flag is true only in the
        // rows where Open Folder was clicked.
        const bool result = dialogs.informationWithAction(nullptr, "Vellumcast", "Done.", details, "Open Folder");

        QVERIFY(closed);
        QCOMPARE(result, chosen);
        QCOMPARE(text, QString("Done."));
        QCOMPARE(shownDetails, details);
        QCOMPARE(defaultCaption, QString("OK"));
        // Checked for every row, with or without details: the extra button has ActionRole and OK
        // has AcceptRole.
        QVERIFY(buttons.contains(qMakePair(QString("Open Folder"), QMessageBox::ActionRole)));
        QVERIFY(buttons.contains(qMakePair(QString("OK"), QMessageBox::AcceptRole)));
    }
};

QTEST_MAIN(TestDialogs)
#include "test_dialogs.moc"
