// The third episode: the hero swings the torch, the snakes retreat west off the
// stage and fall silent, the talisman shines, and the hero picks it up.
#include <iostream>

#include "audio/al_api.h"
#include "clip_table.h"
#include "core/clock.h"
#include "story/episodios.h"

namespace darkwell::story {
namespace {

// Moves the snakes' loop `distance` units along -x in `passes` passes of 20 ms,
// giving the loop its new place after each pass; `fade` also lowers the base
// volume by 1.0 over the passes, never below 0.
void retreat(double distance, bool fade) {
    const int j = 100;
    for (int i = 0; i < j; ++i) {
        // Its rear cue follows the new place (move_to wakes the main loop).
        serpiente_loop_posicion.move_to(static_cast<float>(serpiente_loop_posicion[0] - distance / j),
                                        serpiente_loop_posicion[2]);
        place_named_source(sourceSerpiente_loop, serpiente_loop_posicion);
        dormir((1000 / j) * 2);
        if (fade) {
            float vol = static_cast<float>(sourceSerpiente_loop_vol - 1.0 / j);
            if (vol < 0.0f) vol = 0.0f;
            sourceSerpiente_loop_vol = vol;
        }
    }
}

}  // namespace

void drive_snakes_back_event() {
    if (cont_aviso_talisman != 0) return;
    cont_aviso_talisman = 1;
    stop_source(sourceBinaural);  // the carried torch is swung, not carried

    LocalClip fuego_clip;  // sourceFuego, bufferFuego
    ClipSettings swing;
    swing.gain = 1.0f;
    startClip(clip::antorcha_movida, swing, fuego_clip);
    retreat(8.0, false);  // during the first swing
    waitWhilePlaying(fuego_clip.source, poll_every(10));
    al().play(fuego_clip.source);  // the same swing, heard a second time
    waitWhilePlaying(fuego_clip.source, poll_every(10));
    retreat(25.0, true);
    fuego = false;

    LocalClip toma;
    play_row(clip::linea_bien_hecho, at_companion(1.0f), toma, 10);
    startClip(clip::talisman_brillo_loop, placed(talisman_position, oyente_velocidad, start_gain(sourceBrillo), std::nullopt, true),
              sourceBrillo, bufferBrillo);
}

void take_talisman_event() {
    if (cont_recojer_talisman != 0) return;
    cont_recojer_talisman = 1;
    stop_source(sourceBrillo);

    LocalClip exito, dialogo;
    play_row(clip::item, at_hero(0.5f), exito, 10);
    startClip(clip::linea_trae_talisman, at_companion(1.0f, companion_distances), dialogo);
    dormir(3000);  // the line may still be playing when the hero sets off
    talisman = true;
    // The map view's line: never among the captions a screen reader speaks.
    if (draw) std::cout << "tomo talisman" << std::endl;
}

}  // namespace darkwell::story
