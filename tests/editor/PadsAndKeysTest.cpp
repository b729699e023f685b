// The performance pads and the computer keyboard: what each press reports and plays, the latches
// they share, and that nothing stays held when the window goes.
#include "editor/EditorRig.h"
#include "ui/SharedLookAndFeelTest.h"

#include <gtest/gtest.h>
#include <vector>

namespace
{
    using Report = std::pair<int, bool>;

    // Sends a mouse-down and, unless release is false, a mouse-up with the same button modifiers
    // to the pad, so one call is a full click; passing release false leaves a momentary pad held
    // until the caller sends the mouse-up itself.
    void click (PadBank::Pad& pad, bool rightButton, bool release = true)
    {
        const auto mods = rightButton ? juce::ModifierKeys::rightButtonModifier : juce::ModifierKeys::leftButtonModifier;
        pad.mouseDown (mouseEventOn (pad, mods));
        if (release)
            pad.mouseUp (mouseEventOn (pad, mods));
    }

    // Gives each test a fresh PadBank and records every onPad callback as an (id, pressed) pair
    // and every onSaveSlot callback as its slot number, so a test can compare the whole sequence
    // of reports at the end.
    class PadBankTest : public SharedLookAndFeelTest
    {
    protected:
        void SetUp() override
        {
            SharedLookAndFeelTest::SetUp();
            bank = std::make_unique<PadBank>();
            // The expected pad, divider and title rectangles in TableAndLayout are all measured
            // within this 1508 by 84 area.
            bank->setBounds (0, 0, 1508, 84);
            // The id is stored as an int so that expected lists can be written as plain number
            // pairs, such as { 4, true } for TRIGGER going down.
            bank->onPad = [this] (PadBank::PadId id, bool pressed) { reports.push_back ({ (int) id, pressed }); };
            bank->onSaveSlot = [this] (int n) { saves.push_back (n); };
        }

        void TearDown() override
        {
            // The bank is destroyed before the base fixture's teardown runs.
            bank.reset();
            SharedLookAndFeelTest::TearDown();
        }

        std::unique_ptr<PadBank> bank;
        std::vector<Report> reports;
        std::vector<int> saves;
    };

    // Averages the HSB brightness of every pixel in the area, summing in double so that a large
    // area loses no precision before the single division at the end.
    float meanBrightness (const juce::Image& image, juce::Rectangle<int> area)
    {
        double sum = 0.0;
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                sum += image.getPixelAt (x, y).getBrightness();
        return (float) (sum / (double) (area.getWidth() * area.getHeight()));
    }

    // The character code for the space bar, used in keysDown and rig.key as the TRIGGER key.
    constexpr int keySpace = 32;
}

