#include "BlockTiming.h"

// Real-time factor of the built .vst3 played through JUCE's VST3 hosting, as a DAW would run it:
// the wrapper's parameter and event plumbing and the host's buffer handling are included. The
// floor is a do-nothing instrument built beside the benchmark (the siren's buses and MIDI input,
// audio code that only clears its output) in the same host. The siren's bundle with the host's
// bypass on is shown beside it: the same wrapper with the siren's parameters around audio code
// that does nothing.
namespace
{
    constexpr double sampleRate = 48000.0;

    enum Scenario { sirenSounding = 0, wholeInstrument = 1, idle = 2, doNothing = 3, bypassed = 4 };

    /**
        Hosting needs the framework's message thread; the benchmarks run on the main thread. The
        framework stays up until the process ends: shutting it down from a static destructor, after
        the host's loaded modules, would crash on the way out.
    */
    void initialiseFramework()
    {
        static const auto* framework = new juce::ScopedJuceInitialiser_GUI();
        juce::ignoreUnused (framework);
    }

    std::unique_ptr<juce::PluginDescription> describe (const juce::String& bundle)
    {
        juce::VST3PluginFormat format;
        juce::OwnedArray<juce::PluginDescription> found;
        format.findAllTypesForFile (found, bundle);
        return found.isEmpty() ? std::unique_ptr<juce::PluginDescription>()
                               : std::make_unique<juce::PluginDescription> (*found.getFirst());
    }

    const juce::PluginDescription* builtPlugin (Scenario scenario)
    {
        // VELTRANE_BENCH_VST3 names another siren bundle to play, e.g. an earlier build kept for comparison.
        static const auto siren = describe (juce::SystemStats::getEnvironmentVariable ("VELTRANE_BENCH_VST3",
                                                                                       VELTRANE_VST3_PATH));
        static const auto nothing = describe (VELTRANE_DO_NOTHING_VST3_PATH);
        return scenario == doNothing ? nothing.get() : siren.get();
    }

    juce::AudioProcessorParameter* findParameter (juce::AudioPluginInstance& instance, const juce::String& name)
    {
        for (auto* parameter : instance.getParameters())
            if (parameter->getName (256) == name)
                return parameter;

        return nullptr;
    }

    void runHosted (benchmark::State& state)
    {
        initialiseFramework();

        const int blockSize = (int) state.range (0);
        const auto scenario = (Scenario) state.range (1);

        const auto* description = builtPlugin (scenario);
        if (description == nullptr)
        {
            state.SkipWithError (scenario == doNothing
                                     ? "the floor's .vst3 was not found: build the target VeltraneBenchmarks"
                                     : "the built .vst3 was not found");
            return;
        }

        juce::VST3PluginFormat format;
        juce::String error;
        auto plugin = format.createInstanceFromDescription (*description, sampleRate, blockSize, error);
        if (plugin == nullptr)
        {
            state.SkipWithError (("could not create the plug-in: " + error).toRawUTF8());
            return;
        }

        plugin->setPlayConfigDetails (0, 2, sampleRate, blockSize);
        plugin->prepareToPlay (sampleRate, blockSize);

        auto* gate = findParameter (*plugin, "Trigger");
        auto* feedback = findParameter (*plugin, "Echo Feedback");
        auto* bypass = plugin->getBypassParameter();

        if (scenario != doNothing && (gate == nullptr || feedback == nullptr || (scenario == bypassed && bypass == nullptr)))
        {
            state.SkipWithError ("a parameter the scenario needs is missing");
            return;
        }

        if (scenario == wholeInstrument)
            feedback->setValueNotifyingHost (0.6f / 1.15f);

        if (scenario == bypassed)
            bypass->setValueNotifyingHost (1.0f);
        else if (scenario != doNothing)
            gate->setValueNotifyingHost (scenario == idle ? 0.0f : 1.0f);

        // Settle: the siren attacks, or (idle) every tail has died away.
        BlockTiming::run (state, *plugin, sampleRate, scenario == idle ? 20.0 : 1.0);

        plugin->releaseResources();
    }
}

BENCHMARK (runHosted)
    ->Name ("Hosted")
    ->ArgNames ({ "block", "scenario" })
    ->ArgsProduct ({ { 32, 512 }, { sirenSounding, wholeInstrument, idle, doNothing, bypassed } });
