#include "app/Program.h"

#include <QPushButton>

Program::Program()
{
    QObject::connect(window_.PushButton2, &QPushButton::clicked, &batchRun_, &BatchRun::PushButton2_Click);
}

void Program::start()
{
    startup_.Form_Load();
    window_.centreOnScreen();
    window_.show();
}
