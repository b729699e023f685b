/*
 * Tests the siren panel's four sound slots directly against a SirenPanelRig's engine, mix and
 * panel, with no editor around them. initDefaultSlots fills the slots from four factory programs
 * plus shared siren settings. assignSlot copies the heard sound, together with the panel's hidden
 * holder knobs, into a slot, and recallSlot writes a slot back to the engine, the engine-one panel
 * and the holders. The helpers flatten that whole sound into numbers, so two rigs can be compared
 * field by field, and render the engine offline, so a release can be measured. Recall is checked
 * for semitone snapping, range limits, NaN and infinite fields, bad indices, and the timed badge
 * an assignment shows.
 */
#include "dsp/SirenRig.h"
#include "panels/siren/SirenPanelRig.h"
#include "processor/FactorySirenProgram.h"
#include "support/ImageProbe.h"
#include "support/SignalMeasure.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace
{
    // Serves both as a slot field value and as a snapToSemitone input.
    constexpr float notANumber = std::numeric_limits<float>::quiet_NaN();

    const FactorySirenProgram& programNamed (const char* name)
    {
        for (const auto& program : FactorySirenProgram::table())
            if (std::strcmp (program.name, name) == 0)
                return program;

        // On an unknown name the test fails but carries on with program 0, so callers always get a
        // reference.
        ADD_FAILURE() << "no program " << name;
        return FactorySirenProgram::table()[0];
    }

    // Everything a recall may write, as numbers: the engine's settings, the voice, the sends and the
    // panel's holders and send knobs.
    std::vector<double> soundOf (const SirenPanelRig& rig)
    {
        const auto& e = rig.engine;
        const auto& v = e.voice;
        const auto& p = *rig.panel;
        // The order of this list is the index printed as "value i" by expectSameSound, so a
        // failure message counts into it.
        return { e.pitch.load(), e.modRate.load(), e.modDepth.load(), e.tone.load(), e.porta.load(), e.decay.load(),
                 (double) e.modDestFlags.load(), (double) e.waveform.load(), (double) e.lfoWave.load(),
                 (double) e.mode.load(), (double) e.subOn.load(), e.volume.load(), e.tremRate.load(), e.tremDepth.load(),
                 (double) e.lfo2On.load(), e.lfo2Rate.load(), e.lfo2Depth.load(), (double) e.lfoRetrig.load(),
                 e.lfoStartPh.load(), (double) e.engine.load(), (double) e.gate.load(),
                 v.pitch.load(), v.depth.load(), v.rate.load(), v.charge.load(), v.fall.load(), v.pulseWidth.load(),
                 v.tone.load(), v.drive.load(), (double) v.route.load(),
                 rig.mix.delaySend.load(), rig.mix.reverbSend.load(),
                 p.pitchKnob->slider.getValue(), p.modRateKnob->slider.getValue(), p.modDepthKnob->slider.getValue(),
                 p.toneKnob->slider.getValue(), p.glideKnob->slider.getValue(), p.decayKnob->slider.getValue(),
                 p.outputKnob->slider.getValue(), p.delaySendKnob->slider.getValue(), p.reverbSendKnob->slider.getValue() };
    }

    void expectSameSound (const std::vector<double>& actual, const std::vector<double>& expected, double tolerance = 0.0)
    {
        ASSERT_EQ (actual.size(), expected.size());

        for (size_t i = 0; i < actual.size(); ++i)
            EXPECT_NEAR (actual[i], expected[i], tolerance + std::abs (expected[i]) * 1.0e-6) << "value " << i;
    }

    // A sound unlike the defaults and the programs in every field a slot keeps.
    void setUnusualSound (SirenPanelRig& rig)
    {
        auto& e = rig.engine;
        auto& v = e.voice;
        e.pitch = 196.0f;      // steps of the two tables, so the holders show them exactly
        e.modRate = 3.0f;
        e.modDepth = 12.0f;
        e.tone = 0.6f;
        e.porta = 0.2f;
        e.decay = 1.5f;
        e.modDestFlags = 5;
        e.waveform = 2;
        e.lfoWave = 3;
        e.mode = 6;
        e.subOn = true;
        e.volume = 0.5f;
        e.tremRate = 4.0f;
        e.tremDepth = 0.3f;
        e.lfo2On = false;
        e.lfo2Rate = 7.0f;
        e.lfo2Depth = 2.0f;
        e.lfoRetrig = false;
        e.lfoStartPh = 1.5f;
        v.pitch = 612.0f;
        v.depth = 9.0f;
        v.rate = 2.5f;
        v.charge = 250.0f;
        v.fall = 900.0f;
        v.pulseWidth = 0.3f;
        v.tone = 2500.0f;
        v.drive = 6.0f;
        v.route = 3;
        rig.mix.delaySend = 0.4f;
        rig.mix.reverbSend = 0.2f;
        // Makes the holders and send knobs show the engine's values, which assignSlot reads for
        // some fields.
        rig.panel->refreshFromEngine();
    }

    // The panel's own siren rendered offline: `seconds` with the gate open, then `releaseSeconds`
    // after closing it.
    struct Played
    {
        std::vector<float> held, released;
    };

    Played play (SirenEngine& engine, double seconds, double releaseSeconds)
    {
        // Blocks of 512 samples; the last block takes only the `n - done` samples that remain.
        constexpr int block = 512;
        const auto renderFor = [&engine] (double s)
        {
            const int n = SirenRig::samplesFor (s);
            juce::AudioBuffer<float> buffer (1, n);
            // Cleared so each render starts from silence.
            buffer.clear();
            juce::dsp::AudioBlock<float> audio (buffer);

            for (int done = 0; done < n; done += block)
                engine.process (audio.getSubBlock ((size_t) done, (size_t) juce::jmin (block, n - done)));

            return std::vector<float> (buffer.getReadPointer (0), buffer.getReadPointer (0) + n);
        };

        // Prepared before the gate opens so the held part starts at the engine's sample rate.
        engine.prepare (SirenRig::sampleRate);
        engine.setGate (true);
        Played result;
        result.held = renderFor (seconds);
        // Closing the gate between the two renders makes `released` start exactly at the moment of
        // release.
        engine.setGate (false);
        result.released = renderFor (releaseSeconds);
        return result;
    }

    float peakBetween (const std::vector<float>& audio, double from, double to)
    {
        const int start = SirenRig::samplesFor (from);
        return SignalMeasure::peak (audio.data() + start, SirenRig::samplesFor (to) - start);
    }
}

