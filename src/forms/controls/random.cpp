#include "forms/controls/random.h"

#include <array>
#include <random>

namespace quil {

namespace {

class SystemRandomSource final : public RandomSource
{
public:
    SystemRandomSource()
    {
        // Seeded from the kernel's entropy pool, not the clock, so a deal cannot be predicted
        // from the start time.
        std::random_device device;
        std::array<std::random_device::result_type, 8> words{};
        for (auto& word : words)
            word = device();
        std::seed_seq seed(words.begin(), words.end());
        m_engine.seed(seed);
    }

    float next() override
    {
        // The top 24 bits make every float in [0, 1 - 2^-24] on an even grid; 1 is never reached.
        return static_cast<float>(m_engine() >> 8) * 0x1.0p-24f;
    }

private:
    std::mt19937 m_engine;
};

std::unique_ptr<RandomSource>& source()
{
    static std::unique_ptr<RandomSource> instance;
    return instance;
}

} // namespace

std::unique_ptr<RandomSource> makeSystemRandomSource()
{
    return std::make_unique<SystemRandomSource>();
}

float rnd()
{
    auto& instance = source();
    if (!instance)
        instance = makeSystemRandomSource();
    return instance->next();
}

void setRandomSource(std::unique_ptr<RandomSource> newSource)
{
    source() = std::move(newSource);
}

} // namespace quil
