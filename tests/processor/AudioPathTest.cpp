/*
 * Checks the processor's audio path end to end: sub-block splitting, the reported latency, silence
 * on unprepared or invalid setups, mono output and meters, the dry-mute and master-gain ramps, the
 * siren's decay, allocation-free processBlock, and how the effect sends are routed.
 * renderInHostBlocks drives processBlock directly over views into one output buffer.
 * playAndRelease renders a held siren, its release and the effects' tails through OfflineRender,
 * with an optional hook that runs once the siren is silent. Most checks compare whole renders with
 * SignalMeasure::firstDifference, where an empty string means the two renders match.
 */
#include "processor/KlaxmoorAudioProcessor.h"
#include "support/AllocationGuard.h"
#include "support/OfflineRender.h"
#include "support/SignalMeasure.h"

#include <gtest/gtest.h>
#include <functional>

namespace
{
    // The siren with its reverb and echo sends silenced, so the output is the dry voice alone.
    void silenceEffects (KlaxmoorAudioProcessor& p)
    {
        p.mix.reverbSend = 0.0f;
        p.mix.delaySend = 0.0f;
    }

    // Prepares a processor for preparedBlock and opens the gate, then hands processBlock
    // consecutive hostBlock-sized windows of one output buffer. Both callers pass a total that is
    // a whole multiple of hostBlock, so the last window ends exactly at total.
    juce::AudioBuffer<float> renderInHostBlocks (int preparedBlock, int hostBlock, int total)
    {
        KlaxmoorAudioProcessor processor;
        processor.prepareToPlay (48000.0, preparedBlock);
        processor.sirenEngine.setGate (true);

        juce::AudioBuffer<float> out (2, total);
        juce::MidiBuffer midi;
        for (int start = 0; start < total; start += hostBlock)
        {
            // The view points into out's own channel data at offset start, so processBlock writes
            // straight into the result and nothing needs copying.
            juce::AudioBuffer<float> view (out.getArrayOfWritePointers(), 2, start, hostBlock);
            processor.processBlock (view, midi);
        }
        return out;
    }

    using Setting = std::function<void (KlaxmoorAudioProcessor&)>;

    // At 48 kHz: 24000 samples is the half second held, 9600 is the 200 ms after release, and
    // 96000 is two seconds in all, which leaves 62400 samples of tails.
    constexpr int heldSamples = 24000, sirenGoneSamples = 9600, totalSamples = 96000;

    /** Half a second of the siren, then the tails after letting go. `setUp` runs on the new
        processor; `onceTheSirenIsGone` 200 ms after the release, when the siren itself (its decay
        shortened to 10 ms) sends nothing more. */
    juce::AudioBuffer<float> playAndRelease (const Setting& setUp, const Setting& onceTheSirenIsGone = {})
    {
        KlaxmoorAudioProcessor processor;
        // The 10 ms decay lets the siren's envelope die well inside the 9600 post-release samples,
        // so the check below can hold.
        processor.sirenEngine.decay = 0.01f;
        setUp (processor);

        OfflineRender render (processor, 48000.0, 512);
        juce::AudioBuffer<float> heard (2, totalSamples);
        // Copies both channels of a rendered part into heard at sample at; each part must fit
        // inside the 96000 samples.
        const auto append = [&heard] (const juce::AudioBuffer<float>& part, int at)
        {
            for (int c = 0; c < 2; ++c)
                heard.copyFrom (c, at, part, c, 0, part.getNumSamples());
        };

        render.openGate();
        append (render.render (heldSamples), 0);
        render.closeGate();
        append (render.render (sirenGoneSamples), heldSamples);

        // Confirms the siren is silent before the hook runs, so anything heard later comes only
        // from the effects.
        EXPECT_LE (processor.sirenEngine.env.load(), 1.0e-5f);
        if (onceTheSirenIsGone)
            onceTheSirenIsGone (processor);

        append (render.render (totalSamples - heldSamples - sirenGoneSamples), heldSamples + sirenGoneSamples);
        return heard;
    }

