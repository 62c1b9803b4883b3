#pragma once

#include <QRandomGenerator>

// Random numbers seeded by the caller (the program seeds from the time of day). Tests
// replace it with fixed draws.
class RandomSource {
public:
    virtual ~RandomSource() = default;

    virtual void seed(quint32 value) = 0;
    // A uniform number in [0, 1).
    virtual double uniform() = 0;
};

class QtRandomSource final : public RandomSource {
public:
    void seed(quint32 value) override { generator_.seed(value); }
    double uniform() override { return generator_.generateDouble(); }

private:
    QRandomGenerator generator_;
};
