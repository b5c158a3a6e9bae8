// Routing of the interface's lines by the speech setting (see router.h); any thread.
#include "speech/router.h"

#include <cstring>

#include "settings/settings.h"
#include "speech/system_speech.h"

namespace darkwell {

const char* speech_mode_name(SpeechMode m) {
    switch (m) {
        case SpeechMode::system: return "system";
        case SpeechMode::none: return "none";
        default: return "game";
    }
}

SpeechMode speech_mode() {
    const int m = speech_setting;
    return m >= 0 && m < speech_mode_count ? static_cast<SpeechMode>(m) : SpeechMode::game;
}

void set_speech_mode(SpeechMode m) {
    const SpeechMode was = speech_mode();
    speech_setting = static_cast<int>(m);
    // Every settings change comes here: only a switch tries (and tells) again.
    if (m == was) return;
    if (m == SpeechMode::system) {
        restart_system_speech(/*player_switched=*/true);
    } else {
        leave_system_speech();
    }
}

void set_speech_rate(int rate) {
    speech_rate_setting = rate;
    restart_system_speech(/*player_switched=*/false);
}

std::string spoken_text(const std::string& caption) {
    std::string out;
    std::size_t pos = 0;
    while (pos <= caption.size()) {
        const auto newline = caption.find('\n', pos);
        const std::size_t end = newline == std::string::npos ? caption.size() : newline;
        std::string turn = caption.substr(pos, end - pos);
        // "Speaker: words": a speaker's name is one word.
        const auto colon = turn.find(": ");
        if (colon != std::string::npos && turn.find(' ') > colon) turn = turn.substr(colon + 2);
        if (turn.size() >= 2 && turn.front() == '[' && turn.back() == ']') turn = turn.substr(1, turn.size() - 2);
        if (!turn.empty()) {
            // A menu's words ("New game", "1 of 6") get the stop a voice pauses at.
            if (!out.empty() && !std::strchr(".!?,;:", out.back())) out += '.';
            if (!out.empty()) out += ' ';
            out += turn;
        }
        if (newline == std::string::npos) break;
        pos = newline + 1;
    }
    return out;
}

Routing route_interface_line(const std::string& caption, const std::vector<std::string>& clips, float gain) {
    Routing routing;
    // The newest words are the ones to hear: a line the worker still says in the
    // game's voice gives way (what the player's speech says is cancelled by the next send).
    cut_speech_fallback();
    const SpeechMode mode = speech_mode();
    if (mode == SpeechMode::game) {
        routing.play_clips = true;
        return routing;
    }
    if (mode == SpeechMode::system) {
        // The caption first: the worker may find the speech unreachable at once, and
        // its notice comes after the line the player has read.
        const SystemSpeechAnswer sent =
            send_to_system_speech(SpeechLine{spoken_text(caption), clips, gain}, [&] { show_caption(caption); });
        routing.play_clips = !sent.sent;
        routing.tell_unavailable = sent.tell_unavailable;
        return routing;
    }
    show_caption(caption);
    return routing;
}

void reset_speech_router() {
    speech_setting = static_cast<int>(SpeechMode::game);
    stop_system_speech();
    clear_history();
    set_caption_printing(false);
}

}  // namespace darkwell