    // Keeps only the samples from fromSample to the end; for example, from 33600 of 96000 it
    // returns 62400 per channel.
    juce::AudioBuffer<float> tailsOf (const juce::AudioBuffer<float>& heard, int fromSample)
    {
        juce::AudioBuffer<float> tails (heard.getNumChannels(), heard.getNumSamples() - fromSample);
        for (int c = 0; c < heard.getNumChannels(); ++c)
            tails.copyFrom (c, 0, heard, c, fromSample, tails.getNumSamples());
        return tails;
    }

    void disableEffects (KlaxmoorAudioProcessor& p)
    {
        p.tapeDelay.enabled = false;
        p.springReverb.enabled = false;
    }
}

TEST (AudioPath, OneLongHostBlockRendersLikeManySmallOnes)
{
    // Prepared for 16: the long block is split by the processor's own sub-block loop.
    const auto single = renderInHostBlocks (16, 1024, 1024);
    const auto many = renderInHostBlocks (16, 16, 1024);

    // Without this guard two silent renders would match trivially. ASSERT_EQ on floats then
    // demands bit-identical output from the two block splittings.
    ASSERT_GT (SignalMeasure::peak (single.getReadPointer (0), 1024), 0.0f);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 1024; ++i)
            ASSERT_EQ (single.getSample (c, i), many.getSample (c, i)) << "channel " << c << " sample " << i;
}

TEST (AudioPath, SmallPreparedBlocksStillRenderInSixteenSampleSubBlocks)
{
    KlaxmoorAudioProcessor processor;
    processor.prepareToPlay (44100.0, 4);
    // A prepared block of 4 is still reported as 16, the sub-block size the processor renders in.
    EXPECT_EQ (processor.getMaxBlockSize(), 16);
}

TEST (AudioPath, LatencyIsTheLimiterLookAhead)
{
    // At 48 kHz and above the latency is exactly 3 ms (144 at 48 kHz, 576 at 192 kHz). The lower
    // rates are pinned case by case because they do not all follow that ratio: 2 kHz gives 8, not
    // 6.
    const struct { double rate; int latency; } cases[] = {
        { 8000.0, 24 }, { 2000.0, 8 }, { 22050.0, 67 }, { 44100.0, 133 }, { 48000.0, 144 }, { 96000.0, 288 }, { 192000.0, 576 },
    };

    KlaxmoorAudioProcessor processor;
    // One processor is re-prepared for every rate, so the latency must be recomputed on each
    // prepareToPlay rather than kept from the first.
    for (const auto& c : cases)
    {
        processor.prepareToPlay (c.rate, 512);
        EXPECT_EQ (processor.getLatencySamples(), c.latency) << c.rate << " Hz";
    }
}

TEST (AudioPath, TheSirenAppearsDelayedByTheReportedLatency)
{
    KlaxmoorAudioProcessor processor;
    silenceEffects (processor);
    OfflineRender render (processor, 48000.0, 64);
    render.openGate();
    const auto out = render.render (1024);

    // Index of the first non-zero left sample. With the sends silenced only the dry voice can
    // produce it.
    int first = -1;
    for (int i = 0; i < out.getNumSamples() && first < 0; ++i)
        if (out.getSample (0, i) != 0.0f)
            first = i;

    EXPECT_EQ (first, processor.getLatencySamples());
}