TEST_F (SirenPanelTest, DefaultSlotsAreFourProgramsWithOneSirenSetting)
{
    SirenPanelRig rig;
    auto& p = *rig.panel;
    // A stale value, to show that initDefaultSlots overwrites the slots and does not only fill
    // empty ones.
    p.slots[1].tvPitch = 999.0f; // whatever the slots held before is replaced
    p.initDefaultSlots();

    const char* names[] { "CLASSIC WAIL", "BELLS ONE", "SIREN ALARM", "DEEP ALARM" };

    for (int i = 0; i < 4; ++i)
    {
        SCOPED_TRACE (names[i]);
        const auto& s = p.slots[(size_t) i];
        const auto& program = programNamed (names[i]);

        EXPECT_TRUE (s.valid);
        // Every default slot uses engine model 1.
        EXPECT_EQ (s.engine, 1);
        EXPECT_EQ (s.volume, program.volume);
        EXPECT_EQ (s.tvRoute, program.route);
        EXPECT_EQ (s.tvPitch, program.pitch);
        EXPECT_EQ (s.tvDepth, program.depth);
        EXPECT_EQ (s.tvRate, program.rate);
        EXPECT_EQ (s.tvCharge, program.charge);
        EXPECT_EQ (s.tvFall, program.fall);
        EXPECT_EQ (s.tvPW, program.pulseWidth);
        EXPECT_EQ (s.tvTone, program.tone);
        // Drive is a fixed 4 in every default slot, not taken from the program.
        EXPECT_EQ (s.tvDrive, 4.0f);

        // The siren settings every default slot shares.
        EXPECT_EQ (s.pitch, 150.0f);
        EXPECT_EQ (s.rate, 0.35f);
        EXPECT_EQ (s.depth, 24.0f);
        EXPECT_EQ (s.tone, 0.3f);
        EXPECT_EQ (s.porta, 0.08f);
        EXPECT_EQ (s.decayTime, 0.3f);
        EXPECT_EQ (s.delaySend, 0.5f);
        EXPECT_EQ (s.reverbSend, 0.0f);
        EXPECT_EQ (s.tremRate, 0.0f);
        EXPECT_EQ (s.tremDepth, 0.0f);
        EXPECT_EQ (s.modFlags, 1);
        EXPECT_EQ (s.wave, 3);
        EXPECT_EQ (s.lfoWave, 1);
        EXPECT_EQ (s.mode, 2);
        EXPECT_FALSE (s.subOn);
        EXPECT_TRUE (s.lfo2On);
        EXPECT_EQ (s.lfo2Rate, 5.0f);
        EXPECT_EQ (s.lfo2Depth, 0.0f);
        EXPECT_TRUE (s.lfoRetrig);
        EXPECT_EQ (s.lfoStartPh, 0.0f);
    }

    // S2 is the bell: a square sweep at 255 Hz, a little quieter than the wail.
    EXPECT_EQ (p.slots[1].volume, 0.62f);
    EXPECT_EQ (p.slots[1].tvRoute, 1);
    EXPECT_EQ (p.slots[1].tvPitch, 255.0f);
    EXPECT_EQ (p.slots[1].tvRate, 7.2f);
}

