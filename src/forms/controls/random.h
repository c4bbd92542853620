#pragma once

#include <memory>

namespace quil {

/** A generator of single-precision values r, 0 <= r < 1. */
class RandomSource
{
public:
    virtual ~RandomSource() = default;
    virtual float next() = 0;
};

/** Draws the next value from the program's one generator (the start-up title and every deal). */
float rnd();

/** Replaces the program's generator; tests script their draws with it. */
void setRandomSource(std::unique_ptr<RandomSource> source);

/** The default generator: seeded once from the operating system's entropy source. */
std::unique_ptr<RandomSource> makeSystemRandomSource();

} // namespace quil
