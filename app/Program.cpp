#include "app/Program.h"

Program::Program() = default;

void Program::start()
{
    startup_.Form_Load();
    window_.centreOnScreen();
    window_.show();
}