TEST_F (SirenPanelTest, SnapToSemitoneFindsTheNearestEqualTemperedPitch)
{
    // A quarter tone above A4 is 440 × 2^(1/24), about 452.9 Hz, so 452 snaps down to A4 and 454
    // snaps up to A#4.
    const struct { double in, out; } cases[] {
        { 150.0, 146.832 },   // D3
        { 139.0, 138.591 },   // C#3
        { 440.0, 440.0 },
        { 452.0, 440.0 },     // just under a quarter tone above A4
        { 454.0, 466.164 },   // just over
        { 0.0, 1.02197 },     // nothing below 1 Hz: the semitone nearest 1 Hz
        { -50.0, 1.02197 },
        { (double) notANumber, 1.02197 },
    };

    for (const auto& c : cases)
        EXPECT_NEAR (SirenPanel::snapToSemitone (c.in), c.out, c.out * 1.0e-5) << c.in;

    // Far out of range it still lands within a quarter tone, and infinity stays a number.
    const double quarterTone = std::pow (2.0, 1.0 / 24.0);
    // The ratio to the input may differ from 1 by less than a quarter tone.
    EXPECT_NEAR (SirenPanel::snapToSemitone (1.0e30) / 1.0e30, 1.0, quarterTone - 1.0);
    EXPECT_FALSE (std::isnan (SirenPanel::snapToSemitone (std::numeric_limits<double>::infinity())));
}

