#pragma once

#include <QtGlobal>
#include <random>

// The random draws of the long runs: non-negative numbers below 2^31, seeded once per run.
// Tests hand in a source with a fixed seed or a scripted one.
class RandomSource {
public:
    virtual ~RandomSource() = default;
    virtual void Seed(quint32 seed) = 0;
    // The next draw, 0 to 2^31 - 1.
    virtual quint32 Next() = 0;
    // A fresh draw taken modulo n (n > 0).
    quint32 Mod(quint32 n) { return Next() % n; }
};

// A standard uniform generator: the Mersenne twister, its top 31 bits.
class UniformRandom final : public RandomSource {
public:
    void Seed(quint32 seed) override { engine_.seed(seed); }
    quint32 Next() override { return quint32(engine_() >> 1); }

private:
    std::mt19937 engine_{5489u};
};
