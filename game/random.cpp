#include "game/random.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <random>

namespace game {

namespace {

class ClockRandom final : public RandomSource {
public:
    ClockRandom()
    {
        // The steady clock alone would repeat across quick restarts on some
        // systems; mixing in the device entropy keeps every run different.
        const auto ticks = static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
        std::random_device device;
        const uint64_t entropy = (static_cast<uint64_t>(device()) << 32) ^ device();
        m_engine.seed(ticks ^ entropy);
    }

    double Random() override
    {
        // 53 random bits scaled into [0, 1): never 1.0, unlike some
        // generate_canonical implementations.
        return static_cast<double>(m_engine() >> 11) * 0x1.0p-53;
    }

private:
    std::mt19937_64 m_engine;
};

std::unique_ptr<ClockRandom>& clock_source()
{
    static std::unique_ptr<ClockRandom> source;
    return source;
}

RandomSource* g_current = nullptr;

}

void InitRandom()
{
    if (!clock_source())
        clock_source() = std::make_unique<ClockRandom>();
}

RandomSource& CurrentRandom()
{
    if (g_current)
        return *g_current;
    InitRandom();
    return *clock_source();
}

RandomSource* SetRandomSource(RandomSource* source)
{
    RandomSource* previous = g_current;
    g_current = source;
    return previous;
}

}
