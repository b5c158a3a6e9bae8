// F1's list of keys, by phase, and its state machine (see key_lines.h).
#include "menu/key_lines.h"

#include "clip_table.h"
#include "input/keys.h"

namespace darkwell::menu {

const std::vector<const char*>& key_lines(KeyPhase phase) {
    static const std::vector<const char*> menus = {
        clip::keys_f1,           clip::keys_menu_move,   clip::keys_menu_letter,
        clip::keys_menu_choose,  clip::keys_menu_change, clip::keys_menu_back,
        clip::keys_speech,
    };
    static const std::vector<const char*> play = {
        clip::keys_f1,     clip::keys_walk,    clip::keys_skip,    clip::keys_pause,
        clip::keys_quit,   clip::keys_repeat,  clip::keys_where,   clip::keys_guide,
        clip::keys_compass, clip::keys_volume, clip::keys_ambience, clip::keys_speech,
    };
    // In the chase the arrows and Space answer the caller: no walking, no skipping.
    static const std::vector<const char*> chase = {
        clip::keys_f1,     clip::keys_chase,  clip::keys_pause,    clip::keys_quit_chase,
        clip::keys_repeat, clip::keys_volume, clip::keys_ambience, clip::keys_speech,
    };
    switch (phase) {
        case KeyPhase::menu: return menus;
        case KeyPhase::chase: return chase;
        case KeyPhase::play: break;
    }
    return play;
}

KeyList::KeyList(KeyPhase phase) : lines_(key_lines(phase)) {}

Reaction KeyList::say(int index) const {
    Reaction r;
    r.cut = true;
    r.entry = lines_[static_cast<std::size_t>(index)];
    r.place = place_clip(index + 1, size());
    r.place_of = place_of_clip(size());  // "of twelve", after the number, in a longer list
    return r;
}

Reaction KeyList::announce() const { return say(current_); }

KeyListReaction KeyList::press(int scancode) {
    KeyListReaction r;
    r.said.cut = true;  // every key first cuts short what is being said
    switch (scancode) {
        case KEY_UP:
            if (current_ == 0) {
                r.said.edge = true;
                return r;
            }
            r.said = say(--current_);
            return r;
        case KEY_DOWN:
            if (current_ == size() - 1) {
                r.said.edge = true;
                return r;
            }
            r.said = say(++current_);
            return r;
        case KEY_ESC:
        case KEY_F1:
            r.closed = true;
            return r;
        default:
            r.closed = true;
            r.pass_on = scancode;
            return r;
    }
}

}  // namespace darkwell::menu
