// The listener thread, the rear attenuation and bringing the companion closer.
#include <cmath>
#include <numbers>
#include <string>
#include <tuple>
#include <vector>

#include "stage_fixture.h"

namespace darkwell::test {
namespace {

using Listener = StageTest;

TEST_F(Listener, ForwardVectorFromTheHeading) {
    struct Case {
        int heading;
        float x, z;
        float tolerance;
    };
    const Case cases[] = {
        {0, 1.0f, -0.0f, 0.0f},
        {90, -4.3711388e-08f, -1.0f, 1e-13f},
        {180, -1.0f, 8.742278e-08f, 1e-13f},
        {270, 1.1924881e-08f, 1.0f, 1e-13f},
    };
    for (const Case& k : cases) {
        angulo = k.heading;
        fake_al.clear_record();
        listener_pass();
        std::vector<float> o = fake_al.listener(alc::ORIENTATION);
        ASSERT_EQ(o.size(), 6u);
        EXPECT_NEAR(o[0], k.x, k.tolerance) << k.heading;
        EXPECT_NEAR(o[2], k.z, k.tolerance) << k.heading;
        // The up vector and the at vector's y keep their start values.
        EXPECT_EQ(o[1], 0.0f);
        EXPECT_EQ(o[3], 0.0f);
        EXPECT_EQ(o[4], 1.0f);
        EXPECT_EQ(o[5], 0.0f);
        EXPECT_EQ(oyente_orientacion[0], o[0]);
        EXPECT_EQ(oyente_orientacion[2], o[2]);
    }
    angulo = 0;
    update_orientation();
    EXPECT_TRUE(std::signbit(oyente_orientacion[2].load()));  // -sin(0) is -0
}

TEST_F(Listener, ThreadHandsOrientationThenPositionWhenTheHeroMoves) {
    clock.at(15, [] {
        oyente_posicion.move_to(oyente_posicion[0], 25.0f);  // as a step's glide does
    });
    clock.stop_at(30);
    EXPECT_THROW(thread_AUDIO(), ClockStopped);
    // A pass, one more a period later that finds nothing new, asleep until the move at
    // 15 ms, the pass that hands it, one more, and asleep again.
    EXPECT_EQ(clock.sleeps, (std::vector<int>{10, still_wait_ms, 10, still_wait_ms}));
    std::vector<std::tuple<int, float, std::int64_t>> seen;  // param, z of the position, when
    for (const AlCall& c : fake_al.calls()) {
        ASSERT_EQ(c.op, "listener");
        seen.emplace_back(c.param, c.param == alc::POSITION ? c.values[2] : 0.0f, c.t);
    }
    const std::vector<std::tuple<int, float, std::int64_t>> expected = {
        {alc::ORIENTATION, 0.0f, 0}, {alc::POSITION, 27.0f, 0}, {alc::ORIENTATION, 0.0f, 15}, {alc::POSITION, 25.0f, 15}};
    EXPECT_EQ(seen, expected);
}

// ---- Rear attenuation -----------------------------------------------------------

class RearAttenuation : public StageTest {
protected:
    void SetUp() override {
        StageTest::SetUp();
        ClipSettings loop;
        loop.gain = kUntouched;
        loop.looping = true;
        startClip("water", loop, sourceAgua_loop, bufferAgua_loop);
        startClip("snakes", loop, sourceSerpiente_loop, bufferSerpiente_loop);
        startClip("beetles", loop, sourceEscarabajo_loop, bufferEscarabajo_loop);
        place_hero(13, 6, 90);  // facing -z from (13, 27)
        fake_al.clear_record();
    }

    // Puts `loop` at a true angle of `degrees` from the hero's facing, 10 units away.
    static void place_at(ScenePlace& loop, double degrees) {
        const double r = degrees * std::numbers::pi / 180.0;
        loop.move_to(static_cast<float>(13.0 + 10.0 * std::sin(r)), static_cast<float>(27.0 - 10.0 * std::cos(r)));
    }

