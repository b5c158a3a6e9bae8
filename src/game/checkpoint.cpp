#include "game/checkpoint.h"

#include <atomic>
#include <cmath>
#include <cstdio>
#include <mutex>

#include "audio/al_api.h"
#include "audio/clips.h"
#include "clip_table.h"
#include "controls/pause.h"
#include "controls/speech.h"
#include "core/clock.h"
#include "core/exit.h"
#include "core/state.h"
#include "settings/settings.h"
#include "story/episodios.h"
#include "story/eventos.h"

namespace darkwell {
namespace {

std::mutex save_mutex;          // one save written at a time (keyboard and main threads)
std::string save_file_path;     // set once at start-up
std::atomic<bool> in_event{false};
std::atomic<bool> story_over{false};  // the chase has been played to its end
std::atomic<bool> saves_at_exit{false};  // a story is under way: the exit saves it
Checkpoint last_saved;          // under save_mutex
bool saved_once = false;        // under save_mutex
bool reported = false;          // under save_mutex: a failure is said once
vec3 carried_torch_at;          // where the hero took the torch (its loop sounds there)

std::array<float, 3> copy3(const vec3& v) { return {v[0], v[1], v[2]}; }
void set3(vec3& v, const std::array<float, 3>& a) {
    v[0] = a[0];
    v[1] = a[1];
    v[2] = a[2];
}
void set3(ScenePlace& v, const std::array<float, 3>& a) { v.set(a.data()); }

// A cell's centre on one axis (centres are at 2k + 1).
float cell_centre(float c) {
    const float k = std::round((c - 1.0f) / oyente_rapidez);
    return k * oyente_rapidez + 1.0f;
}

// The loops playing, as the story's flags say: each starts and stops at one event.
std::vector<std::string> loops_playing() {
    std::vector<std::string> l;
    if (qte) return l;  // the way out stopped them all; the chase starts its own river
    l.push_back("serpientes_loop");
    if (cont_aviso_esme == 0) l.push_back("escarabajos_loop");
    l.push_back("agua_loop");
    if (activarCompaniera == 1) l.push_back("antorcha_ardiendo_loop");
    if (activarCompaniera >= 2 && cont_aviso_talisman == 0) l.push_back("antorcha_cargada_loop");
    if (cont_aviso_talisman == 1 && cont_recojer_talisman == 0) l.push_back("talisman_brillo_loop");
    return l;
}

// The state saved but the hero's place: what an event may have changed.
bool same_story(Checkpoint a, const Checkpoint& b) {
    a.hero_x = b.hero_x;
    a.hero_z = b.hero_z;
    a.angulo = b.angulo;
    return a == b;
}

void write(const Checkpoint& c) {
    if (save_file_path.empty()) return;
    std::string error;
    if (write_save_file(save_file_path, c, error) || reported) return;
    reported = true;
    std::fprintf(stderr, "darkwell: the game could not be saved: %s\n", error.c_str());
    // Said in the game's voice and captioned too, as its other problems: a player
    // started from a launcher sees no standard error. At the exit it is heard out.
    if (!route_answer({clip::save_failed}, caption_of(clip::save_failed))) return;
    if (!game_ending()) {
        play_answer(clip::save_failed);
        return;
    }
    // At the exit: heard out before the device closes, within a bound (a paused or
    // closed device never ends the clip).
    LocalClip line;
    ClipSettings at_head;
    at_head.gain = answer_gain;
    startClip(clip::save_failed, at_head, line);
    constexpr int longest_wait_ms = 3000, poll_ms = 20;
    for (int waited = 0; waited < longest_wait_ms && al().state(line.source) == alc::PLAYING; waited += poll_ms)
        game_clock().sleep_ms(poll_ms);
}

}  // namespace

void set_save_file(const std::string& path) {
    std::lock_guard<std::mutex> lock(save_mutex);
    save_file_path = path;
    reported = false;  // a failure to write this one is said once more
}
const std::string& save_file() { return save_file_path; }

Checkpoint capture_checkpoint() {
    Checkpoint c;
    c.talisman = talisman;
    c.aviso_antorcha = aviso_antorcha;
    c.qte = qte;
    c.activar_escena2 = activar_escena2;
    c.fuego = fuego;
    c.activarCompaniera = activarCompaniera;
    c.cont_aviso_serp = cont_aviso_serp;
    c.cont_aviso_escar = cont_aviso_escar;
    c.cont_aviso_mens = cont_aviso_mens;
    c.cont_aviso_esme = cont_aviso_esme;
    c.cont_aviso_anto = cont_aviso_anto;
    c.cont_aviso_serp2 = cont_aviso_serp2;
    c.cont_aviso_serpiente = cont_aviso_serpiente;
    c.cont_aviso_comp = cont_aviso_comp;
    c.cont_aviso_talisman = cont_aviso_talisman;
    c.cont_recojer_talisman = cont_recojer_talisman;
    c.cont_cierre_puerta = cont_cierre_puerta;
    c.cont_col = cont_col;
    c.angulo = angulo;
    c.hero_x = cell_centre(oyente_posicion[0]);
    c.hero_z = cell_centre(oyente_posicion[2]);
    c.serpiente_loop = copy3(serpiente_loop_posicion);
    c.escarabajo_loop = copy3(escarabajo_loop_posicion);
    c.talisman_place = copy3(talisman_position);
    c.carried_torch = copy3(carried_torch_at);
    c.serpiente_loop_vol = sourceSerpiente_loop_vol;
    c.escarabajo_loop_vol = sourceEscarabajo_loop_vol;
    c.loops = loops_playing();
    for (int r = 0; r < save_rows; ++r)
        for (int col = 0; col < save_columns; ++col) {
            const CeldaCompartida& m = mapa[r][col];
            c.cells[static_cast<std::size_t>(r * save_columns + col)] = {m.tipo, m.touch, m.radio};
        }
    return c;
}

void restore_checkpoint(const Checkpoint& c) {
    talisman = c.talisman;
    aviso_antorcha = c.aviso_antorcha;
    qte = c.qte;
    activar_escena2 = c.activar_escena2;
    fuego = c.fuego;
    activarCompaniera = c.activarCompaniera;
    cont_aviso_serp = c.cont_aviso_serp;
    cont_aviso_escar = c.cont_aviso_escar;
    cont_aviso_mens = c.cont_aviso_mens;
    cont_aviso_esme = c.cont_aviso_esme;
    cont_aviso_anto = c.cont_aviso_anto;
    cont_aviso_serp2 = c.cont_aviso_serp2;
    cont_aviso_serpiente = c.cont_aviso_serpiente;
    cont_aviso_comp = c.cont_aviso_comp;
    cont_aviso_talisman = c.cont_aviso_talisman;
    cont_recojer_talisman = c.cont_recojer_talisman;
    cont_cierre_puerta = c.cont_cierre_puerta;
    cont_col = c.cont_col;
    angulo = c.angulo;
    // The hero and the loops stand somewhere new: each move wakes the listener and the
    // main loop.
    oyente_posicion.move_to(c.hero_x, c.hero_z);
    openalToMap(c.hero_x, c.hero_z);
    set3(serpiente_loop_posicion, c.serpiente_loop);
    set3(escarabajo_loop_posicion, c.escarabajo_loop);
    set3(talisman_position, c.talisman_place);
    set3(carried_torch_at, c.carried_torch);
    sourceSerpiente_loop_vol = c.serpiente_loop_vol;
    sourceEscarabajo_loop_vol = c.escarabajo_loop_vol;
    for (int r = 0; r < save_rows; ++r)
        for (int col = 0; col < save_columns; ++col) {
            const SavedCell& s = c.cells[static_cast<std::size_t>(r * save_columns + col)];
            mapa[r][col].tipo = s.tipo;
            mapa[r][col].touch = s.touch;
            mapa[r][col].radio = s.radio;
        }
    std::lock_guard<std::mutex> lock(save_mutex);
    last_saved = c;
    saved_once = true;
}

bool checkpoint_plays(const Checkpoint& c, const char* loop_id) {
    for (const std::string& l : c.loops)
        if (l == loop_id) return true;
    return false;
}

void start_story_loops(const Checkpoint* c) {
    auto plays = [&](const char* loop) { return !c || checkpoint_plays(*c, loop); };
    if (plays("serpientes_loop"))
        startAmbientLoop(clip::serpientes_loop, serpiente_loop_posicion, serpiente_loop_velocidad,
                         sourceSerpiente_loop_vol * ambience_gain(), *start_distances(sourceSerpiente_loop),
                         sourceSerpiente_loop, bufferSerpiente_loop, /*play_before_distances=*/true);
    if (plays("escarabajos_loop"))
        startAmbientLoop(clip::escarabajos_loop, escarabajo_loop_posicion, escarabajo_loop_velocidad,
                         sourceEscarabajo_loop_vol * ambience_gain(), *start_distances(sourceEscarabajo_loop),
                         sourceEscarabajo_loop, bufferEscarabajo_loop);
    if (plays("agua_loop"))
        startAmbientLoop(clip::agua_loop, agua_loop_posicion, agua_loop_velocidad,
                         sourceAgua_loop_vol * ambience_gain(), story::agua_distances(), sourceAgua_loop,
                         bufferAgua_loop);
    if (!c) return;
    static const vec3 still;  // the saved loops do not move
    if (checkpoint_plays(*c, "antorcha_ardiendo_loop"))
        startClip(clip::antorcha_ardiendo_loop, story::at_companion(start_gain(sourceAntorcha), start_distances(sourceAntorcha), true),
                  sourceAntorcha, bufferAntorcha);
    if (checkpoint_plays(*c, "antorcha_cargada_loop"))
        startClip(clip::antorcha_cargada_loop, placed(carried_torch_at, still, start_gain(sourceBinaural), std::nullopt, true),
                  sourceBinaural, bufferBinaural);
    if (checkpoint_plays(*c, "talisman_brillo_loop"))
        startClip(clip::talisman_brillo_loop,
                  placed(talisman_position, oyente_velocidad, start_gain(sourceBrillo), std::nullopt, true), sourceBrillo,
                  bufferBrillo);
}

int event_then_save(celda casilla) {
    const int handed_before = activarCompaniera;
    in_event = true;
    accion_casilla(casilla);
    in_event = false;
    if (handed_before < 2 && activarCompaniera >= 2) {
        for (int i = 0; i < 3; ++i) carried_torch_at[i] = oyente_posicion[i];
    }
    if (qte) return 0;
    const Checkpoint now = capture_checkpoint();
    std::lock_guard<std::mutex> lock(save_mutex);
    if (saved_once && same_story(now, last_saved)) return 0;
    last_saved = now;
    saved_once = true;
    write(now);
    return 0;
}

void save_on_quit() {
    if (story_over || (in_event && !qte)) return;
    const Checkpoint now = capture_checkpoint();
    std::lock_guard<std::mutex> lock(save_mutex);
    last_saved = now;
    saved_once = true;
    write(now);
}

void save_story_on_quit() {
    static const bool registered = (on_exit_cleanup(ExitPhase::save_story, [] {
                                         if (saves_at_exit) save_on_quit();
                                     }),
                                     true);
    (void)registered;
    saves_at_exit = true;
}

void forget_the_story() {
    saves_at_exit = false;
    in_event = false;  // an event the way back unwound is over
    story_over = false;
    std::lock_guard<std::mutex> lock(save_mutex);
    saved_once = false;
    last_saved = Checkpoint{};
}

void remove_save_at_the_end() {
    story_over = true;
    remove_save_file(save_file_path);
}

}  // namespace darkwell
