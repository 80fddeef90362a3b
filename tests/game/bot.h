// The pilot the long-play tests fly: it presses whenever the monkey sinks
// below the middle of the coming gap.
#pragma once

#include "screens.h"

#include <algorithm>

namespace bot {

// The middle of the gap of the nearest pair that can still touch the monkey.
template<class Screen>
float gap_middle(const Screen& s)
{
    float target = 250;
    float nearest = 1e9f;
    for (const TEnemyEntry& top : s.View().EnemyList) {
        const float x = top.Object->x();
        if (top.Object->tag() != 1 || x <= 14 || x >= nearest)
            continue;
        auto bottom = std::find_if(s.View().EnemyList.begin(), s.View().EnemyList.end(),
            [&](const TEnemyEntry& e) { return e.Object->tag() == 2 && e.Object->x() == x; });
        if (bottom == s.View().EnemyList.end())
            continue;
        nearest = x;
        target = (top.Object->y() + top.Object->height() + bottom->Object->y()) / 2;
    }
    return target;
}

// The pilot's whole rule.
template<class Screen>
bool wants_flap(const Screen& s)
{
    return s.BirdSprite->y() > gap_middle(s);
}

}