TEST_F (PadBankTest, TableAndLayout)
{
    // Fourteen pads, one for each of the fourteen shortcut keys listed in the keyboard test below.
    ASSERT_EQ (bank->pads.size(), 14);
    // Pads are 94 wide with a 6 gap inside a group, so x steps by 100; TRIGGER is the one pad that
    // is 134 wide.
    EXPECT_EQ (bank->pads[0]->getBounds(), juce::Rectangle<int> (8, 19, 94, 59));
    EXPECT_EQ (bank->pads[4]->getBounds(), juce::Rectangle<int> (424, 19, 134, 59));
    EXPECT_EQ (bank->pads[5]->getBounds(), juce::Rectangle<int> (564, 19, 94, 59));
    EXPECT_EQ (bank->pads[13]->getBounds(), juce::Rectangle<int> (1396, 19, 94, 59));

    // Between groups the gap grows to 22: S4 ends at 308 + 94 = 402 and TRIGGER starts at 424.
    const int expectedX[] { 8, 108, 208, 308, 424, 564, 680, 780, 880, 980, 1096, 1196, 1296, 1396 };
    for (int i = 0; i < 14; ++i)
        EXPECT_EQ (bank->pads[i]->getX(), expectedX[i]) << "pad " << i;

    // Each divider sits in the middle of its group gap: 402 + 11 = 413, 658 + 11 = 669 and 1074 +
    // 11 = 1085.
    EXPECT_EQ (bank->groupDividerX, (std::array<int, 3> { 413, 669, 1085 }));
    // A title spans from its group's first pad to its last pad's right edge; for the first group
    // that is 4 × 94 + 3 × 6 = 394 wide. Titles sit at y 6 with height 11, ending 2 above the pads
    // at y 19.
    EXPECT_EQ (bank->groupTitleAreas[0], juce::Rectangle<int> (8, 6, 394, 11));
    EXPECT_EQ (bank->groupTitleAreas[1], juce::Rectangle<int> (424, 6, 234, 11));
    EXPECT_EQ (bank->groupTitleAreas[2], juce::Rectangle<int> (680, 6, 394, 11));
    EXPECT_EQ (bank->groupTitleAreas[3], juce::Rectangle<int> (1096, 6, 394, 11));

    struct Row { int id; const char* label; const char* key; bool latching; const char* componentId; };
    // A sample of the table covering a momentary pad, the wide TRIGGER pad and all three latching
    // pads: HOLD, INF and MUTE.
    for (const auto& r : { Row { 0, "S1", "1", false, "pad_s1" }, Row { 4, "TRIGGER", "SPACE", false, "pad_trigger" },
                           Row { 5, "HOLD", "H", true, "pad_hold" }, Row { 10, "SPIN", "E", false, "pad_spin" },
                           Row { 11, "INF", "I", true, "pad_inf" }, Row { 13, "MUTE", "M", true, "pad_mute" } })
    {
        const auto& pad = *bank->pads[r.id];
        EXPECT_EQ (pad.label, r.label);
        EXPECT_EQ (pad.keyText, r.key);
        EXPECT_EQ (pad.latching, r.latching);
        EXPECT_EQ (pad.getComponentID(), r.componentId);
    }

    // The tooltip names the pad's key in brackets.
    EXPECT_EQ (bank->pads[12]->getTooltip(), "Kick the spring tank (C)");
    // Writes the rendered bank out as an image on a dark background; nothing is asserted on it.
    ImageProbe::save (ImageProbe::snapshot (*bank, juce::Colour (0xff111111)), "editor/pad-bank");
}

TEST_F (PadBankTest, PressesAndReleases)
{
    // Mouse-down only: a momentary pad is lit exactly while the button is down.
    click (*bank->pads[PadBank::padTrigger], false, false);
    EXPECT_TRUE (bank->isPadLit (PadBank::padTrigger));
    bank->pads[PadBank::padTrigger]->mouseUp (mouseEventOn (*bank->pads[PadBank::padTrigger], juce::ModifierKeys::leftButtonModifier));
    EXPECT_FALSE (bank->isPadLit (PadBank::padTrigger));

    // A latching pad turns over on each full click: the first click lights HOLD and the second
    // turns it off.
    click (*bank->pads[PadBank::padHold], false);
    EXPECT_TRUE (bank->isPadLit (PadBank::padHold));
    click (*bank->pads[PadBank::padHold], false);
    EXPECT_FALSE (bank->isPadLit (PadBank::padHold));

    // A right click never lights or reports; on CRASH it does nothing at all. (The save menu itself
    // needs a screen: only that it is asked for is seen here.)
    click (*bank->pads[PadBank::padCrash], true);
    // Replacing onRightClick records the request instead of opening a menu, which would need a
    // screen.
    std::vector<int> menusAskedFor;
    bank->pads[PadBank::padS3]->onRightClick = [&] (PadBank::PadId id) { menusAskedFor.push_back ((int) id); };
    click (*bank->pads[PadBank::padS3], true);
    EXPECT_FALSE (bank->isPadLit (PadBank::padCrash));
    EXPECT_FALSE (bank->isPadLit (PadBank::padS3));
    EXPECT_EQ (menusAskedFor, std::vector<int> { PadBank::padS3 });

    // Only left clicks report. TRIGGER reports down and up, while HOLD reports its new state once
    // per click, not once per mouse-down and once per mouse-up.
    EXPECT_EQ (reports, (std::vector<Report> { { 4, true }, { 4, false }, { 5, true }, { 5, false } }));
    // A right click alone never saves; a save needs a chosen menu item.
    EXPECT_TRUE (saves.empty());
}

