// A saved session brings back the sound that was heard: a note played on one instance, saved and
// restored into a new instance, plays bit for bit the same there, and the restored instance saves
// exactly the bytes it was given.
#include "processor/FactorySirenProgram.h"
#include "processor/KlaxmoorAudioProcessor.h"
#include "processor/PlayedProcessor.h"
#include "support/OfflineRender.h"
#include "support/SessionFields.h"
#include "support/SignalMeasure.h"

#include <gtest/gtest.h>

namespace
{
    constexpr double rate = 48000.0;
    constexpr int blockSize = 512;

    /** A note held for a second on a freshly prepared instance, then released, with two seconds of
        echo and spring tails. */
    juce::AudioBuffer<float> playNote (KlaxmoorAudioProcessor& processor)
    {
        OfflineRender render (processor, rate, blockSize);
        render.addMidi (noteOn (1, 60, 100), 0);
        render.addMidi (noteOff (1, 60), (juce::int64) rate);
        return render.render (3 * (int) rate);
    }

    /** The session document in a saved state, for failure messages. */
    std::string sessionText (const juce::MemoryBlock& state)
    {
        const auto xml = juce::AudioProcessor::getXmlFromBinary (state.getData(), (int) state.getSize());
        return xml != nullptr ? xml->toString().toStdString() : std::string ("(no session)");
    }

    /** Plays a note on `original`, saves it, restores the state into a new instance and plays the
        note there: the renders must match bit for bit, and the new instance must save the very
        bytes it was given. */
    void expectTheRestoreSoundsTheSame (KlaxmoorAudioProcessor& original)
    {
        const auto heard = playNote (original);
        ASSERT_GT (SignalMeasure::rms (heard.getReadPointer (0), heard.getNumSamples()), 0.001f);
        const auto state = saveSession (original);

        KlaxmoorAudioProcessor restored;
        restoreSession (restored, state);
        const auto resaved = saveSession (restored);
        EXPECT_TRUE (resaved == state) << "restored:\n" << sessionText (state) << "\nsaved again:\n" << sessionText (resaved);

        EXPECT_EQ (SignalMeasure::firstDifference (heard, playNote (restored)), "");
    }
}

TEST (SessionSound, ANewInstanceSoundsLikeItsOwnSessionRestored)
{
    KlaxmoorAudioProcessor original;
    expectTheRestoreSoundsTheSame (original);
}

TEST (SessionSound, EveryFactoryProgramSoundsTheSameAfterARestore)
{
    for (int program = 1; program <= FactorySirenProgram::numPrograms; ++program)
    {
        SCOPED_TRACE ("program " + std::to_string (program));
        KlaxmoorAudioProcessor original;
        original.setCurrentProgram (program);
        expectTheRestoreSoundsTheSame (original);
    }
}

TEST (SessionSound, EverySettingMovedSoundsTheSameAfterARestore)
{
    KlaxmoorAudioProcessor original;
    setEverySettingOffItsDefault (original);
    ASSERT_TRUE (original.tapeDelay.enabled.load() && original.springReverb.enabled.load() && original.limiter.enabled.load());
    ASSERT_FALSE (original.tapeDelay.sandHOn.load());
    expectTheRestoreSoundsTheSame (original);
}

TEST (SessionSound, SavingAndRestoringAHundredTimesChangesNoByte)
{
    KlaxmoorAudioProcessor first;
    const auto firstSave = saveSession (first);

    auto state = firstSave;

    for (int cycle = 1; cycle <= 100; ++cycle)
    {
        KlaxmoorAudioProcessor next;
        restoreSession (next, state);
        next.timerCallback();  // the back-sync has its say between cycles, as in a host
        state = saveSession (next);
        ASSERT_TRUE (state == firstSave) << "cycle " << cycle << ":\n" << sessionText (state) << "\nfirst save:\n" << sessionText (firstSave);
    }
}
