// Dispatch of the cell events, and the two events that belong to no episode: the
// snake warnings at the nest's edge and the crunch of beetle floor.
#include "story/eventos.h"

#include "audio/al_api.h"
#include "audio/speaker.h"
#include "clip_table.h"
#include "story/episodios.h"

namespace darkwell {

int accion_casilla(celda casilla) {
    if (qte) return 0;  // the chase has begun: the exploration is over
    // While the event runs the hero stands still: the beacon holds its peace and a
    // turn pressed meanwhile answers "not now". Cleared however the event ends.
    struct Holding {
        Holding() { evento_en_curso = true; }
        ~Holding() { evento_en_curso = false; }
    } holding;
    const story::EventDistances distances;
    switch (casilla.tipo) {
        case AVISO_SERPIENTE: story::snake_warning_event(); break;
        case TALISMAN: story::take_talisman_event(); break;
        case SERPIENTE: story::drive_snakes_back_event(); break;
        case HACER_ANTORCHA: story::torch_making_event(distances); break;
        case ESCARABAJOS: story::beetle_floor_event(); break;
        case ESMERALDA: story::emerald_beetle_event(); break;
        case CAMINO_ERRADO: story::wrong_way_event(); break;
        case ENTREGA_ANTORCHA:
            if (activarCompaniera == 1) story::torch_handover_event();
            break;
        case AGUA: story::way_out_event(); break;
        case PALANCA: story::lever_and_door_event(); break;
        default: break;
    }
    return 0;
}

namespace story {

void stop_source(const NamedSource& global) { stop_named_source(global); }

namespace {

// The companion's three warnings, said in turn: B, C, D.
const char* warning_line(int k) {
    static const char* const lines[] = {clip::linea_serpientes_b, clip::linea_serpientes_c,
                                        clip::linea_serpientes_d};
    return lines[k >= 0 && k < 3 ? k : 0];
}

// The companion's warning once the talisman lies among the snakes. Her line must not
// talk over a torch hint: while one plays it is prepared and never heard, and the
// hints are held off while her line plays, then switched on for good. Her voice's
// token makes the choice: a hint that starts at the same moment cannot join in.
void second_cycle_warning() {
    cont_aviso_serp2 += 1;
    if (cont_aviso_serp2 == 1) cont_aviso_serp2 += 1;  // 2, 3 or 4: lines B, C, D

    LocalClip companiera2;  // sourceCompaniera2, bufferCompaniera2
    ClipSettings c = at_companion(1.0f, companion_distances);
    c.play = false;
    startClip(warning_line(cont_aviso_serp2 - 2), c, companiera2);
    SpeakerTurn turn;
    if (state_aviso_antorcha == 0) turn = SpeakerTurn::try_take(companion_voice());
    if (turn) al().play(companiera2.source);

    WaitSettings w = poll_every(1);
    w.action_at = ActionAt::before_query;
    w.per_poll = [] { aviso_antorcha = false; };
    waitWhilePlaying(companiera2.source, w);

    aviso_antorcha = true;
    if (cont_aviso_serp2 == 4) cont_aviso_serp2 = 0;
}

void first_cycle_warning() {
    if (cont_aviso_comp == 0) {
        cont_aviso_serp += 1;  // 1, 2 or 3: lines B, C, D
        // Nothing holds this warning back: if a hint is being spoken, she says it after.
        const SpeakerTurn turn = SpeakerTurn::wait_for(companion_voice());
        LocalClip companiera;  // sourceCompaniera, bufferCompaniera
        play_row(warning_line(cont_aviso_serp - 1), at_companion(1.0f, companion_distances), companiera, 10);
    }
    if (cont_aviso_serp == 3) cont_aviso_serp = 0;
}

}  // namespace

void snake_warning_event() {
    const bool second_cycle = cont_aviso_serpiente == 1 && cont_aviso_comp == 0;
    if (fuego) {
        ClipSettings alert = placed(oyente_posicion, serpiente4_velocidad, 1.0f);
        startClip(clip::serpientes_alerta, alert, sourceSer4, bufferSer4);
        // The alert is heard out before the companion speaks (at the hero's head it
        // would bury her warning from across the cave), and over a torch hint. With
        // nothing for her to say (the torch handed over) the hero walks on at once.
        if (state_aviso_antorcha != 0 || cont_aviso_comp == 0) {
            WaitSettings w = poll_every(1);
            if (second_cycle) {  // her torch hints held off from now on, as while she speaks
                w.action_at = ActionAt::before_query;
                w.per_poll = [] { aviso_antorcha = false; };
            }
            waitWhilePlaying(sourceSer4, w);
        }
    }
    if (second_cycle)
        second_cycle_warning();
    else
        first_cycle_warning();
}

void beetle_floor_event() {
    cont_aviso_escar += 1;
    const int n = cont_aviso_escar;
    const char* crunch = n == 1 ? clip::escarabajos_pisados_1
                       : n == 2 ? clip::escarabajos_pisados_2
                                : clip::escarabajos_pisados_3;
    LocalClip escarabajos;  // sourceEscarabajos, bufferEscarabajos: plays on after the event
    startClip(crunch, at_hero(0.2f), escarabajos);
    if (cont_aviso_escar == 3) cont_aviso_escar = 0;
}

}  // namespace story
}  // namespace darkwell