TEST_F (PadBankTest, SlotSaveMenuAndFlash)
{
    for (int id = 0; id < PadBank::numPads; ++id)
    {
        // Only S1 to S4 offer a save item, with item id 1 and the slot in the text; for example,
        // id 2 gives "Save current siren to S3". Every other pad gets an empty menu.
        const auto menu = PadBank::buildSaveMenu ((PadBank::PadId) id);
        std::vector<std::pair<int, juce::String>> items;
        for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
            items.push_back ({ it.getItem().itemID, it.getItem().text });

        if (id <= PadBank::padS4)
            EXPECT_EQ (items, (std::vector<std::pair<int, juce::String>> { { 1, "Save current siren to S" + juce::String (id + 1) } }));
        else
            EXPECT_TRUE (items.empty()) << "pad " << id;
    }

    // A result of 0 means the menu was dismissed: nothing is saved and there is no flash.
    bank->saveMenuChosen (PadBank::padS3, 0);
    EXPECT_TRUE (saves.empty());
    EXPECT_FALSE (bank->isPadLit (PadBank::padS3));

    // Choosing item 1 on S3 saves slot 2, which is the pad's zero-based id, and lights the pad as
    // a flash.
    bank->saveMenuChosen (PadBank::padS3, 1);
    EXPECT_EQ (saves, std::vector<int> { 2 });
    EXPECT_TRUE (bank->isPadLit (PadBank::padS3));

    // Running the message loop for 400 ms lets the flash end by itself, so the flash lasts less
    // than that.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (400);
    EXPECT_FALSE (bank->isPadLit (PadBank::padS3));

    // A flash pending on a bank that is gone is skipped.
    bank->saveMenuChosen (PadBank::padS1, 1);
    // The bank is destroyed while its flash is still pending; the test passes if the loop below
    // runs without touching it.
    bank.reset();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (400);
}

TEST_F (PadBankTest, LightsAndTheirLook)
{
    // Ids 14 and -1 are outside the table and are ignored, so no pad ends up lit.
    bank->setPadLit (14, true);
    bank->setPadLit (-1, true);
    for (int id = 0; id < PadBank::numPads; ++id)
        EXPECT_FALSE (bank->isPadLit (id));

    auto& trigger = *bank->pads[PadBank::padTrigger];
    const auto unlit = ImageProbe::snapshot (trigger, juce::Colour (0xff111111));
    bank->setPadLit (PadBank::padTrigger, true);
    const auto lit = ImageProbe::snapshot (trigger, juce::Colour (0xff111111));
    // The 6-pixel inset keeps the border out of the measurement, so only the pad's face is
    // compared.
    const auto face = trigger.getLocalBounds().reduced (6);

    // Brightness runs from 0 to 1, so a lit face must be at least a quarter of that range brighter
    // than an unlit one.
    EXPECT_GT (meanBrightness (lit, face), meanBrightness (unlit, face) + 0.25f);
    ImageProbe::save (ImageProbe::sheet ({ unlit, lit }, 2, 8, juce::Colour (0xff111111)), "editor/pad-trigger-unlit-lit", 2);

    // Shorter pads use the smaller label font and still draw.
    trigger.setSize (134, 50);
    ImageProbe::save (ImageProbe::snapshot (trigger, juce::Colour (0xff111111)), "editor/pad-trigger-short", 2);
}

