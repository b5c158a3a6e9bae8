// The companion has one voice: her torch hint (the hint thread) and her snake
// warning (the keyboard thread) never sound together, even when the warning cell is
// bumped at the very moment a hint starts.
#include <string>
#include <utility>
#include <vector>

#include "audio/speaker.h"
#include "clip_table.h"
#include "game_fixture.h"
#include "threads/avisos.h"

namespace darkwell::test {
namespace {

class SpeakerTest : public GameTest {
protected:
    void SetUp() override {
        GameTest::SetUp();
        setExplorationStage();
        fake_al.default_length_ms = 500;
    }
};

TEST_F(SpeakerTest, AWarningBumpedJustAsATorchHintStartsIsPreparedButNotHeard) {
    cont_aviso_serpiente = 1;  // the second cycle: the warning defers to a torch hint
    aviso_antorcha = true;
    // The hint has started and has not yet polled once (its flag still reads 0).
    bool bumped = false;
    const ClipObserverId bump = add_clip_observer([&](const std::string& file, const ClipSettings&, ALuint_t) {
        if (file != clip::aviso_antorcha_1 || std::exchange(bumped, true)) return;
        accion_casilla(mapa[8][3].copia());
    });
    clock.stop_at(6000);
    EXPECT_THROW(thread_AVISOS(), ClockStopped);
    remove_clip_observer(bump);

    ASSERT_TRUE(bumped);
    EXPECT_EQ(fake_al.played_paths(),
              (std::vector<std::string>{clip::aviso_antorcha_1, clip::serpientes_alerta}));
    EXPECT_EQ(cont_aviso_serp2, 2) << "the warning was prepared all the same";
    EXPECT_TRUE(aviso_antorcha);
    EXPECT_FALSE(companion_voice().speaking());
}

}  // namespace
}  // namespace darkwell::test