TEST (AudioPath, UnpreparedOrUnusableSetupsGiveSilenceAndReturn)
{
    juce::MidiBuffer midi;

    {
        KlaxmoorAudioProcessor processor;  // never prepared
        processor.sirenEngine.setGate (true);
        juce::AudioBuffer<float> buffer (2, 256);
        // The lone 0.5 spike proves processBlock clears the buffer, rather than passing through
        // whatever the host left in it.
        buffer.applyGain (0.0f);
        buffer.setSample (0, 3, 0.5f);
        processor.processBlock (buffer, midi);
        EXPECT_EQ (SignalMeasure::peak (buffer.getReadPointer (0), 256), 0.0f);
    }

    // Zero, negative, NaN and infinite rates must each leave the block silent.
    for (const double badRate : { 0.0, -44100.0, std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity() })
    {
        KlaxmoorAudioProcessor processor;
        processor.prepareToPlay (badRate, 512);
        processor.sirenEngine.setGate (true);
        juce::AudioBuffer<float> buffer (2, 512);
        buffer.clear();
        processor.processBlock (buffer, midi);
        EXPECT_EQ (SignalMeasure::peak (buffer.getReadPointer (1), 512), 0.0f) << "rate " << badRate;
    }

    {
        KlaxmoorAudioProcessor processor;
        processor.prepareToPlay (48000.0, 512);
        // There are no expectations here: the test passes as long as these zero-channel and
        // zero-sample calls return.
        juce::AudioBuffer<float> noChannels (0, 512);
        processor.processBlock (noChannels, midi);  // must simply return
        juce::AudioBuffer<float> noSamples (2, 0);
        processor.processBlock (noSamples, midi);
    }
}

TEST (AudioPath, HostBlocksLargerThanPreparedAreRenderedWhole)
{
    KlaxmoorAudioProcessor processor;
    silenceEffects (processor);
    processor.prepareToPlay (48000.0, 64);
    processor.sirenEngine.setGate (true);

    juce::AudioBuffer<float> buffer (2, 4096);
    juce::MidiBuffer midi;
    processor.processBlock (buffer, midi);

    // Samples 3000 to 3999 lie far beyond the 64 prepared, so a non-trivial RMS there shows the
    // whole 4096-sample block was rendered.
    EXPECT_GT (SignalMeasure::rms (buffer.getReadPointer (0) + 3000, 1000), 0.01f) << "the end of the block is rendered too";
    EXPECT_TRUE (SignalMeasure::allFinite (buffer));
}

TEST (AudioPath, MonoBusGetsTheDrySirenOnItsOnlyChannelAndMirroredMeters)
{
    KlaxmoorAudioProcessor processor;
    silenceEffects (processor);
    // The final 1 asks OfflineRender for a single output channel.
    OfflineRender render (processor, 48000.0, 512, 1);
    render.openGate();
    const auto out = render.render (9600);

    EXPECT_GT (SignalMeasure::rms (out.getReadPointer (0), 9600), 0.01f);
    EXPECT_GT (processor.mix.peakL.load(), 0.0f);
    // With one channel both meters must read the same value.
    EXPECT_EQ (processor.mix.peakL.load(), processor.mix.peakR.load());
}

TEST (AudioPath, MetersHoldThePeakOfTheLastBlock)
{
    // Block lengths that are and are not whole groups of the meter's wide steps.
    for (const int blockSize : { 512, 37, 3 })
    {
        SCOPED_TRACE (blockSize);
        KlaxmoorAudioProcessor processor;
        OfflineRender render (processor, 48000.0, blockSize);
        render.openGate();
        // The block counts are 93 blocks of 512, 1297 of 37 and 16000 of 3.
        const int blocks = 48000 / blockSize;
        const auto out = render.render (blocks * blockSize);  // whole blocks: the last one is full length

        // For 512 the last block starts at 92 * 512 = 47104.
        const int lastBlockStart = (blocks - 1) * blockSize;
        EXPECT_FLOAT_EQ (processor.mix.peakL.load(), SignalMeasure::peak (out.getReadPointer (0) + lastBlockStart, blockSize));
        EXPECT_FLOAT_EQ (processor.mix.peakR.load(), SignalMeasure::peak (out.getReadPointer (1) + lastBlockStart, blockSize));
        EXPECT_GT (processor.mix.peakL.load(), 0.0f);
    }
}