//==============================================================================
TEST (PadDispatch, PadsPlayTheInstrument)
{
    EditorRig rig;
    auto& editor = rig.open();
    auto& p = rig.processor;

    // triggerPad takes the pressed state directly and drives the processor without any mouse
    // events.
    editor.triggerPad (PadBank::padTrigger, true);
    EXPECT_TRUE (p.sirenEngine.gate.load());
    editor.triggerPad (PadBank::padTrigger, false);
    EXPECT_FALSE (p.sirenEngine.gate.load());

    // The four pads starting at padFast map in order to padFlags 0 to 3, which are FAST, SLOW,
    // RISE and DIVE as the keyboard table below confirms. Each is 1 while held and 0 once
    // released.
    for (int i = 0; i < 4; ++i)
    {
        editor.triggerPad ((PadBank::PadId) (PadBank::padFast + i), true);
        EXPECT_EQ (p.padFlags[(size_t) i].load(), 1);
        editor.triggerPad ((PadBank::PadId) (PadBank::padFast + i), false);
        EXPECT_EQ (p.padFlags[(size_t) i].load(), 0);
    }

    editor.triggerPad (PadBank::padCrash, true);
    // exchange(0) reads the crash request and clears it in one step, so the later load shows that
    // releasing the pad does not raise the request again.
    EXPECT_EQ (p.crashRequest.exchange (0), 1);
    editor.triggerPad (PadBank::padCrash, false);
    EXPECT_EQ (p.crashRequest.load(), 0);

    // triggerPad passes on the state it is given; the on/off turning-over of MUTE happens in the
    // pad, not here.
    editor.triggerPad (PadBank::padMute, true);
    EXPECT_TRUE (p.mix.dryMute.load());
    editor.triggerPad (PadBank::padMute, false);
    EXPECT_FALSE (p.mix.dryMute.load());

    // HOLD opens the siren gate and also sets the siren panel's hold button, so both views agree.
    editor.triggerPad (PadBank::padHold, true);
    EXPECT_TRUE (p.sirenEngine.gate.load());
    EXPECT_TRUE (editor.sirenPanel->holdButton.getToggleState());
    editor.triggerPad (PadBank::padHold, false);
    EXPECT_FALSE (p.sirenEngine.gate.load());

    editor.triggerPad (PadBank::padSpin, true);
    EXPECT_TRUE (editor.sirenPanel->spinHeld);
    editor.triggerPad (PadBank::padSpin, false);
    EXPECT_FALSE (editor.sirenPanel->spinHeld);

    // An id outside the table does nothing.
    editor.triggerPad ((PadBank::PadId) 14, true);
    editor.triggerPad ((PadBank::PadId) -1, true);
}

TEST (PadDispatch, InfLatchesTheFreezeWithItsRamps)
{
    EditorRig rig;
    auto& editor = rig.open();
    auto& delay = rig.processor.tapeDelay;

    editor.triggerPad (PadBank::padInf, true);
    EXPECT_TRUE (delay.hold.load());
    // Freezing switches the echo feedback to a fast 0.05 s ramp, and unfreezing switches it back
    // to a slow 2.2 s ramp.
    EXPECT_EQ (delay.feedbackRampSec.load(), 0.05f);

    editor.triggerPad (PadBank::padInf, false);
    EXPECT_FALSE (delay.hold.load());
    EXPECT_EQ (delay.feedbackRampSec.load(), 2.2f);

    // The I key latches: one press on, the next off.
    rig.key ('I', true);
    // The latch turns over on the key press; releasing the key does not undo it.
    rig.key ('I', false);
    EXPECT_TRUE (delay.hold.load());
    EXPECT_EQ (delay.feedbackRampSec.load(), 0.05f);
    // The INF pad's light follows a latch that was set from the keyboard.
    EXPECT_TRUE (editor.padBank->isPadLit (PadBank::padInf));
    rig.key ('I', true);
    rig.key ('I', false);
    EXPECT_FALSE (delay.hold.load());
    EXPECT_EQ (delay.feedbackRampSec.load(), 2.2f);
}

TEST (ComputerKeyboard, HeldKeysPlayWhileHeld)
{
    EditorRig rig;
    auto& editor = rig.open();
    auto& p = rig.processor;

    struct Case { int key; PadBank::PadId pad; size_t flag; };
    // W, S, R and D play FAST, SLOW, RISE and DIVE, which are padFlags 0 to 3.
    for (const auto& c : { Case { 'W', PadBank::padFast, 0 }, Case { 'S', PadBank::padSlow, 1 },
                           Case { 'R', PadBank::padRise, 2 }, Case { 'D', PadBank::padDive, 3 } })
    {
        rig.key (c.key, true);
        EXPECT_EQ (p.padFlags[c.flag].load(), 1);
        EXPECT_TRUE (editor.padBank->isPadLit (c.pad));
        // Three polls while the key stays down keep the flag at 1, so polling neither repeats nor
        // drops a held key.
        rig.tick (3);
        EXPECT_EQ (p.padFlags[c.flag].load(), 1);
        rig.key (c.key, false);
        EXPECT_EQ (p.padFlags[c.flag].load(), 0);
        EXPECT_FALSE (editor.padBank->isPadLit (c.pad));
    }

    // Space plays TRIGGER, opening the gate only while it is held.
    rig.key (keySpace, true);
    EXPECT_TRUE (p.sirenEngine.gate.load());
    EXPECT_TRUE (editor.padBank->isPadLit (PadBank::padTrigger));
    rig.key (keySpace, false);
    EXPECT_FALSE (p.sirenEngine.gate.load());

    rig.key ('E', true);
    EXPECT_TRUE (editor.sirenPanel->spinHeld);
    rig.key ('E', false);
    EXPECT_FALSE (editor.sirenPanel->spinHeld);
}

