// The settings menu's changes: in force at once, and the changed one written to the
// settings file as the keys' changes are. Main thread (the menu runs there).
#include "game/menu_settings.h"

#include "audio/device.h"
#include "controls/speech.h"
#include "controls/volume.h"
#include "game/game_start.h"
#include "speech/router.h"

namespace darkwell {

using menu::Setting;

PlayerSettings settings_after_menu_change(PlayerSettings in_file, const menu::SettingValues& shown, Setting what) {
    const bool all = what == Setting::reset;
    if (all || what == Setting::volume) in_file.master_db = shown.master_db;
    if (all || what == Setting::ambience) in_file.ambience_db = shown.ambience_db;
    if (all || what == Setting::compass) in_file.compass_clicks = shown.compass;
    if (all || what == Setting::captions) in_file.captions = shown.captions;
    if (all || what == Setting::hrtf) in_file.hrtf = shown.hrtf;
    if (all || what == Setting::beacon) in_file.beacon = shown.beacon;
    if (all || what == Setting::speech) in_file.speech = shown.speech;
    if (all || what == Setting::voice_speed) in_file.voice_speed = shown.voice_speed;
    if (all || what == Setting::places) in_file.menu_places = shown.places;
    return in_file;
}

menu::SettingsPort settings_port(GameStart& start) {
    const Options& o = start.options;
    menu::SettingValues in_force{master_volume_db, ambience_balance_db, compass_clicks_on, o.captions,
                                 o.hrtf, beacon_on, static_cast<int>(speech_mode())};
    in_force.voice_speed = voice_speed_setting;
    in_force.places = menu_places_on;
    return {in_force, [&start](const menu::SettingValues& v, Setting what) {
                Options& o = start.options;
                // What V or a settled speech choice wrote since: the file holds it now.
                start.in_file.speech = speech_setting;
                start.in_file.captions = captions_setting;
                const bool all = what == Setting::reset;
                if (what == Setting::speech) {
                    // Written once in force: system speech only once it took its name.
                    choose_speech(static_cast<SpeechMode>(v.speech), save_player_settings);
                    return true;
                }
                master_volume_db = v.master_db;
                apply_master_volume();
                ambience_balance_db = v.ambience_db;
                compass_clicks_on = v.compass;
                beacon_on = v.beacon;
                voice_speed_setting = v.voice_speed;
                menu_places_on = v.places;
                if (all || what == Setting::captions) captions_setting = v.captions;
                // --captions keeps them printed for its run, whatever the file says (a reset too).
                o.captions = v.captions || start.captions_on_command_line;
                set_caption_printing(o.captions);
                bool at_once = true;
                if (v.hrtf != o.hrtf) {
                    at_once = request_audio_hrtf(v.hrtf);
                    o.hrtf = v.hrtf;
                }
                if (all) set_speech_mode(static_cast<SpeechMode>(v.speech));
                // Only what the player changed here: a setting the command line gave
                // for this run (--captions, --no-hrtf) keeps the file's value.
                start.in_file = settings_after_menu_change(start.in_file, v, what);
                save_chosen_settings(start.in_file);
                // Captions off under captions only would leave nothing: the game's voice speaks.
                if (what == Setting::captions && !o.captions && speech_mode() == SpeechMode::none)
                    choose_speech(SpeechMode::game, save_player_settings);
                return what != Setting::hrtf || at_once;
            }};
}

}  // namespace darkwell