TEST (AudioPath, DryMuteFadesTheDrySirenOverTwelveMilliseconds)
{
    KlaxmoorAudioProcessor processor;
    silenceEffects (processor);
    OfflineRender render (processor, 48000.0, 480);
    render.openGate();
    render.render (24000);

    processor.mix.dryMute = true;
    const auto fading = render.render (4800);

    // 12 ms = 576 samples of ramp, then the limiter's look-ahead of 144 samples.
    const int rampEnd = 576 + processor.getLatencySamples();
    // Samples 144 to 343: just past the look-ahead, where the fade has only begun.
    EXPECT_GT (SignalMeasure::peak (fading.getReadPointer (0) + 144, 200), 0.05f) << "still audible at the start of the fade";
    EXPECT_EQ (SignalMeasure::peak (fading.getReadPointer (0) + rampEnd, 4800 - rampEnd), 0.0f) << "silent after it";

    processor.mix.dryMute = false;
    const auto back = render.render (4800);
    EXPECT_GT (SignalMeasure::rms (back.getReadPointer (0) + 2400, 2400), 0.01f);
}

TEST (AudioPath, MasterGainRampsToItsTarget)
{
    KlaxmoorAudioProcessor processor;
    silenceEffects (processor);
    OfflineRender render (processor, 48000.0, 480);
    render.openGate();
    const auto full = render.render (48000);
    const float fullRms = SignalMeasure::rms (full.getReadPointer (0) + 24000, 24000);

    processor.mix.outputGain = 0.5f;
    // 4800 samples is 100 ms, twice the ramp length.
    render.render (4800);  // the 50 ms ramp, with margin
    const auto half = render.render (48000);
    const float halfRms = SignalMeasure::rms (half.getReadPointer (0), 48000);

    // Halving the gain should halve the RMS; the tolerance of 0.03 allows for the level varying
    // over the sweep.
    EXPECT_NEAR (halfRms / fullRms, 0.5f, 0.03f);
}

TEST (AudioPath, ClosedGateLetsTheSirenDecayToSilence)
{
    KlaxmoorAudioProcessor processor;
    silenceEffects (processor);
    processor.sirenEngine.decay = 0.1f;
    OfflineRender render (processor, 48000.0, 512);
    render.openGate();
    render.render (9600);
    render.closeGate();
    render.render (9600);  // 100 ms decay, the voice's 6 ms fade and the look-ahead fit well inside

    EXPECT_LE (processor.sirenEngine.env.load(), 1e-5f);
    const auto tail = render.render (4800);
    EXPECT_LT (SignalMeasure::peak (tail.getReadPointer (0), 4800), 1e-6f);
}

TEST (AudioPath, ProcessBlockDoesNotAllocateOncePrepared)
{
    KlaxmoorAudioProcessor processor;
    processor.prepareToPlay (48000.0, 512);
    processor.sirenEngine.setGate (true);

    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 10);

    // The sizes include one sample, zero samples, an odd 37 and full blocks. The note-on at offset
    // 10 is reused each time, including for blocks shorter than its offset.
    for (const int n : { 512, 1, 100, 512, 0, 37 })
    {
        juce::AudioBuffer<float> view (buffer.getArrayOfWritePointers(), 2, 0, n);
        // The guard counts only the allocations made while it is alive, so each block size is
        // measured on its own.
        AllocationGuard guard;
        processor.processBlock (view, midi);
        EXPECT_EQ (guard.allocations(), 0u) << "block of " << n;
    }

    processor.sirenEngine.setGate (false);
    AllocationGuard guard;
    // 50 blocks of 512 is about half a second of the release.
    for (int i = 0; i < 50; ++i)
        processor.processBlock (buffer, midi);
    EXPECT_EQ (guard.allocations(), 0u) << "while the siren decays";
}