TEST (ComputerKeyboard, HoldKeyAndHoldPadShareOneLatch)
{
    EditorRig rig;
    auto& editor = rig.open();
    auto& gate = rig.processor.sirenEngine.gate;

    rig.key ('H', true);
    rig.key ('H', false);
    EXPECT_TRUE (gate.load());
    EXPECT_TRUE (editor.padBank->isPadLit (PadBank::padHold));

    // A click on the HOLD pad in between releases the same latch ...
    auto& holdPad = *editor.padBank->pads[PadBank::padHold];
    // The key and the pad turn over one shared latch, so a click releases what the H key set.
    click (holdPad, false);
    EXPECT_FALSE (gate.load());
    EXPECT_FALSE (editor.padBank->isPadLit (PadBank::padHold));

    // ... so the next H press latches again rather than releasing.
    rig.key ('H', true);
    EXPECT_TRUE (gate.load());
    rig.key ('H', false);
    EXPECT_TRUE (gate.load());

    // M latches MUTE the same way H latches HOLD: one press on, the next press off.
    rig.key ('M', true);
    rig.key ('M', false);
    EXPECT_TRUE (rig.processor.mix.dryMute.load());
    rig.key ('M', true);
    rig.key ('M', false);
    EXPECT_FALSE (rig.processor.mix.dryMute.load());
}

TEST (ComputerKeyboard, CrashKeyFiresOncePerPress)
{
    EditorRig rig;
    auto& editor = rig.open();
    int crashes = 0;

    // The key is put straight into keysDown, so only the poll sees it and there is no key event.
    rig.keysDown.insert ('C');
    for (int poll = 0; poll < 5; ++poll)
    {
        rig.tick();
        // Each crash request is collected and cleared after every poll; five polls of the same
        // held key add up to one request, because CRASH fires on the press edge.
        crashes += rig.processor.crashRequest.exchange (0);
        // The pad stays lit for as long as the key is held, even though the crash fired only once.
        EXPECT_TRUE (editor.padBank->isPadLit (PadBank::padCrash));
    }

    rig.key ('C', false);
    EXPECT_EQ (crashes, 1);
    EXPECT_EQ (rig.processor.crashRequest.load(), 0);
    EXPECT_FALSE (editor.padBank->isPadLit (PadBank::padCrash));
}

TEST (ComputerKeyboard, SlotKeysPlayTheSlotWhileHeld)
{
    EditorRig rig;
    auto& editor = rig.open();

    // A slot key works like TRIGGER: the gate is open and the slot's pad is lit only while the key
    // is held.
    rig.key ('2', true);
    EXPECT_TRUE (rig.processor.sirenEngine.gate.load());
    EXPECT_TRUE (editor.padBank->isPadLit (PadBank::padS2));
    rig.key ('2', false);
    EXPECT_FALSE (rig.processor.sirenEngine.gate.load());
    EXPECT_FALSE (editor.padBank->isPadLit (PadBank::padS2));
}

TEST (ComputerKeyboard, LosingFocusLetsGoOfEveryKey)
{
    EditorRig rig;
    auto& editor = rig.open();

    // Space and W held together, picked up by one poll.
    rig.keysDown = { keySpace, 'W' };
    rig.tick();
    ASSERT_TRUE (rig.processor.sirenEngine.gate.load());
    ASSERT_EQ (rig.processor.padFlags[0].load(), 1);

    // The first poll that finds the window unfocused lets go of the gate and the flag and turns
    // off both lights.
    rig.windowFocused = false;
    rig.tick();
    EXPECT_FALSE (rig.processor.sirenEngine.gate.load());
    EXPECT_EQ (rig.processor.padFlags[0].load(), 0);
    EXPECT_FALSE (editor.padBank->isPadLit (PadBank::padTrigger));
    EXPECT_FALSE (editor.padBank->isPadLit (PadBank::padFast));

    // Keys held while the window has no focus do nothing.
    rig.key ('2', true);
    EXPECT_FALSE (rig.processor.sirenEngine.gate.load());
}

