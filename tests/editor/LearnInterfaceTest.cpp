// MIDI learn from the window: the table from controls to targets, arming by clicks, learning from
// MIDI that went through the processor's queue and timer, erasing, and what is drawn for it.
#include "editor/EditorRig.h"
#include "ui/LearnHighlight.h"

#include <gtest/gtest.h>

namespace
{
    /** An editor on a prepared processor that plays MIDI through its audio path and timer. */
    struct LearnRig : EditorRig
    {
        LearnRig()
        {
            processor.prepareToPlay (48000.0, 256);
            open();
            editor->learnClock = [this] { return now; };
        }

        ~LearnRig()
        {
            close();
            midiLearnActive = false;
        }

        /** One block carrying the message, then the processor's timer hands it to the registry. */
        void play (const juce::MidiMessage& message)
        {
            juce::AudioBuffer<float> buffer (2, 256);
            juce::MidiBuffer midi;
            midi.addEvent (message, 0);
            processor.processBlock (buffer, midi);
            processor.timerCallback();
        }

        void setLearn (bool on)
        {
            editor->learnButton->setToggleState (on, juce::dontSendNotification);
            editor->toggleMidiLearn();
        }

        juce::Image snapshot() { return ImageProbe::snapshot (*editor, juce::Colours::black); }

        /** A snapshot without the learnable-control highlight, whose blue would hide the badges. */
        juce::Image badgeSnapshot()
        {
            const bool active = midiLearnActive;
            midiLearnActive = false;
            auto image = snapshot();
            midiLearnActive = active;
            return image;
        }

        // Just before the millisecond counter wraps: flash and toast must still end on time.
        juce::uint32 now = 0xffffffffu - 1000u;
    };

    juce::Component& pad (KlaxmoorAudioProcessorEditor& e, PadBank::PadId id) { return *e.padBank->pads[(int) id]; }

    bool isBadgeBlue (juce::Colour c) { return c.getBlue() > c.getRed() + 40 && c.getBlue() > 0x50; }

    // The badge's dark blue fill over an unlit pad face, away from its anti-aliased outline.
    bool isBadgeFill (juce::Colour c)
    {
        return ImageProbe::near (c, ImageProbe::over (juce::Colour (0xff1a1612), juce::Colour (0xe0103050)), 6);
    }
}

TEST (LearnInterface, ComponentIdTable)
{
    using Editor = KlaxmoorAudioProcessorEditor;
    const std::pair<const char*, const char*> rows[] {
        { "siren_pitch", "dr1Pitch" }, { "siren_rate", "dr1Speed" }, { "siren_mod_depth", "dr1Depth" },
        { "siren_volume", "sirenVol" }, { "siren_charge", "dr1Charge" }, { "siren_fall", "dr1Fall" },
        { "siren_shape", "dr1Shape" }, { "siren_tone", "dr1Tone" }, { "siren_drive", "dr1Drive" },
        { "siren_decay", "dr1Decay" }, { "siren_dly_send", "dlySend" }, { "siren_rvb_send", "rvbSend" },
        { "pad_trigger", "gate" }, { "pad_fast", "wailFast" }, { "pad_slow", "wailSlow" },
        { "pad_rise", "riseHold" }, { "pad_dive", "diveHold" }, { "pad_crash", "crash" },
        { "pad_inf", "inf" }, { "pad_mute", "mute" }, { "pad_hold", "ui_hold" }, { "pad_spin", "ui_spin" },
        { "pad_s1", "ui_slot1" }, { "pad_s2", "ui_slot2" }, { "pad_s3", "ui_slot3" }, { "pad_s4", "ui_slot4" },
    };

    for (const auto& [id, key] : rows)
        EXPECT_EQ (Editor::learnTargetForComponentId (id), key) << id;

    for (const auto* id : { "Pad_trigger", "siren_route", "delay_tap", "", "pad_trigger ", "dots" })
        EXPECT_EQ (Editor::learnTargetForComponentId (id), juce::String()) << id;

    // A knob's slider ("dots") finds its knob's target through its parent.
    EditorRig rig;
    auto& editor = rig.open();
    auto* charge = editor.findChildWithID ("siren_charge");
    std::function<juce::Component* (juce::Component&)> findCharge = [&] (juce::Component& parent) -> juce::Component*
    {
        for (auto* c : parent.getChildren())
        {
            if (c->getComponentID() == "siren_charge")
                return c;
            if (auto* found = findCharge (*c))
                return found;
        }
        return nullptr;
    };
    charge = findCharge (editor);
    ASSERT_NE (charge, nullptr);
    auto* slider = dynamic_cast<KnobComponent*> (charge) != nullptr ? &dynamic_cast<KnobComponent*> (charge)->slider : nullptr;
    ASSERT_NE (slider, nullptr);
    EXPECT_EQ (slider->getComponentID(), "dots");
    EXPECT_EQ (Editor::findLearnTarget (slider), "dr1Charge");
}

