// The first episode: the emerald beetle breaks under the hero's foot, the beetles
// scatter and fall silent, a trap door opens above the snakes' nest and the
// talisman falls among them.
#include "audio/al_api.h"
#include "clip_table.h"
#include "story/episodios.h"

namespace darkwell::story {

void emerald_beetle_event() {
    if (cont_aviso_esme != 0) return;

    // The beetles flee north, beyond row 0, at half their volume.
    sourceEscarabajo_loop_vol = sourceEscarabajo_loop_vol / 2.0f;
    escarabajo_loop_posicion.move_to(6 * oyente_rapidez + 1, 1 - oyente_rapidez);
    place_named_source(sourceEscarabajo_loop, escarabajo_loop_posicion);
    cont_aviso_esme = 1;

    LocalClip esmeralda, exito, ceiling, talisman_clip, mens;
    play_row(clip::esmeralda_rota, at_hero(0.75f), esmeralda, 10);
    stop_source(sourceEscarabajo_loop);
    play_row(clip::item, at_hero(0.5f), exito, 10);
    // The trap door sounds where the talisman hangs, before it falls.
    play_row(clip::puerta_trampa, placed(talisman_position, oyente_velocidad, 1.0f, Distances{6, 1, 100}),
             ceiling, 10);

    vec3 talisman_speed;  // (0, 0, 0): the fall is one clip at a fixed place
    talisman_position.set(talisman_position[0], 0.0f, talisman_position[2]);
    play_row(clip::talisman_golpe, placed(talisman_position, talisman_speed, 1.0f, Distances{6, 1, 100}),
             talisman_clip, 10);
    play_row(clip::linea_talisman_cae, at_companion(1.0f, Distances{2, 1, 30}), mens, 10);

    cont_aviso_anto = 1;        // the torch can be made now
    cont_aviso_serpiente += 1;  // the snake warnings switch to their second cycle
}

}  // namespace darkwell::story