TEST (ComputerKeyboard, ClosingTheWindowLeavesNothingHeld)
{
    EditorRig rig;
    auto& editor = rig.open();
    auto& p = rig.processor;

    // Momentary state from both sources, keys and pads, is held at the moment the window closes.
    rig.keysDown = { 'W', 'R', keySpace };
    rig.tick();
    editor.triggerPad (PadBank::padDive, true);
    editor.triggerPad (PadBank::padSpin, true);
    ASSERT_EQ (p.padFlags[0].load(), 1);
    ASSERT_TRUE (p.sirenEngine.gate.load());

    rig.close();

    for (auto& flag : p.padFlags)
        EXPECT_EQ (flag.load(), 0);
    EXPECT_FALSE (p.sirenEngine.gate.load());

    // A latch is the player's choice, not a gesture: closing the window leaves MUTE on.
    auto& again = rig.open();
    again.triggerPad (PadBank::padMute, true);
    rig.close();
    EXPECT_TRUE (p.mix.dryMute.load());
}

// The window keeps its fourteen keys from the host (on Windows the framework hands the host every
// key-down the window does not claim): claimed on the way down, up and as a key press. With Ctrl,
// Alt or Cmd held they are the host's: passed on, and the siren plays nothing. Other keys pass on.
TEST (ComputerKeyboard, ShortcutKeysAreClaimedUnlessACommandKeyIsHeld)
{
    EditorRig rig;
    auto& editor = rig.open();
    auto& p = rig.processor;

    // One key for each of the fourteen pads: space for TRIGGER, the letters for the named pads and
    // 1 to 4 for the slots.
    const int shortcuts[] { keySpace, 'W', 'S', 'R', 'D', 'E', 'H', 'I', 'M', 'C', '1', '2', '3', '4' };

    const auto nothingPlays = [&]
    {
        EXPECT_FALSE (p.sirenEngine.gate.load());
        for (auto& flag : p.padFlags)
            EXPECT_EQ (flag.load(), 0);
        EXPECT_EQ (p.crashRequest.load(), 0);
        EXPECT_FALSE (p.mix.dryMute.load());
        EXPECT_EQ (p.tapeDelay.hold.load(), 0);
        EXPECT_FALSE (editor.sirenPanel->spinHeld);
        EXPECT_FALSE (editor.sirenPanel->holdButton.getToggleState());
        for (int pad = 0; pad < PadBank::numPads; ++pad)
            EXPECT_FALSE (editor.padBank->isPadLit ((PadBank::PadId) pad)) << "pad " << pad;
    };

    for (int code : shortcuts)
    {
        SCOPED_TRACE ("key " + std::to_string (code));
        // The text character a KeyPress carries for a letter is its lower-case form.
        const auto lower = (juce::juce_wchar) juce::CharacterFunctions::toLowerCase ((juce::juce_wchar) code);

        rig.modifiers = {};
        rig.keysDown = { code };
        EXPECT_TRUE (editor.keyStateChanged (true));
        // A second key-down with the same key held, as auto-repeat sends, is still claimed.
        EXPECT_TRUE (editor.keyStateChanged (true)) << "an auto-repeat";
        // The key press is claimed whether its text character is upper or lower case, and also
        // with Shift held.
        EXPECT_TRUE (editor.keyPressed (juce::KeyPress (code, {}, lower)));
        EXPECT_TRUE (editor.keyPressed (juce::KeyPress (lower, {}, lower)));
        EXPECT_TRUE (editor.keyPressed (juce::KeyPress (code, juce::ModifierKeys::shiftModifier, 0)));
        rig.keysDown.clear();
        EXPECT_TRUE (editor.keyStateChanged (false));
        // With nothing left held, a second key-up has nothing to let go of and is not claimed.
        EXPECT_FALSE (editor.keyStateChanged (false)) << "already let go";

        // Ctrl, Alt, Cmd and Ctrl+Shift each hand the key to the host; Shift alone does not, as
        // shown above.
        for (int modifier : { (int) juce::ModifierKeys::ctrlModifier, (int) juce::ModifierKeys::altModifier,
                              (int) juce::ModifierKeys::commandModifier,
                              juce::ModifierKeys::ctrlModifier | juce::ModifierKeys::shiftModifier })
        {
            SCOPED_TRACE ("modifiers " + std::to_string (modifier));
            rig.modifiers = juce::ModifierKeys (modifier);
            rig.keysDown = { code };
            EXPECT_FALSE (editor.keyStateChanged (true));
            EXPECT_FALSE (editor.keyPressed (juce::KeyPress (code, juce::ModifierKeys (modifier), 0)));

            // Three polls with the modified key held must not play anything either.
            for (int poll = 0; poll < 3; ++poll)
                rig.tick();
            nothingPlays();

            rig.keysDown.clear();
            EXPECT_FALSE (editor.keyStateChanged (false));
            rig.tick();
            nothingPlays();
        }
    }

    // Other keys are the host's.
    rig.modifiers = {};
    // Keys outside the table: other letters and digits, a function key, the number pad, Return,
    // Escape and Tab.
    for (int code : { (int) 'X', (int) 'A', (int) '5', (int) '0', (int) juce::KeyPress::F5Key, (int) juce::KeyPress::numberPad1,
                      (int) juce::KeyPress::returnKey, (int) juce::KeyPress::escapeKey, (int) juce::KeyPress::tabKey })
    {
        SCOPED_TRACE ("other key " + std::to_string (code));
        rig.keysDown = { code };
        EXPECT_FALSE (editor.keyStateChanged (true));
        EXPECT_FALSE (editor.keyPressed (juce::KeyPress (code)));
        rig.keysDown.clear();
        EXPECT_FALSE (editor.keyStateChanged (false));
    }

    // Without a modifier the same key still plays through the poll.
    rig.key ('W', true);
    EXPECT_EQ (p.padFlags[0].load(), 1);
    // Ctrl is pressed while W is still held, and the next poll lets go of the wail.
    rig.modifiers = juce::ModifierKeys (juce::ModifierKeys::ctrlModifier);
    rig.tick();
    EXPECT_EQ (p.padFlags[0].load(), 0) << "Ctrl pressed while W is held lets go of the wail";
}