// The sends leave the siren before its dry gain and go only where their rules let them: nothing into
// a disabled echo's ring, nothing from a reverb send of 0.01 or less or a delay send of 0. A send
// that sent nothing sounds exactly like an effect that was switched off.
TEST (AudioPath, SendsGoOnlyWhereTheirRulesLetThem)
{
    // The reference render: both effects are switched off, so it holds only the dry siren.
    const auto dryOnly = playAndRelease (disableEffects);
    ASSERT_GT (SignalMeasure::rms (dryOnly.getReadPointer (0), heldSamples), 0.01f);

    // A reverb send of exactly 0.01 is still treated as no send, so this render must equal the
    // reference sample for sample.
    const auto noSends = playAndRelease ([] (KlaxmoorAudioProcessor& p) { p.mix.reverbSend = 0.01f; p.mix.delaySend = 0.0f; });
    EXPECT_EQ (SignalMeasure::firstDifference (noSends, dryOnly), "") << "reverb send 0.01 and delay send 0 send nothing";

    // 0.011 sits just over that threshold and must change the output.
    const auto justAbove = playAndRelease ([] (KlaxmoorAudioProcessor& p) { p.mix.reverbSend = 0.011f; p.mix.delaySend = 0.0f; });
    EXPECT_NE (SignalMeasure::firstDifference (justAbove, dryOnly), "") << "a reverb send above 0.01 is heard";

    // The echo is switched back on once the siren is gone: whatever reached its ring while it was
    // off would be heard now.
    const auto echoBackOn = [] (KlaxmoorAudioProcessor& p) { p.tapeDelay.enabled = true; };
    // The echo is off while the siren plays and is re-enabled by the hook. Matching echoHadNoSend
    // shows that nothing was written into its ring while it was off.
    const auto echoWasOff = playAndRelease ([] (KlaxmoorAudioProcessor& p) { p.tapeDelay.enabled = false; p.springReverb.enabled = false; }, echoBackOn);
    const auto echoHadNoSend = playAndRelease ([] (KlaxmoorAudioProcessor& p) { p.mix.delaySend = 0.0f; p.springReverb.enabled = false; });
    const auto echoWasOn = playAndRelease ([] (KlaxmoorAudioProcessor& p) { p.springReverb.enabled = false; });
    EXPECT_EQ (SignalMeasure::firstDifference (echoWasOff, echoHadNoSend), "") << "a disabled echo takes nothing into its ring";
    // Shows the echo is audible when it stays on, so the equality above is not trivial.
    EXPECT_NE (SignalMeasure::firstDifference (echoWasOff, echoWasOn), "");
}

TEST (AudioPath, DryMuteLeavesTheSendsAlone)
{
    // Quiet enough that the limiter never acts, so once the dry siren has died away the two
    // renders hold the effects' tails alone.
    const auto quiet = [] (KlaxmoorAudioProcessor& p) { p.sirenEngine.volume = 0.25f; };
    const auto heard = playAndRelease (quiet);
    const auto muted = playAndRelease ([&quiet] (KlaxmoorAudioProcessor& p) { quiet (p); p.mix.dryMute = true; });

    EXPECT_GT (SignalMeasure::rms (muted.getReadPointer (0), heldSamples), 0.01f) << "the effects play on under the mute";
    // A peak under 0.9 stands in for the limiter never acting, which the tail comparison below
    // relies on.
    EXPECT_LT (SignalMeasure::peak (heard.getReadPointer (0), totalSamples), 0.9f);

    // 24000 + 9600 = 33600, the first sample after the dry siren has died away in both renders.
    const int afterTheDrySiren = heldSamples + sirenGoneSamples;
    EXPECT_EQ (SignalMeasure::firstDifference (tailsOf (muted, afterTheDrySiren), tailsOf (heard, afterTheDrySiren)), "")
        << "the effects were fed the same with and without the mute";
}
