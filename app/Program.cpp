#include "app/Program.h"

Program::Program() = default;

void Program::start()
{
    window_.setWindowTitle(QStringLiteral("Vellumcast"));
    window_.centreOnScreen();
    window_.show();
}