//==============================================================================
namespace
{
    // Note 47 is the note that freezes the echo in the cases below; controller 20 is the one that
    // gets learned.
    constexpr int freezeNote = 47, learnedController = 20;

    /** An open editor over a prepared processor whose blocks run the note map and the learned bindings. */
    struct PlayedEditorRig : PlayingEditorRig
    {
        // One tick at construction makes the editor mirror the processor's state before any case
        // begins.
        PlayedEditorRig() { tick(); }

        /** A controller in a block, then the processor's timer, which hands it to learn and the learned bindings. */
        void controller (int value)
        {
            // Sent on MIDI channel 1.
            block ({ juce::MidiMessage::controllerEvent (1, learnedController, value) });
            processor.timerCallback();
        }

        // A full left click, mouse-down and mouse-up, on the pad with that id.
        void clickPad (PadBank::PadId id) { click (*editor->padBank->pads[(int) id], false); }
    };

}

// A latching pad turns over what the engine holds, also when something else changed it since the
// window's last tick (the pad then still shows the old state): a click there must not set the
// state the engine already has. The keys share the path.
TEST (LatchingPads, AClickBeforeTheNextTickTurnsOverWhatTheEngineHolds)
{
    using Rig = PlayedEditorRig;
    const struct
    {
        const char* what;
        PadBank::PadId pad;
        int key;
        bool latchedFirst;                  // latched from the pad (and ticked) before the change
        // Changes the engine's state from outside the window, through notes or the learned
        // controller.
        std::function<void (Rig&)> elsewhere;
        // Reads what the engine actually holds, which is the state the pad is expected to turn
        // over.
        std::function<bool (Rig&)> engineHolds;
    } cases[] {
        { "INF after note 47 froze the echo", PadBank::padInf, 'I', false,
          [] (Rig& r) { r.block ({ juce::MidiMessage::noteOn (1, freezeNote, (juce::uint8) 100) }); },
          [] (Rig& r) { return r.processor.tapeDelay.hold.load(); } },
        { "INF after note 47 ended its freeze", PadBank::padInf, 'I', true,
          [] (Rig& r)
          {
              r.block ({ juce::MidiMessage::noteOn (1, freezeNote, (juce::uint8) 100) });
              r.block ({ juce::MidiMessage::noteOff (1, freezeNote) });
          },
          [] (Rig& r) { return r.processor.tapeDelay.hold.load(); } },
        { "HOLD after a gate note-off let go of it", PadBank::padHold, 'H', true,
          [] (Rig& r)
          {
              r.block ({ juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100) });
              r.block ({ juce::MidiMessage::noteOff (1, 60) });
          },
          [] (Rig& r) { return r.processor.holdLatch.load() != 0; } },
        { "MUTE after a learned controller switched it on", PadBank::padMute, 'M', false,
          [] (Rig& r) { r.controller (127); r.controller (0); },
          [] (Rig& r) { return r.processor.mix.dryMute.load(); } },
    };

    // Every case runs once with a click and once with its key, each on a fresh rig, so the two
    // runs do not share state.
    for (const auto& c : cases)
    {
        for (const bool withKey : { false, true })
        {
            SCOPED_TRACE (juce::String (c.what) + (withKey ? ", key" : ", click"));
            Rig rig;
            auto& bank = *rig.editor->padBank;

            if (c.pad == PadBank::padMute)
            {
                // The learn step arms "mute" and binds controller 20 with a 127-then-0 pair; the
                // learning pair itself must leave MUTE off.
                auto& registry = rig.processor.learnRegistry;
                registry.learnMode = true;
                registry.arm ("mute");
                rig.controller (127);
                rig.controller (0);
                registry.learnMode = false;
                ASSERT_TRUE (registry.hasMappings());
                ASSERT_FALSE (rig.processor.mix.dryMute.load());
            }

            if (c.latchedFirst)
            {
                // The block lets the engine take the click, and the tick makes the pad mirror it.
                rig.clickPad (c.pad);
                rig.block();
                rig.tick();
                ASSERT_TRUE (c.engineHolds (rig));
                ASSERT_TRUE (bank.isPadLit (c.pad));
            }

            c.elsewhere (rig);
            // After the outside change the engine holds the opposite of latchedFirst, while the
            // pad still shows latchedFirst. For example, with INF and no latch first, note 47 sets
            // hold to true while the pad stays dark.
            ASSERT_EQ (c.engineHolds (rig), ! c.latchedFirst) << "the change elsewhere";
            ASSERT_EQ (bank.isPadLit (c.pad), c.latchedFirst) << "no tick has mirrored it yet";

            if (withKey)
            {
                rig.key (c.key, true);
                rig.key (c.key, false);
            }
            else
            {
                rig.clickPad (c.pad);
            }

            // The press turns over the engine's real state, so it ends at latchedFirst; in the INF
            // example hold goes back to false, and the pad light never changes.
            EXPECT_EQ (c.engineHolds (rig), c.latchedFirst) << "the press set what the engine already held";
            EXPECT_EQ (bank.isPadLit (c.pad), c.latchedFirst);

            // A further block and tick must keep the same state and not turn it over a second
            // time.
            rig.block();
            rig.tick();
            EXPECT_EQ (c.engineHolds (rig), c.latchedFirst);
            EXPECT_EQ (bank.isPadLit (c.pad), c.latchedFirst);

            if (c.pad == PadBank::padHold)
            {
                // With HOLD latched, the siren gate is open.
                EXPECT_TRUE (rig.processor.sirenEngine.gate.load()) << "a latched HOLD sounds";
            }

            if (c.pad == PadBank::padInf)
            {
                // The mini delay's INF button mirrors the same latch.
                EXPECT_EQ (rig.editor->sirenPanel->miniDelay->infButton.getToggleState(), c.latchedFirst);
            }
        }
    }
}