    static constexpr float kUntouched = 0.123f;
};

TEST_F(RearAttenuation, ThresholdsReadWithThe314Divisor) {
    struct Case {
        const char* what;
        double degrees;  // true angle from the facing
        float factor;    // of the base volume; 0: gain left alone
    };
    const Case cases[] = {
        {"straight ahead", 0.0, 0},
        {"slightly off ahead", 10.0, 1.0f},
        {"true 89.9", 89.9, 1.0f},
        {"true 89.93 reads 89.976", 89.93, 1.0f},
        {"true 89.97 reads 90.016", 89.97, rear_cue_gain},
        {"true 90 reads 90.046", 90.0, rear_cue_gain},
        {"behind, to the side", 135.0, rear_cue_gain},
        {"true 179.8 reads 179.89", 179.8, rear_cue_gain},
        {"true 179.95 reads 180.04: still behind", 179.95, rear_cue_gain},
        {"straight behind", 180.0, rear_cue_gain},
    };
    for (const Case& k : cases) {
        for (ALuint_t s : {named(sourceAgua_loop), named(sourceSerpiente_loop), named(sourceEscarabajo_loop)})
            al().source_f(s, alc::GAIN, kUntouched);
        place_at(agua_loop_posicion, k.degrees);
        place_at(serpiente_loop_posicion, k.degrees);
        place_at(escarabajo_loop_posicion, -k.degrees);  // the other side
        atenuar_atras();
        const float expect_water = k.factor == 0 ? kUntouched : 0.45f * k.factor;
        const float expect_snakes = k.factor == 0 ? kUntouched : 0.8f * k.factor;
        const float expect_beetles = k.factor == 0 ? kUntouched : 1.0f * k.factor;
        EXPECT_FLOAT_EQ(fake_al.gain_of(named(sourceAgua_loop)), expect_water) << k.what;
        EXPECT_FLOAT_EQ(fake_al.gain_of(named(sourceSerpiente_loop)), expect_snakes) << k.what;
        EXPECT_FLOAT_EQ(fake_al.gain_of(named(sourceEscarabajo_loop)), expect_beetles) << k.what;
    }
}

TEST_F(RearAttenuation, EveryPassSetsWaterThenSnakesThenBeetlesFromFreshVolumes) {
    place_at(agua_loop_posicion, 30);
    place_at(serpiente_loop_posicion, 150);
    place_at(escarabajo_loop_posicion, 60);
    atenuar_atras();
    sourceSerpiente_loop_vol = 0.0f;  // the snakes faded out
    sourceEscarabajo_loop_vol = 0.5f; // the beetles halved
    atenuar_atras();
    std::vector<std::pair<ALuint_t, float>> gains;
    for (const AlCall& c : fake_al.calls()) {
        ASSERT_EQ(c.op, "f");
        ASSERT_EQ(c.param, alc::GAIN);
        gains.push_back({c.source, c.values[0]});
    }
    const std::vector<std::pair<ALuint_t, float>> expected = {
        {named(sourceAgua_loop), 0.45f}, {named(sourceSerpiente_loop), 0.8f * rear_cue_gain}, {named(sourceEscarabajo_loop), 1.0f},
        {named(sourceAgua_loop), 0.45f}, {named(sourceSerpiente_loop), 0.0f}, {named(sourceEscarabajo_loop), 0.5f},
    };
    EXPECT_EQ(gains, expected);
}

// The fire beside her takes the rear cue in the listener's pass, the water in the
// main loop's: at every angle, and exactly beside him, the two cue alike.
TEST_F(RearAttenuation, TheListenerAndTheMainLoopCueBehindAlike) {
    ClipSettings loop;
    loop.looping = true;
    startClip("fire", loop, sourceAntorcha, bufferAntorcha);
    struct Case {
        const char* what;
        int heading;
        double degrees;  // true angle from the facing (heading 90)
        float factor;
    };
    const Case cases[] = {
        {"ahead, to the side", 90, 10.0, 1.0f},
        {"true 89.93 reads 89.976", 90, 89.93, 1.0f},
        {"true 89.97 reads 90.016", 90, 89.97, rear_cue_gain},
        {"true 90: a hair behind", 90, 90.0, rear_cue_gain},
        {"behind, to the side", 90, 135.0, rear_cue_gain},
        {"straight behind", 90, 180.0, rear_cue_gain},
        {"exactly beside, facing east", 0, 0.0, 1.0f},
    };
    for (const Case& k : cases) {
        if (k.heading == 0) {
            place_hero(13, 6, 0);  // facing +x from (13, 27): north of him is beside him
            agua_loop_posicion.move_to(13.0f, 17.0f);
            companiera_posicion.move_to(13.0f, 17.0f);
        } else {
            place_hero(13, 6, 90);
            place_at(agua_loop_posicion, k.degrees);
            place_at(companiera_posicion, k.degrees);
        }
        listener_pass();
        atenuar_atras();
        EXPECT_FLOAT_EQ(fake_al.gain_of(named(sourceAntorcha)), start_gain(sourceAntorcha) * k.factor) << k.what;
        EXPECT_FLOAT_EQ(fake_al.gain_of(named(sourceAgua_loop)), 0.45f * k.factor) << k.what;
    }
}

TEST_F(RearAttenuation, HeroOnTheLoopsSpotLeavesItsGain) {
    agua_loop_posicion.set(13.0f, 5.0f, 27.0f);  // heights do not count
    atenuar_atras();
    EXPECT_EQ(fake_al.gain_of(named(sourceAgua_loop)), kUntouched);
    for (const AlCall& c : fake_al.calls()) EXPECT_NE(c.source, named(sourceAgua_loop));
}

// ---- The companion ------------------------------------------------------------

TEST_F(Listener, CompanionComesThreeQuartersOfTheWay) {
    companiera_posicion_inicio[0] = 17.0f;
    companiera_posicion_inicio[2] = 27.0f;
    place_hero(1, 1, 90);  // (3, 3)
    acercar_companiera();
    EXPECT_EQ(companiera_posicion[0], 6.5f);   // 3/4 of the way from 17 to 3
    EXPECT_EQ(companiera_posicion[2], 9.0f);   // from 27 to 3
    EXPECT_EQ(companiera_posicion[1], 2.0f);   // her height stays
    acercar_companiera();  // again: no closer
    EXPECT_EQ(companiera_posicion[0], 6.5f);
    EXPECT_EQ(companiera_posicion[2], 9.0f);
}

}  // namespace
}  // namespace darkwell::test
