#include "app/Form1.h"

#include "app/CutShortEntryTips.h"
#include "app/TextProgressBar.h"
#include "filelist/FileListView.h"

#include <QEvent>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>

#include <algorithm>

namespace {

// The layout is given in twips; at 15 twips per pixel.
int px(int twips)
{
    return qRound(twips / 15.0);
}

void place(QWidget* w, int left, int top, int width, int height)
{
    w->setGeometry(px(left), px(top), px(width), px(height));
}

void paintWhite(QWidget* w)
{
    QPalette pal = w->palette();
    pal.setColor(QPalette::Window, Qt::white);
    pal.setColor(QPalette::Button, Qt::white);
    w->setPalette(pal);
    w->setAutoFillBackground(true);
}

QPushButton* commandButton(const QString& caption, QWidget* parent)
{
    auto* button = new QPushButton(caption, parent);
    QFont font(QStringLiteral("Arial"));
    font.setPointSizeF(11.25);
    font.setBold(true);
    button->setFont(font);
    button->setAutoDefault(false);
    button->setDefault(false);
    paintWhite(button);
    button->setMouseTracking(true);
    return button;
}

// Return (or Enter on the keypad) presses a button as Space does; a key held down presses
// it once.
bool pressesButton(const QKeyEvent* key)
{
    return (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)
        && (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
}

} // namespace

Form1::Form1(QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                          | Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint),
      laidOutSize_(px(8040), px(6690))
{
    setObjectName(QStringLiteral("Form1"));
    setMinimumSize(laidOutSize_);
    resize(laidOutSize_);
    QFont font(QStringLiteral("Arial"));
    font.setPointSize(9);
    font.setBold(true);
    setFont(font);
    setMouseTracking(true);

    ListView1 = new FileListView(this);
    place(ListView1, 120, 120, 7800, 2535);
    ListView1->setToolTip(QStringLiteral("Drag and drop files here. Double-click item to remove it. "
                                         "Move | line to right and out of window to reveal full names."));
    ListView1->setMouseTracking(true);
    ListView1->viewport()->setMouseTracking(true);
    ListView1->setItemDelegate(new CutShortEntryTips(ListView1));

    ProgressBar1 = new TextProgressBar(this);
    place(ProgressBar1, 120, 6160, 7800, 405);
    paintWhite(ProgressBar1);

    PushButton1 = commandButton(QStringLiteral("Add Docx File(s)"), this);
    place(PushButton1, 120, 2750, 3840, 405);
    PushButton4 = commandButton(QStringLiteral("Add All Docx Files In Folder"), this);
    place(PushButton4, 4080, 2750, 3840, 405);
    PushButton2 = commandButton(QStringLiteral("Start Saving As GIF"), this);
    place(PushButton2, 120, 5640, 7800, 405);
    PushButton3 = commandButton(QStringLiteral("Clear List"), this);
    place(PushButton3, 120, 3260, 3840, 405);
    PushButton5 = commandButton(QStringLiteral("Load Sample/Example Files"), this);
    place(PushButton5, 4080, 3260, 3840, 405);

    Frame1 = new QGroupBox(QStringLiteral("Save Option"), this);
    place(Frame1, 120, 3710, 7800, 1815);
    paintWhite(Frame1);
    Frame1->setMouseTracking(true);

    Frame3 = new QGroupBox(Frame1);
    place(Frame3, 480, 510, 6840, 810);
    paintWhite(Frame3);
    Frame3->setMouseTracking(true);

    Text1 = new QLineEdit(Frame3);
    place(Text1, 240, 300, 5670, 345);
    PushButton6 = commandButton(QStringLiteral("..."), Frame3);
    place(PushButton6, 6000, 300, 600, 345);

    Option1 = new QRadioButton(QStringLiteral("Save results to this folder:"), Frame1);
    place(Option1, 240, 300, 3615, 255);
    paintWhite(Option1);
    Option1->setChecked(true);
    Option2 = new QRadioButton(QStringLiteral("Save results in folder of original file"), Frame1);
    place(Option2, 240, 1410, 3615, 255);
    paintWhite(Option2);

    const QList<QWidget*> names{ListView1, ProgressBar1, PushButton1, PushButton2, PushButton3, PushButton4,
                                PushButton5, PushButton6, Frame1, Frame3, Text1, Option1, Option2};
    const QStringList objectNames{"ListView1", "ProgressBar1", "PushButton1", "PushButton2", "PushButton3",
                                  "PushButton4", "PushButton5", "PushButton6", "Frame1", "Frame3",
                                  "Text1", "Option1", "Option2"};
    for (qsizetype i = 0; i < names.size(); ++i)
        names[i]->setObjectName(objectNames[i]);

    // Tab order of the design; the frames and the bar take no keyboard focus.
    ProgressBar1->setFocusPolicy(Qt::NoFocus);
    const QList<QWidget*> tabOrder{ListView1, PushButton1, PushButton4, PushButton2, PushButton3,
                                   PushButton5, Text1, PushButton6, Option1, Option2};
    for (qsizetype i = 0; i + 1 < tabOrder.size(); ++i)
        setTabOrder(tabOrder[i], tabOrder[i + 1]);

    // Each control sees only its own pointer moves, never those of the controls inside it:
    // Text1, the options and the bar have no pointer-move handling, so the hand stays
    // over them until the pointer crosses the window surface, a frame or the list.
    for (QWidget* control : findChildren<QWidget*>())
        control->setAttribute(Qt::WA_NoMousePropagation);

    for (QObject* watched : std::initializer_list<QObject*>{PushButton1, PushButton2, PushButton3, PushButton4,
                                                           PushButton5, PushButton6, Frame1, Frame3,
                                                           ListView1->viewport()})
        watched->installEventFilter(this);

    // Enlarged, the list grows both ways; the buttons, the frame and the bar below it keep to
    // the bottom and widen, the buttons side by side each by half; the folder box widens
    // with its frame, "..." keeps to its right end, the options stay.
    anchor(ListView1, 0, 2, 0, 2);
    anchor(PushButton1, 0, 1, 2, 2);
    anchor(PushButton4, 1, 2, 2, 2);
    anchor(PushButton3, 0, 1, 2, 2);
    anchor(PushButton5, 1, 2, 2, 2);
    anchor(Frame1, 0, 2, 2, 2);
    anchor(Frame3, 0, 2, 0, 0);
    anchor(Text1, 0, 2, 0, 0);
    anchor(PushButton6, 2, 2, 0, 0);
    anchor(PushButton2, 0, 2, 2, 2);
    anchor(ProgressBar1, 0, 2, 2, 2);
    listWidth_ = ListView1->width();
}

void Form1::anchor(QWidget* control, int left, int right, int top, int bottom)
{
    anchored_.append({control, control->geometry(), left, right, top, bottom});
}

void Form1::arrange()
{
    const int across = std::max(0, width() - laidOutSize_.width());
    const int down = std::max(0, height() - laidOutSize_.height());
    for (const Anchored& a : anchored_) {
        const QRect& r = a.laidOut;
        a.control->setGeometry(QRect(QPoint(r.left() + across * a.left / 2, r.top() + down * a.top / 2),
                                     QPoint(r.right() + across * a.right / 2, r.bottom() + down * a.bottom / 2)));
    }
    // The column keeps its distance from the list's right edge, so that a wider window shows
    // more of each name; the user may still move its line anywhere.
    const int gained = ListView1->width() - listWidth_;
    listWidth_ = ListView1->width();
    if (gained != 0) {
        QHeaderView* header = ListView1->horizontalHeader();
        header->resizeSection(0, std::max(header->minimumSectionSize(), header->sectionSize(0) + gained));
    }
}

void Form1::resizeEvent(QResizeEvent* event)
{
    arrange();
    QWidget::resizeEvent(event);
}

void Form1::setMousePointer(int value)
{
    pointer_ = value;
    applyPointer();
}

void Form1::setCustomPointer(const QCursor& cursor)
{
    customPointer_ = cursor;
    applyPointer();
}

void Form1::applyPointer()
{
    switch (pointer_) {
    case Wait:
        setCursor(Qt::WaitCursor);
        break;
    case Custom:
        setCursor(customPointer_);
        break;
    default:
        unsetCursor();
        break;
    }
}

// Hover rule: the hand over a push button, the arrow over the bare window, a frame or the
// list; the wait pointer stays wherever the mouse goes.
void Form1::hover(int value)
{
    if (pointer_ == Wait || pointer_ == value)
        return;
    setMousePointer(value);
}

bool Form1::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        auto* button = qobject_cast<QPushButton*>(watched);
        const auto* key = static_cast<QKeyEvent*>(event);
        if (button && pressesButton(key)) {
            if (!key->isAutoRepeat())
                button->click();
            return true;
        }
    }
    if (event->type() == QEvent::MouseMove) {
        if (qobject_cast<QPushButton*>(watched))
            hover(Custom);
        else
            hover(Default);
    }
    return QWidget::eventFilter(watched, event);
}

void Form1::mouseMoveEvent(QMouseEvent* event)
{
    hover(Default);
    QWidget::mouseMoveEvent(event);
}

void Form1::centreOnScreen()
{
    const QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    QRect frame = frameGeometry();
    frame.moveCenter(screen->availableGeometry().center());
    move(frame.topLeft());
}

bool Form1::intoFolder() const
{
    return Option1->isChecked();
}

bool Form1::besideDocument() const
{
    return Option2->isChecked();
}

QString Form1::folder() const
{
    return Text1->text();
}

void Form1::setFolder(const QString& folder)
{
    Text1->setText(folder);
}

void Form1::enableFolder(bool enabled)
{
    Frame3->setEnabled(enabled);
}

QAbstractItemModel& Form1::documents()
{
    return *ListView1->model();
}

ProgressDisplay& Form1::progress()
{
    return *ProgressBar1;
}