TEST (LearnInterface, EditorTargetsComeAndGoWithTheWindow)
{
    EditorRig rig;
    EXPECT_EQ (rig.processor.learnRegistry.getTargets().size(), 25u);
    rig.open();
    const auto targets = rig.processor.learnRegistry.getTargets();
    EXPECT_EQ (targets.size(), 31u);
    EXPECT_EQ (targets.at ("ui_hold").displayName, "Siren Hold");
    EXPECT_EQ (targets.at ("ui_spin").displayName, "Echo Spin");
    EXPECT_EQ (targets.at ("ui_slot3").displayName, "Slot S3");
    EXPECT_TRUE (targets.at ("ui_hold").isToggle);
    EXPECT_TRUE (targets.at ("ui_spin").isMomentary);
    rig.close();
    EXPECT_EQ (rig.processor.learnRegistry.getTargets().size(), 25u);
}

// The whole road: learn on, click the TRIGGER pad, MIDI through the processor, toast, badge.
TEST (LearnInterface, LearningAControllerForAPad)
{
    LearnRig rig;
    auto& editor = *rig.editor;
    auto& registry = rig.processor.learnRegistry;

    rig.setLearn (true);
    EXPECT_TRUE (midiLearnActive);
    EXPECT_TRUE (registry.learnMode.load());
    EXPECT_EQ (editor.learnButton->findColour (juce::TextButton::buttonColourId), juce::Colour (0xffaa44ff));

    editor.handleLearnClick (&pad (editor, PadBank::padTrigger), false);
    EXPECT_TRUE (registry.isArmed());
    EXPECT_EQ (registry.getLearnTarget(), "gate");
    EXPECT_EQ (midiLearnArmedComponent.getComponent(), &pad (editor, PadBank::padTrigger));

    // A controller at 0 learns nothing.
    rig.play (juce::MidiMessage::controllerEvent (3, 7, 0));
    EXPECT_TRUE (registry.getMappings().empty());
    EXPECT_TRUE (registry.isArmed());

    rig.play (juce::MidiMessage::controllerEvent (3, 7, 100));
    const auto mappings = registry.getMappings();
    ASSERT_EQ (mappings.size(), 1u);
    EXPECT_EQ (mappings.begin()->first, 775);
    EXPECT_EQ (mappings.begin()->second.targetKey, "gate");
    EXPECT_EQ (editor.learnToastText, "Trigger  ->  CC 7  ch 3");
    EXPECT_TRUE (registry.learnMode.load());
    EXPECT_FALSE (registry.isArmed());
    EXPECT_EQ (midiLearnArmedComponent.getComponent(), nullptr);
    EXPECT_EQ (registry.mappingLabel ("gate"), "CC7");
    EXPECT_TRUE (editor.isMapped (&pad (editor, PadBank::padTrigger)));
    EXPECT_EQ (editor.learnFlashTarget.getComponent(), &pad (editor, PadBank::padTrigger));

    // At 100 % the badge is 13 pixels high at the pad's top right corner.
    ImageProbe::save (rig.snapshot(), "editor/learn-badge-toast");
    rig.now += 600;   // past the green flash
    const auto image = rig.badgeSnapshot();
    ImageProbe::save (image, "editor/learn-badge");
    // Searched in the pad's top right corner; the fill lies one pixel inside the badge's outline.
    const juce::Rectangle<int> corner (520, 272, 60, 26);
    const auto fill = ImageProbe::boundsOf (image.getClippedImage (corner), isBadgeFill);
    ASSERT_FALSE (fill.isEmpty());
    const auto badge = fill.expanded (1) + corner.getPosition();
    EXPECT_EQ (badge.getY(), 278);
    EXPECT_EQ (badge.getBottom(), 291);
    EXPECT_EQ (badge.getRight(), 565);
    EXPECT_GE (badge.getWidth(), 18);

    // A note on channel 10 for S2.
    editor.handleLearnClick (&pad (editor, PadBank::padS2), false);
    rig.play (juce::MidiMessage::noteOn (10, 60, (juce::uint8) 90));
    EXPECT_EQ (registry.getMappings().count (2748), 1u);
    EXPECT_EQ (editor.learnToastText, "Slot S2  ->  NOTE 60  ch 10");

    // A right click on the mapped pad erases its mapping and badge and disarms; learn stays on.
    editor.handleLearnClick (&pad (editor, PadBank::padTrigger), false);
    editor.handleLearnClick (&pad (editor, PadBank::padTrigger), true);
    EXPECT_EQ (registry.mappingLabel ("gate"), juce::String());
    EXPECT_FALSE (registry.isArmed());
    EXPECT_TRUE (registry.learnMode.load());
    EXPECT_EQ (midiLearnArmedComponent.getComponent(), nullptr);
    rig.now += 5000;
    const auto after = rig.badgeSnapshot();
    EXPECT_TRUE (ImageProbe::boundsOf (after.getClippedImage ({ 420, 270, 160, 30 }), isBadgeBlue).isEmpty());
}

