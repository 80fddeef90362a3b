/*
 * Builds one bank from the sound names, in list order, out of the program's embedded content.
 */
#include "game/sounds.h"

#include "content/content.h"

#include <string>

namespace game {

std::shared_ptr<const ui::SoundBank> embedded_sounds()
{
    static const std::shared_ptr<const ui::SoundBank> bank = [] {
        auto b = std::make_shared<ui::SoundBank>();
        // The content key is the name plus ".wav", so "flap" reads "flap.wav".
        for (const char* name : { kFlapSound, kPointSound, kHitSound, kFallSound, kStartSound })
            b->push_back(ui::read_wav(name, content::find(std::string(name) + ".wav"), ui::WavBytes::Outlive));
        return b;
    }();
    return bank;
}

}