TEST_F (SirenPanelTest, RecallingADefaultSlotLoadsItsSoundAndLeavesTheGate)
{
    // Runs once with the gate closed and once with it open, to show that recall leaves the gate as
    // it found it.
    for (const bool gateOpen : { false, true })
    {
        SCOPED_TRACE (gateOpen ? "playing" : "silent");
        SirenPanelRig rig;
        auto& p = *rig.panel;
        auto& e = rig.engine;
        p.initDefaultSlots();
        setUnusualSound (rig);
        // Opened or closed after setUnusualSound, so the gate's state is the one recall must keep.
        e.setGate (gateOpen);

        p.recallSlot (0);

        EXPECT_NEAR (e.pitch.load(), 146.83f, 0.005f) << "150 Hz snapped to D3";
        EXPECT_EQ (p.pitchKnob->slider.getValue(), 3.0) << "139 Hz is the nearest PITCH step";
        // The engine takes the slot's 0.35 Hz rate unsnapped, while the MOD RATE holder jumps to
        // its nearest table step.
        EXPECT_FLOAT_EQ (e.modRate.load(), 0.35f);
        EXPECT_EQ (p.modRateKnob->slider.getValue(), 0.0) << "0.33 Hz is the nearest MOD RATE step";
        EXPECT_FLOAT_EQ (e.modDepth.load(), 24.0f);
        EXPECT_FLOAT_EQ (e.tone.load(), 0.3f);
        EXPECT_FLOAT_EQ (e.porta.load(), 0.08f);
        EXPECT_FLOAT_EQ (e.decay.load(), 0.3f);
        // 0.7 is CLASSIC WAIL's program volume, which the default slot copied.
        EXPECT_FLOAT_EQ (e.volume.load(), 0.7f);
        EXPECT_EQ (e.modDestFlags.load(), 1);
        EXPECT_EQ (e.waveform.load(), 3);
        EXPECT_EQ (e.lfoWave.load(), 1);
        EXPECT_EQ (e.mode.load(), 2);
        EXPECT_FALSE (e.subOn.load());
        EXPECT_TRUE (e.lfo2On.load());
        EXPECT_TRUE (e.lfoRetrig.load());
        EXPECT_FLOAT_EQ (rig.mix.delaySend.load(), 0.5f);
        EXPECT_FLOAT_EQ (rig.mix.reverbSend.load(), 0.0f);
        EXPECT_NEAR (p.delaySendKnob->slider.getValue(), 0.5, 1.0e-6);
        // The value label is refreshed together with the knob.
        EXPECT_EQ (p.delaySendKnob->valueLabel.getText(), "50%");
        EXPECT_NEAR (p.outputKnob->slider.getValue(), 0.7, 1.0e-6);
        EXPECT_NEAR (p.decayKnob->slider.getValue(), 0.3, 1.0e-6);

        const auto& classic = programNamed ("CLASSIC WAIL");
        EXPECT_EQ (e.voice.route.load(), classic.route);
        EXPECT_FLOAT_EQ (e.voice.pitch.load(), classic.pitch);
        EXPECT_FLOAT_EQ (e.voice.depth.load(), classic.depth);
        EXPECT_FLOAT_EQ (e.voice.rate.load(), classic.rate);
        EXPECT_FLOAT_EQ (e.voice.charge.load(), classic.charge);
        EXPECT_FLOAT_EQ (e.voice.fall.load(), classic.fall);
        EXPECT_FLOAT_EQ (e.voice.pulseWidth.load(), classic.pulseWidth);
        EXPECT_FLOAT_EQ (e.voice.tone.load(), classic.tone);
        EXPECT_FLOAT_EQ (e.voice.drive.load(), 4.0f);

        // The engine-one panel shows the recalled voice; the engine model and the gate stay.
        EXPECT_NEAR (p.drumlinPanel->knobs[DrumlinPanel::frequencyKnob]->slider.getValue(), classic.pitch, 1.0e-3);
        EXPECT_TRUE (p.drumlinPanel->routeCells[classic.route]->selected);
        EXPECT_EQ (e.engine.load(), 1);
        EXPECT_EQ (e.gate.load(), gateOpen);
    }
}

TEST_F (SirenPanelTest, RecallingS2LoadsTheBell)
{
    SirenPanelRig rig;
    rig.panel->initDefaultSlots();
    rig.panel->recallSlot (1);

    const auto& bells = programNamed ("BELLS ONE");
    EXPECT_FLOAT_EQ (rig.engine.volume.load(), 0.62f);
    EXPECT_EQ (rig.engine.voice.route.load(), bells.route);
    EXPECT_FLOAT_EQ (rig.engine.voice.pitch.load(), bells.pitch);
    EXPECT_FLOAT_EQ (rig.engine.voice.depth.load(), bells.depth);
    EXPECT_FLOAT_EQ (rig.engine.voice.rate.load(), bells.rate);
}