TEST (LearnInterface, ClicksThatArmNothing)
{
    LearnRig rig;
    auto& editor = *rig.editor;
    auto& registry = rig.processor.learnRegistry;

    // Learn off: nothing.
    editor.handleLearnClick (&pad (editor, PadBank::padFast), false);
    EXPECT_FALSE (registry.isArmed());

    rig.setLearn (true);

    // The learn button itself, a strip's control, and nothing at all.
    editor.handleLearnClick (editor.learnButton.get(), false);
    editor.handleLearnClick (editor.delayPanel.get(), false);
    editor.handleLearnClick (nullptr, false);
    EXPECT_FALSE (registry.isArmed());

    // Switching learn off while armed: what comes next is not learned.
    editor.handleLearnClick (&pad (editor, PadBank::padFast), false);
    ASSERT_TRUE (registry.isArmed());
    rig.setLearn (false);
    EXPECT_FALSE (registry.isArmed());
    EXPECT_FALSE (midiLearnActive);
    rig.play (juce::MidiMessage::controllerEvent (1, 20, 64));
    EXPECT_TRUE (registry.getMappings().empty());
    EXPECT_TRUE (editor.learnToastText.isEmpty());
}

TEST (LearnInterface, EditorTargetsPlayAndStopWithTheWindow)
{
    LearnRig rig;
    auto& editor = *rig.editor;
    rig.setLearn (true);
    editor.handleLearnClick (&pad (editor, PadBank::padHold), false);
    rig.play (juce::MidiMessage::controllerEvent (1, 64, 127));
    ASSERT_EQ (rig.processor.learnRegistry.mappingLabel ("ui_hold"), "CC64");
    rig.setLearn (false);

    // A toggle target: each press flips HOLD.
    rig.play (juce::MidiMessage::controllerEvent (1, 64, 0));
    rig.play (juce::MidiMessage::controllerEvent (1, 64, 127));
    EXPECT_TRUE (editor.sirenPanel->holdButton.getToggleState());
    EXPECT_TRUE (rig.processor.sirenEngine.gate.load());
    rig.play (juce::MidiMessage::controllerEvent (1, 64, 0));
    rig.play (juce::MidiMessage::controllerEvent (1, 64, 127));
    EXPECT_FALSE (editor.sirenPanel->holdButton.getToggleState());
    EXPECT_FALSE (rig.processor.sirenEngine.gate.load());

    // With the window closed the editor's targets are gone: the binding does nothing.
    rig.close();
    rig.play (juce::MidiMessage::controllerEvent (1, 64, 0));
    rig.play (juce::MidiMessage::controllerEvent (1, 64, 127));
    EXPECT_FALSE (rig.processor.sirenEngine.gate.load());
    EXPECT_EQ (rig.processor.learnRegistry.mappingLabel ("ui_hold"), "CC64");
}

