// The second episode: the companion makes and lights a torch, and hands it over to
// the hero, which opens the snakes' nest.
#include "audio/al_api.h"
#include "clip_table.h"
#include "story/companiera.h"
#include "map/mapa.h"
#include "story/episodios.h"

namespace darkwell::story {

void torch_making_event(const EventDistances& d) {
    LocalClip mens;  // sourceMens, bufferMens
    if (cont_aviso_anto == 1) {
        cont_aviso_anto = 2;
        startClip(clip::linea_antorcha, at_companion(1.0f, d.whole()), mens);
        activarCompaniera = 1;
        waitWhilePlaying(mens.source, poll_every(1));

        LocalClip vestido;
        play_row(clip::rasgar_vestido, at_companion(1.0f, d.whole()), vestido, 1);
        play_row(clip::enciende_antorcha, at_companion(1.0f, d.whole()), sourceEncender,
                 bufferEncender, 10);
        // The torch burns beside her until the hero takes it.
        startClip(clip::antorcha_ardiendo_loop, at_companion(start_gain(sourceAntorcha), start_distances(sourceAntorcha), true),
                  sourceAntorcha, bufferAntorcha);
        aviso_antorcha = true;
    }
    if (cont_aviso_mens == 0) {
        cont_aviso_mens += 1;
        startClip(clip::linea_escarabajos, at_companion(1.0f, companion_distances), mens);
    }
}

void torch_handover_event() {
    activarCompaniera += 1;
    cont_aviso_comp += 1;
    aviso_antorcha = false;
    // She no longer calls him to her: her cell shrinks back, so that steps further
    // south-east reach their own cells (the water among them).
    narrow_companion_cell_after_handover();

    LocalClip exito;
    play_row(clip::item, at_companion(1.0f), exito, 10);
    stop_source(sourceAntorcha);
    // The carried torch is placed once, where the hero took it.
    startClip(clip::antorcha_cargada_loop, at_hero(start_gain(sourceBinaural), std::nullopt, true), sourceBinaural,
              bufferBinaural);

    for (int i = 0; i < num_fil_mapa; ++i)
        for (int j = 0; j < num_col_mapa; ++j)
            if (mapa[i][j].tipo == SERPIENTE) mapa[i][j].touch = false;
    for (int i = 0; i < num_fil_mapa; ++i) {
        for (int j = 0; j < num_col_mapa; ++j) {
            if (es_aviso_serpiente(i, j)) {
                mapa[i][j].tipo = AVISO_SERPIENTE;
                mapa[i][j].touch = false;
            }
        }
    }
}

}  // namespace darkwell::story
