#pragma once

#include <stdexcept>

// An unexpected failure of a numbered step. The text is what the error report shows
// as the failure's description. The operating-system services throw it too, so it lives
// at the bottom layer; the error guard above catches and reports it.
class StepFailure : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};