// Two instances in one host: each window learns for its own processor and neither undoes the other.
TEST (LearnInterface, TwoWindowsInOneProcess)
{
    LearnRig first, second;
    first.setLearn (true);

    // A click in the second window arms nothing in the first.
    first.editor->handleLearnClick (&pad (*second.editor, PadBank::padFast), false);
    EXPECT_FALSE (first.processor.learnRegistry.isArmed());

    first.editor->handleLearnClick (&pad (*first.editor, PadBank::padFast), false);
    first.play (juce::MidiMessage::controllerEvent (1, 21, 90));
    ASSERT_EQ (first.processor.learnRegistry.mappingLabel ("wailFast"), "CC21");
    EXPECT_TRUE (first.processor.learnRegistry.getMappings().size() == 1);
    EXPECT_TRUE (second.processor.learnRegistry.getMappings().empty());

    second.close();
    EXPECT_TRUE (midiLearnActive);
    EXPECT_TRUE (first.processor.learnRegistry.learnMode.load());
    ASSERT_TRUE (midiLearnIsMappedHook);
    EXPECT_TRUE (midiLearnIsMappedHook (&pad (*first.editor, PadBank::padFast)));

    first.now += 5000;
    const auto image = first.badgeSnapshot();
    EXPECT_FALSE (ImageProbe::boundsOf (image.getClippedImage (pad (*first.editor, PadBank::padFast).getBoundsInParent()
                                                                    .translated (8, 258).expanded (2)), isBadgeBlue).isEmpty());
}

TEST (LearnInterface, ToastAndFlashEndOnTime)
{
    LearnRig rig;
    auto& editor = *rig.editor;
    rig.setLearn (true);
    editor.handleLearnClick (&pad (editor, PadBank::padDive), false);
    rig.play (juce::MidiMessage::controllerEvent (2, 30, 1));
    ASSERT_FALSE (editor.learnToastText.isEmpty());
    rig.setLearn (false);

    const juce::Rectangle<int> toastArea (0, editor.getHeight() - 72, editor.getWidth(), 34);
    const auto withToast = rig.snapshot();
    rig.now += 549;
    EXPECT_NE (editor.learnFlashTarget.getComponent(), nullptr);
    rig.snapshot();
    EXPECT_NE (editor.learnFlashTarget.getComponent(), nullptr);
    rig.now += 2;
    rig.snapshot();
    EXPECT_EQ (editor.learnFlashTarget.getComponent(), nullptr);

    rig.now += 2200;
    const auto after = rig.snapshot();
    EXPECT_TRUE (editor.learnToastText.isEmpty());

    // The box is gone from the pixels too.
    auto greenish = [] (juce::Colour c) { return c.getGreen() > 0xa0 && c.getRed() < 0x80; };
    EXPECT_GT (ImageProbe::count (withToast, toastArea, greenish), 0);
    EXPECT_EQ (ImageProbe::count (after, toastArea, greenish), 0);
}
