#include "app/Program.h"

#include <QPushButton>

Program::Program()
{
    QObject::connect(window_.PushButton2, &QPushButton::clicked, &batchRun_, &BatchRun::PushButton2_Click);
}

void Program::start()
{
    window_.setWindowTitle(QStringLiteral("Vellumcast"));
    window_.centreOnScreen();
    window_.show();
}
