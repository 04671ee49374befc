#pragma once

#include <QtGlobal>

// A small generator whose sequence depends on nothing but its seed, on every
// platform and standard library (the distributions of <random> do not give
// that promise). splitmix64.
class SimRandom
{
public:
    explicit SimRandom(quint64 seed = 0) : m_state(seed) {}

    quint64 next()
    {
        quint64 z = (m_state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }

    // Uniform in [0, 1).
    double uniform() { return double(next() >> 11) * (1.0 / 9007199254740992.0); }
    double uniform(double low, double high) { return low + (high - low) * uniform(); }
    // Uniform whole number in [low, high].
    int between(int low, int high) { return low + int(next() % quint64(high - low + 1)); }
    bool chance(double probability) { return uniform() < probability; }
    // Roughly normal with mean 0 and deviation 1 (sum of twelve uniforms).
    double gauss()
    {
        double sum = 0;
        for (int i = 0; i < 12; ++i)
            sum += uniform();
        return sum - 6.0;
    }

    // A generator for a sub-stream, so that adding draws in one place does
    // not shift the numbers somewhere else.
    SimRandom fork(quint64 salt) { return SimRandom(next() ^ (salt * 0xD6E8FEB86659FD93ull)); }

private:
    quint64 m_state;
};
