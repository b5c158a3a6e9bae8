// Start values of the shared game state, for each of the two programs.
#include "core/state.h"

#include "core/loops.h"

namespace darkwell {

Programa programa = Programa::fullgame;

// These constants are fixed at compile time, so reset_state can use them even when it runs before
// main. The extern declarations in state.h give them external linkage; a const at namespace scope
// would otherwise be private to this file.
const float oyente_rapidez = 2.0f;
const int oyente_tiempo_paso = 1000;
const int angulo_offset = 1;
const int delay_teclado = 30;
const int delay_padre = 10;
const int num_fil_mapa = 18;
const int num_col_mapa = 13;

SceneInt angulo;
Relaxed<int> up_down;
Relaxed<float> usar_teclado;
Relaxed<bool> draw;

ScenePlace oyente_posicion, companiera_posicion, talisman_position, serpiente_loop_posicion,
    escarabajo_loop_posicion, agua_loop_posicion;
vec3 oyente_velocidad;
AtomicFloats<6> oyente_orientacion;
vec3 companiera_velocidad, companiera_posicion_inicio;
vec3 serpiente4_velocidad;
vec3 serpiente_loop_velocidad;
vec3 escarabajo_loop_velocidad;
vec3 agua_loop_velocidad;

SceneFloat sourceSerpiente_loop_vol, sourceEscarabajo_loop_vol, sourceAgua_loop_vol;

HintFlag talisman, aviso_antorcha;
Relaxed<bool> qte, activar_escena2, fuego;
SceneFlag evento_en_curso;
Relaxed<int> state_aviso_antorcha, activarCompaniera;
Relaxed<int> cont_aviso_serp, cont_aviso_escar, cont_aviso_mens, cont_aviso_esme,
    cont_aviso_anto, cont_aviso_serp2, cont_aviso_serpiente, cont_aviso_comp,
    cont_aviso_talisman, cont_recojer_talisman, cont_cierre_puerta, cont_col, flujo;

// A source added here also belongs in state_sources in state.h, or reset_state will not forget it;
// a new buffer belongs in the list inside reset_state.
NamedSource sourceStep, sourceImpacto, sourceSerpiente_loop, sourceEscarabajo_loop, sourceAgua_loop,
    sourceSer4, sourceEncender, sourceAntorcha, sourceBinaural, sourceBrillo, sourceZ2;
Relaxed<ALuint_t> bufferStep, bufferImpacto, bufferSerpiente_loop, bufferEscarabajo_loop,
    bufferAgua_loop, bufferSer4, bufferEncender, bufferAntorcha, bufferBinaural, bufferBrillo,
    bufferZ2;

Relaxed<int> hero_map_position[2];

namespace {

// Goes through ScenePlace::set, so the three coordinates count as one scene change. The vec3 form
// below stores each element and wakes nobody.
void set3(ScenePlace& v, float x, float y, float z) { v.set(x, y, z); }

void set3(vec3& v, float x, float y, float z) {
    v[0] = x;
    v[1] = y;
    v[2] = z;
}

}  // namespace

// Values are stored one by one, so a thread reading meanwhile could see old and new ones mixed.
void reset_state(Programa p) {
    programa = p;
    const float r = oyente_rapidez;

    angulo = 90;
    up_down = 1;
    usar_teclado = 1.0f;
    draw = false;

    // Start positions follow the cell size: the hero in column 6, row 13.
    set3(oyente_posicion, r * 6 + 1, 0, r * 13 + 1);
    set3(oyente_velocidad, 0, 0, 0);
    const float orientacion[6] = {0, 0, 1, 0, 1, 0};
    oyente_orientacion.set(orientacion);
    // Column 8, row 13 gives x = 2 * 8 + 1 = 17 and z = 27. The hero starts at x = 13, so she
    // stands two cells to his right.
    set3(companiera_posicion, r * 8 + 1, 2, r * 13 + 1);
    set3(companiera_velocidad, 0, 0, 0);
    set3(companiera_posicion_inicio, 0, 0, 0);
    set3(talisman_position, r + 1, -5, r * 8 + 1);
    set3(serpiente4_velocidad, 0, 0, 0);
    set3(serpiente_loop_posicion, r + 1, 0, r * 9 + 1);
    set3(serpiente_loop_velocidad, 0, 0, 0);
    set3(escarabajo_loop_posicion, r * 10 + 1, 0, r + 1);
    set3(escarabajo_loop_velocidad, 0, 0, 0);
    set3(agua_loop_posicion, r * 11 + 1, 0, r * 15 + 1);
    set3(agua_loop_velocidad, 0, 0, 0);

    // Loops with a fixed gain have no volume and are passed over. The water, for one, starts at
    // 0.45 in fullgame and 0.7 in qtechapter.
    for (const AmbienceLoop& l : ambience_loops)
        if (l.volume) *l.volume = start_gain(l.source, p);

    talisman = false;
    aviso_antorcha = false;
    state_aviso_antorcha = 0;
    qte = false;
    activar_escena2 = false;
    evento_en_curso = false;
    // The one story flag that starts true: the snakes guard their cells from the beginning.
    fuego = true;
    activarCompaniera = 0;
    // The list holds pointers because a list of values would copy the counters and zero the
    // copies.
    for (Relaxed<int>* c : {&cont_aviso_serp, &cont_aviso_escar, &cont_aviso_mens, &cont_aviso_esme,
                            &cont_aviso_anto, &cont_aviso_serp2, &cont_aviso_serpiente,
                            &cont_aviso_comp, &cont_aviso_talisman, &cont_recojer_talisman,
                            &cont_cierre_puerta, &cont_col, &flujo})
        *c = 0;

    // forget only drops the name and the clip count; it stops nothing, so clips have to be handed
    // back before a reset.
    for (NamedSource* s : state_sources) s->forget();
    for (Relaxed<ALuint_t>* b : {&bufferStep, &bufferImpacto, &bufferSerpiente_loop, &bufferEscarabajo_loop,
                                 &bufferAgua_loop, &bufferSer4, &bufferEncender, &bufferAntorcha,
                                 &bufferBinaural, &bufferBrillo, &bufferZ2})
        *b = 0;

    hero_map_position[0] = 0;
    hero_map_position[1] = 0;
}

// The state has its start values before main runs, as the game expects.
namespace {
// The comma gives the void call a value, so that initialising this constant runs it. reset_state
// calls notify_change, which therefore has to work before main too.
const bool state_ready = (reset_state(Programa::fullgame), true);
}

}  // namespace darkwell