TEST_F (SirenPanelTest, HolderStepsAreAssignedAsTheirTableEntries)
{
    SirenPanelRig rig;
    auto& p = *rig.panel;
    p.initDefaultSlots();
    // The holders hold step indices into their tables, not values in hertz.
    p.pitchKnob->slider.setValue (3.0, juce::dontSendNotification);
    p.modRateKnob->slider.setValue (5.0, juce::dontSendNotification);

    p.assignSlot (1);
    // Assigning stores the table entries: PITCH step 3 becomes 139 Hz and MOD RATE step 5 becomes
    // 2 Hz.
    EXPECT_EQ (p.slots[1].pitch, 139.0f);
    EXPECT_EQ (p.slots[1].rate, 2.0f);

    // Moved elsewhere, then recalled: 139 Hz snaps to C#3, the rate is taken as it is.
    p.pitchKnob->slider.setValue (9.0, juce::dontSendNotification);
    p.modRateKnob->slider.setValue (0.0, juce::dontSendNotification);
    rig.engine.pitch = 400.0f;
    p.recallSlot (1);
    // Recall snaps the stored 139 Hz to C#3 for the engine, while both holders go back to steps 3
    // and 5.
    EXPECT_NEAR (rig.engine.pitch.load(), 138.59f, 0.005f);
    EXPECT_FLOAT_EQ (rig.engine.modRate.load(), 2.0f);
    EXPECT_EQ (p.pitchKnob->slider.getValue(), 3.0);
    EXPECT_EQ (p.modRateKnob->slider.getValue(), 5.0);

    // A holder that somehow holds a value off its steps still reads a table entry: rounded, then
    // kept inside the table.
    const struct { double held; float pitch, rate; } cases[] {
        { 2.6, 139.0f, 1.0f }, { 14.6, 523.25f, 16.0f }, { -3.0, 82.41f, 0.33f },
    };

    // An interval of 0 over a wide range lets the sliders hold values between steps and outside
    // the tables.
    for (auto* knob : { p.pitchKnob.get(), p.modRateKnob.get() })
        knob->slider.setRange (-5.0, 20.0, 0.0);

    for (const auto& c : cases)
    {
        p.pitchKnob->slider.setValue (c.held, juce::dontSendNotification);
        p.modRateKnob->slider.setValue (c.held, juce::dontSendNotification);
        p.assignSlot (0);
        EXPECT_EQ (p.slots[0].pitch, c.pitch) << c.held;
        EXPECT_EQ (p.slots[0].rate, c.rate) << c.held;
    }
}

TEST_F (SirenPanelTest, AnAssignedSoundRecallsAsItWasHeard)
{
    // Every field travels: assigned in one panel, recalled in another over a different sound.
    SirenPanelRig source;
    source.panel->initDefaultSlots();
    setUnusualSound (source);
    source.panel->assignSlot (3);
    // Assigning records the engine model along with the sound.
    EXPECT_EQ (source.panel->slots[3].engine, 1);

    SirenPanelRig target;
    target.panel->initDefaultSlots();
    // Copies every slot, so the target recalls exactly what the source assigned.
    target.panel->slots = source.panel->slots;
    target.panel->recallSlot (3);

    // Only the pitch moves, by the 0.002 Hz between 196 Hz and its semitone.
    expectSameSound (soundOf (target), soundOf (source), 0.01);

    // The recalled sound assigned again is the same slot.
    const auto first = source.panel->slots[3];
    target.panel->assignSlot (2);
    // Equal because assignSlot reads the pitch from the holder, which shows the 196 Hz step, not
    // the snapped engine pitch.
    EXPECT_EQ (target.panel->slots[2], first);
}

TEST_F (SirenPanelTest, ASlotKeepsTheReleaseAndLevelThatWereHeard)
{
    // DECAY on the engine-one panel and a program's level move the engine, not the hidden holders.
    SirenPanelRig rig;
    auto& p = *rig.panel;
    auto& e = rig.engine;
    p.initDefaultSlots();
    // Sent synchronously so that DECAY reaches the engine through the knob's callback.
    p.drumlinPanel->knobs[DrumlinPanel::decayKnob]->slider.setValue (2.0, juce::sendNotificationSync);
    // The program sets the engine's volume to 0.62, while the OUTPUT holder keeps its 0.75.
    p.applyFactoryProgram (1); // BELLS ONE: volume 0.62
    e.voice.route = 0;         // a steady tone, so its level is easy to follow
    ASSERT_FLOAT_EQ (e.decay.load(), 2.0f);
    ASSERT_NEAR (p.decayKnob->slider.getValue(), 0.3, 1.0e-6) << "the holder is untouched";
    ASSERT_NEAR (p.outputKnob->slider.getValue(), 0.75, 1.0e-6);

    p.assignSlot (0);
    // Decay and volume come from the engine, 2.0 and 0.62, not from the holders, which show 0.3
    // and 0.75.
    EXPECT_EQ (p.slots[0].decayTime, 2.0f);
    EXPECT_EQ (p.slots[0].volume, 0.62f);

    // A short release and another level, then the slot back.
    p.drumlinPanel->knobs[DrumlinPanel::decayKnob]->slider.setValue (0.3, juce::sendNotificationSync);
    p.applyFactoryProgram (0);
    p.recallSlot (0);
    EXPECT_FLOAT_EQ (e.decay.load(), 2.0f);
    EXPECT_FLOAT_EQ (e.volume.load(), 0.62f);
    // Recall also moves the hidden holders and the engine-one DECAY knob to the slot's values.
    EXPECT_NEAR (p.decayKnob->slider.getValue(), 2.0, 1.0e-6);
    EXPECT_NEAR (p.outputKnob->slider.getValue(), 0.62, 1.0e-6);
    EXPECT_FLOAT_EQ (p.drumlinPanel->knobs[DrumlinPanel::decayKnob]->slider.getValue(), 2.0f);

    // Heard: the linear two-second release is still at about half its level one second after the
    // gate closes, and gone after two and a half.
    const auto played = play (e, 0.3, 2.5);
    const float held = peakBetween (played.held, 0.2, 0.3);
    ASSERT_GT (held, 0.05f);
    EXPECT_NEAR (peakBetween (played.released, 0.95, 1.05) / held, 0.5f, 0.08f);
    // From 2.1 s on, less than 0.1% of the held peak may remain.
    EXPECT_LT (peakBetween (played.released, 2.1, 2.5), held * 0.001f);
}

