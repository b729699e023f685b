// Hosts show parameter values as text, let users type values, and store automation as numbers:
// the text of a value must read back to the same text and, where it is precise enough, to the
// same value; anything typed must give a usable value.
#include "host/HostedPlugin.h"
#include <gtest/gtest.h>
#include <cmath>
#include <limits>

namespace
{
    /** The instrument's parameters, then the program list and bypass the wrapper adds. */
    std::vector<juce::AudioProcessorParameter*> everyParameterOf (juce::AudioPluginInstance& plugin)
    {
        auto parameters = HostedPlugin::instrumentParameters (plugin);

        for (const char* name : { "Program", "Bypass" })
        {
            if (auto* parameter = HostedPlugin::findParameter (plugin, name))
                parameters.push_back (parameter);
            else
                ADD_FAILURE() << "no " << name << " parameter";
        }

        return parameters;
    }

    /** The ends, the default, points near the ends and a seeded spread in between. */
    std::vector<float> valuesToShow (const juce::AudioProcessorParameter& parameter)
    {
        std::vector<float> values { 0.0f, 1.0f, parameter.getDefaultValue(), 0.5f, 1.0e-7f, 1.0e-4f, 0.001f,
                                    0.999f, 1.0f - 1.0e-6f };
        juce::Random random (7);
        for (int i = 0; i < 200; ++i)
            values.push_back (random.nextFloat());
        return values;
    }

    /** How far, in normalised terms, values can lie from one another and still show `text`: half a
        unit of its last digit, or one step of the float behind it where that is coarser, measured
        through the parameter's own reading of text. 1 for text that is not a number. */
    float textResolution (const juce::AudioProcessorParameter& parameter, const juce::String& text)
    {
        if (! text.containsOnly ("0123456789.-"))
            return 1.0f;

        const double shown = text.getDoubleValue();
        const int decimals = text.containsChar ('.') ? text.length() - 1 - text.indexOfChar ('.') : 0;
        const auto asFloat = (float) std::abs (shown);
        const double floatStep = (double) std::nextafter (asFloat, std::numeric_limits<float>::infinity()) - asFloat;
        const double quantum = std::max (0.5 * std::pow (10.0, -decimals), floatStep);

        const float above = parameter.getValueForText (juce::String (shown + quantum, 12));
        const float below = parameter.getValueForText (juce::String (shown - quantum, 12));
        return std::abs (above - below) / 2.0f;
    }
}

TEST (HostParameterText, EveryValueShownReadsBackToTheSameTextAndValue)
{
    auto plugin = HostedPlugin::create();
    ASSERT_NE (plugin, nullptr);

    for (auto* parameter : everyParameterOf (*plugin))
    {
        const auto name = parameter->getName (256);
        int checkedValues = 0;

        for (const float value : valuesToShow (*parameter))
        {
            const auto text = parameter->getText (value, 1024);
            const float readBack = parameter->getValueForText (text);
            const auto textAgain = parameter->getText (readBack, 1024);

            ASSERT_FALSE (text.isEmpty()) << name << " at " << value;
            EXPECT_EQ (textAgain, text) << name << " at " << value << " read back as " << readBack;

            if (textResolution (*parameter, text) <= 0.5e-6f)
            {
                EXPECT_NEAR (readBack, value, 1.0e-6f) << name << " shown as " << text;
                ++checkedValues;
            }
        }

        // Continuous parameters show that precision over most of their range.
        if (! parameter->isDiscrete() && ! parameter->isBoolean() && name != "Program")
            EXPECT_GT (checkedValues, 0) << name << ": its text never carries the value to 1e-6";
    }
}

TEST (HostParameterText, ProgramNamesSelectTheirPrograms)
{
    auto plugin = HostedPlugin::create();
    ASSERT_NE (plugin, nullptr);
    auto* program = HostedPlugin::findParameter (*plugin, "Program");
    ASSERT_NE (program, nullptr);

    for (int index = 0; index < plugin->getNumPrograms(); ++index)
    {
        const auto name = plugin->getProgramName (index);
        EXPECT_NEAR (program->getValueForText (name) * 27.0f, (float) index, 1.0e-4f) << name;
    }
}

TEST (HostParameterText, AnythingTypedGivesAUsableValue)
{
    auto plugin = HostedPlugin::create();
    ASSERT_NE (plugin, nullptr);

    for (auto* parameter : HostedPlugin::instrumentParameters (*plugin))
    {
        for (const char* typed : { "nan", "NaN", "inf", "-inf", "1e400", "-1e400", "", "abc", "-5", "1e-50",
                                   "99999999", "0x10", " 12 ", "1,5", "+3" })
        {
            const float value = parameter->getValueForText (typed);
            EXPECT_TRUE (std::isfinite (value) && value >= 0.0f && value <= 1.0f)
                << parameter->getName (256) << " given \"" << typed << "\" gives " << value;
        }

        // Numbers beyond the range are taken as its nearest end.
        if (! HostedPlugin::isTrigger (*parameter))
        {
            EXPECT_EQ (parameter->getValueForText ("-1e9"), 0.0f) << parameter->getName (256);
            EXPECT_EQ (parameter->getValueForText ("1e9"), 1.0f) << parameter->getName (256);
        }
    }
}
