#pragma once

#include <QString>

// Where a run shows how far it is: a 0..100 value and a caption over it.
class ProgressDisplay {
public:
    virtual int value() const = 0;
    // The value rounded to the nearest whole number; outside 0..100 the nearest end.
    virtual void setValue(double value) = 0;
    virtual QString text() const = 0;
    virtual void setText(const QString& text) = 0;

protected:
    ~ProgressDisplay() = default;
};
