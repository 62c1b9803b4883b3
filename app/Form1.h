#pragma once

#include "conversion/OutputChoice.h"
#include "conversion/RunWindow.h"
#include "filelist/ListWindow.h"

#include <QCursor>
#include <QList>
#include <QRect>
#include <QWidget>

class FileListView;
class QGroupBox;
class QLineEdit;
class QPushButton;
class QRadioButton;
class TextProgressBar;

// The main window: a 536 x 446 layout of the file list, five command buttons, the "Save
// Option" frame and the progress bar. It can be enlarged, never made smaller: the list takes
// the room gained (its column widening with it), the controls below it keep to the bottom
// and share the width as in the layout. It holds no behaviour of its own beyond the window
// pointer, the hover rule, Return pressing the focused button and the list's tooltips for
// entries cut short; the commands attach to its controls (app/Wiring), and the core reaches
// it only through the narrow views it implements.
class Form1 : public QWidget, public ListWindow, public OutputChoice, public RunWindow {
    Q_OBJECT
public:
    // Window pointer values.
    enum Pointer { Default = 0, Wait = 11, Custom = 99 };

    explicit Form1(QWidget* parent = nullptr);

    FileListView* ListView1;
    TextProgressBar* ProgressBar1;
    QPushButton* PushButton1; // "Add Docx File(s)"
    QPushButton* PushButton2; // "Start Saving As GIF"
    QPushButton* PushButton3; // "Clear List"
    QPushButton* PushButton4; // "Add All Docx Files In Folder"
    QPushButton* PushButton5; // "Load Sample/Example Files"
    QPushButton* PushButton6; // "..."
    QGroupBox* Frame1;        // "Save Option"
    QGroupBox* Frame3;        // holds Text1 and PushButton6
    QLineEdit* Text1;
    QRadioButton* Option1;    // "Save results to this folder:"
    QRadioButton* Option2;    // "Save results in folder of original file"

    int MousePointer() const { return pointer_; }
    void setMousePointer(int value);

    // The image shown for pointer 99; without one, the system's pointing hand.
    void setCustomPointer(const QCursor& cursor);

    // Centres the window on its screen.
    void centreOnScreen();

    // ListWindow
    FileListView& list() override { return *ListView1; }
    QWidget* dialogOwner() override { return this; }
    bool busy() const override { return pointer_ == Wait; }
    void setBusy(bool busy) override { setMousePointer(busy ? Wait : Default); }

    // RunWindow
    QAbstractItemModel& documents() override;
    OutputChoice& outputChoice() override { return *this; }
    ProgressDisplay& progress() override;

    // OutputChoice
    bool intoFolder() const override;
    bool besideDocument() const override;
    QString folder() const override;
    void setFolder(const QString& folder) override;
    void enableFolder(bool enabled) override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // A control of the layout and how its edges follow the room the window gains: each edge
    // moves by none, half or all of it (0, 1 or 2 halves), across and down.
    struct Anchored {
        QWidget* control;
        QRect laidOut;
        int left, right, top, bottom;
    };

    void anchor(QWidget* control, int left, int right, int top, int bottom);
    void arrange();
    void applyPointer();
    void hover(int value);

    int pointer_ = Default;
    QCursor customPointer_{Qt::PointingHandCursor};
    QSize laidOutSize_;
    QList<Anchored> anchored_;
    int listWidth_ = 0; // the list's width when its column last followed it
};