TEST_F (SirenPanelTest, RecalledValuesAreHeldToTheirRanges)
{
    // Captureless lambdas convert to these plain function pointers, so each case is one edit and
    // one check.
    const struct
    {
        const char* name;
        void (*edit) (SirenSlot&);
        void (*check) (const SirenPanelRig&);
    } cases[] {
        { "pitch 0 recalls the lowest siren pitch",
          [] (SirenSlot& s) { s.pitch = 0.0f; },
          [] (const SirenPanelRig& r)
          {
              // Recalled siren pitch is held between 30 and 3000 Hz, and the PITCH holder then
              // shows its lowest or highest step, 0 or 11.
              EXPECT_FLOAT_EQ (r.engine.pitch.load(), 30.0f);
              EXPECT_EQ (r.panel->pitchKnob->slider.getValue(), 0.0);
          } },
        { "pitch 5000 recalls the highest",
          [] (SirenSlot& s) { s.pitch = 5000.0f; },
          [] (const SirenPanelRig& r)
          {
              EXPECT_FLOAT_EQ (r.engine.pitch.load(), 3000.0f);
              EXPECT_EQ (r.panel->pitchKnob->slider.getValue(), 11.0);
          } },
        { "route 7 is BOTH", [] (SirenSlot& s) { s.tvRoute = 7; },
          [] (const SirenPanelRig& r) { EXPECT_EQ (r.engine.voice.route.load(), 3); } },
        { "route -2 is OFF", [] (SirenSlot& s) { s.tvRoute = -2; },
          [] (const SirenPanelRig& r) { EXPECT_EQ (r.engine.voice.route.load(), 0); } },
        { "depth 36 reaches the engine, the holder stops at 24",
          [] (SirenSlot& s) { s.depth = 36.0f; },
          [] (const SirenPanelRig& r)
          {
              // The engine accepts a depth of 36, which the holder cannot show, so the holder
              // stops at its top of 24.
              EXPECT_FLOAT_EQ (r.engine.modDepth.load(), 36.0f);
              EXPECT_EQ (r.panel->modDepthKnob->slider.getValue(), 24.0);
          } },
        { "a rate above the range is held to 30, the holder shows the top step",
          [] (SirenSlot& s) { s.rate = 40.0f; },
          [] (const SirenPanelRig& r)
          {
              EXPECT_FLOAT_EQ (r.engine.modRate.load(), 30.0f);
              EXPECT_EQ (r.panel->modRateKnob->slider.getValue(), 11.0);
          } },
        { "a long glide is kept as stored",
          [] (SirenSlot& s) { s.porta = 3.0f; },
          [] (const SirenPanelRig& r)
          {
              EXPECT_FLOAT_EQ (r.engine.porta.load(), 3.0f);
              EXPECT_NEAR (r.panel->glideKnob->slider.getValue(), 0.5, 1.0e-6);
          } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        SirenPanelRig rig;
        rig.panel->initDefaultSlots();
        // The case edits one default slot and recalls it, so each failure is tied to a single
        // field.
        c.edit (rig.panel->slots[2]);
        rig.panel->recallSlot (2);
        c.check (rig);
    }

    // Depth 36 recalled and assigned again is stored as the holder shows it.
    SirenPanelRig rig;
    rig.panel->initDefaultSlots();
    rig.panel->slots[0].depth = 36.0f;
    rig.panel->recallSlot (0);
    rig.panel->assignSlot (0);
    // Assigning again reads the depth from the holder, which stopped at 24.
    EXPECT_EQ (rig.panel->slots[0].depth, 24.0f);
}

TEST_F (SirenPanelTest, UnusableSlotValuesRecallAsDefaultsOrLimits)
{
    // Sets every float field through forEachField; int and bool fields keep their defaults, and
    // `valid` is set afterwards so the slot can be recalled.
    const auto everyFloat = [] (float value)
    {
        SirenSlot slot;
        SirenSlot::forEachField (slot, [value] (const char*, auto& field)
        {
            if constexpr (std::is_same_v<std::decay_t<decltype (field)>, float>)
                field = value;
        });
        slot.valid = true;
        return slot;
    };

    const auto recalled = [] (const SirenSlot& slot)
    {
        // Built on the heap and returned, so the rig with its panel and engine stays alive for the
        // checks.
        auto rig = std::make_unique<SirenPanelRig>();
        rig->panel->slots[0] = slot;
        rig->panel->recallSlot (0);
        return rig;
    };

    // Not a number anywhere: the slot's own defaults, exactly as a default slot recalls.
    {
        SirenSlot defaults;
        defaults.valid = true;
        const auto fromDefaults = recalled (defaults);
        const auto fromNaN = recalled (everyFloat (notANumber));
        // No tolerance here: NaN fields must recall exactly as the defaults do.
        expectSameSound (soundOf (*fromNaN), soundOf (*fromDefaults));
    }

    using Voice = TransistorVoice;

    const struct
    {
        float value, send;
        float pitch, modRate, modDepth, volume, decay;
        std::array<float, 8> voice; // pitch, depth, rate, charge, fall, pulse width, tone, drive
    } limits[] {
        { 1.0e30f, 1.0f, 3000.0f, 30.0f, 48.0f, 1.0f, 5.0f,
          { Voice::maxPitch, Voice::maxDepth, Voice::maxRate, Voice::maxCharge, Voice::maxFall,
            Voice::maxPulseWidth, Voice::maxTone, Voice::maxDrive } },
        { -1.0e30f, 0.0f, 30.0f, 0.01f, 0.0f, 0.0f, 0.01f,
          { Voice::minPitch, Voice::minDepth, Voice::minRate, Voice::minCharge, Voice::minFall,
            Voice::minPulseWidth, Voice::minTone, Voice::minDrive } },
    };

    for (const auto& c : limits)
    {
        SCOPED_TRACE (c.value);
        const auto rig = recalled (everyFloat (c.value));
        const auto& e = rig->engine;
        const auto& v = e.voice;

        EXPECT_FLOAT_EQ (rig->mix.delaySend.load(), c.send);
        EXPECT_FLOAT_EQ (rig->mix.reverbSend.load(), c.send);
        EXPECT_FLOAT_EQ ((float) rig->panel->delaySendKnob->slider.getValue(), c.send);
        EXPECT_FLOAT_EQ (e.pitch.load(), c.pitch);
        EXPECT_FLOAT_EQ (e.modRate.load(), c.modRate);
        EXPECT_FLOAT_EQ (e.modDepth.load(), c.modDepth);
        EXPECT_FLOAT_EQ (e.volume.load(), c.volume);
        EXPECT_FLOAT_EQ (e.decay.load(), c.decay);

        const std::array<float, 8> voice { v.pitch.load(), v.depth.load(), v.rate.load(), v.charge.load(),
                                           v.fall.load(), v.pulseWidth.load(), v.tone.load(), v.drive.load() };
        // Compared exactly, so each voice field must land on its limit constant.
        EXPECT_EQ (voice, c.voice);
    }

    // Whatever the slot held, the siren it leaves plays finite audio within full scale.
    for (const float value : { notANumber, std::numeric_limits<float>::infinity(), 1.0e30f, -1.0e30f })
    {
        SCOPED_TRACE (value);
        auto rig = recalled (everyFloat (value));
        // Route 2 is set for every value, so each bad slot renders the same route.
        rig->engine.voice.route = 2;
        const auto played = play (rig->engine, 0.5, 0.1);

        for (const auto* audio : { &played.held, &played.released })
        {
            for (const float sample : *audio)
                ASSERT_TRUE (std::isfinite (sample));

            EXPECT_LE (SignalMeasure::peak (audio->data(), (int) audio->size()), 1.0f);
        }
    }
}

TEST_F (SirenPanelTest, OtherIndicesAndEmptySlotsChangeNothing)
{
    SirenPanelRig rig;
    auto& p = *rig.panel;
    p.initDefaultSlots();
    // An invalid slot whose pitch differs, so a recall of it would show in the sound.
    p.slots[2].valid = false;
    p.slots[2].tvPitch = 900.0f;
    setUnusualSound (rig);
    rig.engine.setGate (true);

    const auto sound = soundOf (rig);
    const auto slots = p.slots;

    // Index 2 is in range but invalid, and int's minimum tests the far negative end.
    for (const int index : { -1, 4, 2, 1000, std::numeric_limits<int>::min() })
    {
        SCOPED_TRACE (index);
        p.recallSlot (index);
        expectSameSound (soundOf (rig), sound);
    }

    for (const int index : { -1, 4, std::numeric_limits<int>::max() })
    {
        SCOPED_TRACE (index);
        p.assignSlot (index);
        EXPECT_EQ (p.slots, slots);
        // A rejected assignment shows no badge.
        EXPECT_EQ (p.assignedBadgeSlot, -1);
    }
}

TEST_F (SirenPanelTest, AssigningShowsTheBadgeFor1500Ms)
{
    // A point of the badge's fill, over the engine-one panel.
    const juce::Point<int> fill (SirenPanelRig::width / 2, SirenPanelRig::expandedHeight - 34);

    for (const juce::uint32 start : { 100000u, 0xffffffffu - 500u }) // also across the counter's wrap
    {
        SCOPED_TRACE (start);
        SirenPanelRig rig;
        auto& p = *rig.panel;
        juce::uint32 now = start;
        // An injected clock, so the badge's timing can be stepped by hand.
        p.clock = [&now] { return now; };
        p.initDefaultSlots();

        const auto pixel = [&p, fill] { return ImageProbe::snapshot (p, juce::Colours::black).getPixelAt (fill.x, fill.y); };
        const auto without = pixel();

        p.assignSlot (2);
        EXPECT_EQ (p.assignedBadgeSlot, 2);
        // The deadline is start plus 1500 in unsigned arithmetic; from 0xffffffff − 500 it wraps
        // to 999.
        EXPECT_EQ (p.assignedBadgeUntilMs, start + 1500u);
        EXPECT_NE (pixel(), without);
        // Keeps an image of the badge on disk for inspection.
        ImageProbe::save (ImageProbe::snapshot (p, juce::Colours::black), "panels/siren/slot-assigned");

        now = start + 1100u;
        // At 1100 ms the badge is 50 ms before its last 350 ms, which begin at 1150.
        EXPECT_NE (pixel(), without) << "at full strength until its last 350 ms";
        now = start + 1499u;
        // Painted at 1499 ms to show that a paint before the deadline does not end the badge
        // early.
        pixel();
        EXPECT_EQ (p.assignedBadgeSlot, 2) << "still there in its last millisecond";

        // Over, but only a paint of the expanded panel notices it.
        now = start + 1500u;
        p.expanded = false;
        p.setSize (SirenPanelRig::width, SirenPanelRig::compactHeight);
        // A compact paint after the deadline leaves the badge set.
        ImageProbe::snapshot (p, juce::Colours::black);
        EXPECT_EQ (p.assignedBadgeSlot, 2);

        p.expanded = true;
        p.setSize (SirenPanelRig::width, SirenPanelRig::expandedHeight);
        // The snapshot paints the expanded panel, and that paint is what ends the badge.
        EXPECT_EQ (pixel(), without);
        EXPECT_EQ (p.assignedBadgeSlot, -1) << "the first expanded paint after the time ends the badge";

        // A new assignment restarts it for its own slot.
        p.assignSlot (0);
        EXPECT_EQ (p.assignedBadgeSlot, 0);
        // The new deadline is counted from the current time, start + 1500, so it lands at start +
        // 3000.
        EXPECT_EQ (p.assignedBadgeUntilMs, start + 3000u);
        EXPECT_NE (pixel(), without);
    }
}
