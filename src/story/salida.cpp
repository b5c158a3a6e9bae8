// The last episode of the exploration: the lever, the door that shuts behind the
// hero, the companion's protest at the wrong way, and the way out by the water,
// which ends the exploration and starts the chase.
#include "audio/al_api.h"
#include "chase/qte.h"
#include "clip_table.h"
#include "map/mapa.h"
#include "settings/settings.h"
#include "story/episodios.h"

namespace darkwell::story {

void lever_and_door_event() {
    if (!talisman) return;
    talisman = false;  // the talisman hints stop
    if (cont_cierre_puerta != 0) return;
    cont_cierre_puerta = 1;
    for (int j = 0; j < num_col_mapa; ++j) {
        mapa[12][j].touch = true;
        mapa[12][j].tipo = PARED;
    }

    LocalClip palanca, puerta, dialogo;
    play_row(clip::palanca, at_hero(0.5f), palanca, 10);
    play_row(clip::puerta_cierra, at_hero(0.5f), puerta, 10);
    // The way out from here on: the water again, falling off gently (agua_distances).
    stop_source(sourceAgua_loop);
    startAmbientLoop(clip::agua_loop, agua_loop_posicion, agua_loop_velocidad,
                     sourceAgua_loop_vol * ambience_gain(), agua_distances(), sourceAgua_loop, bufferAgua_loop);
    play_row(clip::linea_no_volver, at_companion(1.0f), dialogo, 10);
    play_row(clip::linea_pozo, at_companion(1.0f, companion_distances), dialogo, 10);
    activar_escena2 = true;
}

void wrong_way_event() {
    if (cont_cierre_puerta != 1) return;
    LocalClip puerta;
    play_row(clip::linea_camino_errado, at_companion(1.0f, companion_distances), puerta, 10);
}

void way_out_event() {
    if (!activar_escena2) return;
    {
        LocalClip puerta, puerta2, z5;
        play_row(clip::item, at_hero(0.5f), puerta, 10);
        stop_source(sourceAgua_loop);
        stop_source(sourceEscarabajo_loop);
        stop_source(sourceImpacto);
        stop_source(sourceSerpiente_loop);
        stop_source(sourceStep);
        play_row(clip::item, at_hero(0.5f), puerta2, 10);
        playAndWait(clip::escena_2, z5);  // the second scene: Enter held cuts it short
    }
    qte = true;  // from now on steps and cell events do nothing
    QTE();
}

}  // namespace darkwell::story
