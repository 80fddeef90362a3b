#include "content/content.h"

#include <stdexcept>

namespace content {

std::span<const uint8_t> find(std::string_view name)
{
    for (const Entry& e : entries())
        if (e.name == name)
            return e.bytes;
    throw std::out_of_range("no embedded content named " + std::string(name));
}

std::string_view text(std::string_view name)
{
    auto bytes = find(name);
    return { reinterpret_cast<const char*>(bytes.data()), bytes.size() };
}

}
