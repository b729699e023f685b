// The editor's MIDI-learn interface: arming targets by clicking controls, erasing mappings, the
// editor's own learn targets, and the pulse, badges, flash and toast drawn over the window.
#include "editor/KlaxmoorAudioProcessorEditor.h"

#include "processor/KlaxmoorAudioProcessor.h"
#include "ui/DrawingHelpers.h"
#include "ui/LearnHighlight.h"

#include <cmath>
#include <optional>

namespace
{
    constexpr juce::uint32 flashMs = 550;
    constexpr juce::uint32 toastMs = 2200;
    constexpr juce::uint32 toastFadeMs = 400;
    constexpr juce::uint32 learnButtonColour = 0xffaa44ff;

    struct LearnRow { const char* componentId; const char* targetKey; };

    constexpr LearnRow learnTable[] {
        { "siren_pitch", "dr1Pitch" },      { "siren_rate", "dr1Speed" },     { "siren_mod_depth", "dr1Depth" },
        { "siren_volume", "sirenVol" },     { "siren_charge", "dr1Charge" },  { "siren_fall", "dr1Fall" },
        { "siren_shape", "dr1Shape" },      { "siren_tone", "dr1Tone" },      { "siren_drive", "dr1Drive" },
        { "siren_decay", "dr1Decay" },      { "siren_dly_send", "dlySend" },  { "siren_rvb_send", "rvbSend" },
        { "pad_trigger", "gate" },          { "pad_fast", "wailFast" },       { "pad_slow", "wailSlow" },
        { "pad_rise", "riseHold" },         { "pad_dive", "diveHold" },       { "pad_crash", "crash" },
        { "pad_inf", "inf" },               { "pad_mute", "mute" },           { "pad_hold", "ui_hold" },
        { "pad_spin", "ui_spin" },          { "pad_s1", "ui_slot1" },         { "pad_s2", "ui_slot2" },
        { "pad_s3", "ui_slot3" },           { "pad_s4", "ui_slot4" },
    };

    // Every open editor of the process (message thread only). The learn globals are shared by all
    // of them: each editor keeps them true to every editor still open, so closing one never
    // undoes another's learn mode or badges.
    juce::Array<KlaxmoorAudioProcessorEditor*>& openEditors()
    {
        static juce::Array<KlaxmoorAudioProcessorEditor*> editors;
        return editors;
    }

    bool anyEditorLearning()
    {
        for (auto* e : openEditors())
            if (e->audioProcessor.learnRegistry.learnMode.load())
                return true;

        return false;
    }

    // Signed, so a deadline still ends when the millisecond counter wraps (every 49.7 days).
    bool isBefore (juce::uint32 now, juce::uint32 deadline)
    {
        return (juce::int32) (deadline - now) > 0;
    }

    // Visible all the way up to the editor: showing as far as this window goes (also when the
    // window is painted into an image rather than onto the screen).
    bool visibleWithin (const juce::Component& c, const juce::Component& editor)
    {
        for (auto* q = &c; q != nullptr; q = q->getParentComponent())
        {
            if (q == &editor)
                return true;
            if (! q->isVisible())
                return false;
        }

        return false;
    }

    // True when `cover`, shown in front of its sibling q, lies over all of `area` (in their parent).
    bool liesOver (const juce::Component& cover, const juce::Component& q, juce::Rectangle<int> area)
    {
        auto* parent = q.getParentComponent();
        return &cover != &q && cover.isVisible() && cover.getParentComponent() == parent
            && parent->getIndexOfChildComponent (&cover) > parent->getIndexOfChildComponent (&q)
            && cover.getBounds().contains (area);
    }

    // Where a control's badge, ring or flash goes: its bounds in the editor, or nothing when no
    // part of it can be seen: hidden or clipped away by an ancestor (the engine knobs of the
    // collapsed siren panel keep an area of one pixel in a panel of none, and their sliders their
    // whole size within it), or under the open quick guide, over which the editor would draw them.
    // Paint and repaint both ask it, and only for controls that draw something: it walks up to the
    // editor.
    std::optional<juce::Rectangle<int>> seenBounds (const juce::Component& c, const KlaxmoorAudioProcessorEditor& editor)
    {
        const auto* guide = editor.helpOverlay.get();
        auto shown = c.getLocalBounds();

        for (auto* q = &c; q != &editor; q = q->getParentComponent())
        {
            auto* parent = q->getParentComponent();

            if (parent == nullptr || ! q->isVisible())
                return std::nullopt;

            shown = parent->getLocalArea (q, shown).getIntersection (parent->getLocalBounds());

            if (shown.isEmpty() || (guide != nullptr && liesOver (*guide, *q, shown)))
                return std::nullopt;
        }

        return editor.getLocalArea (&c, c.getLocalBounds());
    }

    // Repaints a component's area less an inner rectangle that its pulse never reaches.
    void repaintAround (juce::Component& c, juce::Rectangle<int> inner)
    {
        const auto outer = c.getLocalBounds();
        inner = inner.getIntersection (outer);

        if (inner.isEmpty())
        {
            c.repaint();
            return;
        }

        c.repaint (outer.withBottom (inner.getY()));
        c.repaint (outer.withTop (inner.getBottom()));
        c.repaint (inner.withX (outer.getX()).withRight (inner.getX()));
        c.repaint (inner.withX (inner.getRight()).withRight (outer.getRight()));
    }

    // Repaints where a control's learn pulse lies, if it draws one: the pulse is all that changes,
    // and the faces and dials within it stay as they were. A button's or pad's pulse outlines its
    // face, a few pixels inside its edge; a knob's rings lie just outside its dots, beyond the
    // square inscribed in the circle they leave free.
    void repaintPulseOf (juce::Component& c)
    {
        if (auto* slider = dynamic_cast<juce::Slider*> (&c); slider != nullptr && slider->isRotary())
        {
            const auto dial = slider->getLookAndFeel().getSliderLayout (*slider).sliderBounds.toFloat();
            const float free = 0.95f * juce::jmin (dial.getWidth(), dial.getHeight()) / 2.0f + 1.0f;
            const float half = free / juce::MathConstants<float>::sqrt2;
            const auto centre = dial.getCentre();
            repaintAround (c, { (int) std::ceil (centre.x - half), (int) std::ceil (centre.y - half),
                                (int) std::floor (2.0f * half) - 1, (int) std::floor (2.0f * half) - 1 });
        }
        else if (dynamic_cast<juce::Button*> (&c) != nullptr || dynamic_cast<PadBank::Pad*> (&c) != nullptr)
        {
            repaintAround (c, c.getLocalBounds().reduced (4));
        }
    }

    // Repaints the pulses of the parent's parts at any depth: of those that pulse now, or of all of
    // them (a control's parts stop or start pulsing when its binding comes or goes).
    void repaintLearnPulses (juce::Component& parent, bool pulsingOnly = true)
    {
        for (auto* c : parent.getChildren())
        {
            if (! c->isVisible() || c->getWidth() <= 0 || c->getHeight() <= 0)
                continue;

            if (! pulsingOnly || isMidiLearnCandidate (*c))
                repaintPulseOf (*c);

            repaintLearnPulses (*c, pulsingOnly);
        }
    }

    // A mapped control's badge, at the top right of its bounds in the editor.
    juce::Rectangle<float> badgeArea (juce::Rectangle<int> bounds, const juce::String& label, const juce::Font& font)
    {
        const int bw = juce::jmax (18, (int) std::ceil (font.getStringWidthFloat (label)) + 8);
        return { (float) juce::jmax (bounds.getRight() - bw - 1, bounds.getX()), (float) bounds.getY() + 1.0f, (float) bw, 13.0f };
    }

    juce::Font badgeFont() { return monospacedFont (9.5f, juce::Font::bold); }

    KlaxmoorAudioProcessorEditor* editorHolding (const juce::Component* c)
    {
        for (auto* e : openEditors())
            if (c != nullptr && (e == c || e->isParentOf (c)))
                return e;

        return nullptr;
    }

    // Asked of a control in any open window: the editor holding it answers from its own registry.
    bool isMappedInItsEditor (const juce::Component* c)
    {
        auto* e = editorHolding (c);
        return e != nullptr && e->isMapped (c);
    }

    // A window that is not learning shows no learnable controls, whichever other window is; a
    // control in no window follows the process-wide state.
    bool isLearningInItsEditor (const juce::Component* c)
    {
        auto* e = editorHolding (c);
        return e == nullptr || e->audioProcessor.learnRegistry.learnMode.load();
    }
}

//==============================================================================
void KlaxmoorAudioProcessorEditor::LearnMouseListener::mouseDown (const juce::MouseEvent& e)
{
    if (editor != nullptr)
        editor->handleLearnClick (e.eventComponent, e.mods.isRightButtonDown());
}

//==============================================================================
void KlaxmoorAudioProcessorEditor::installLearnHooks()
{
    auto& registry = audioProcessor.learnRegistry;
    registry.onLearned = [this] (const juce::String& key, int number, int channel) { onMappingLearned (key, number, channel); };

    registry.registerTarget ("ui_hold", "Siren Hold",
                             [this] (float v) { sirenPanel->setAction ("siren_hold", v > 0.5f); },
                             [this] { return sirenPanel->isHoldLatched() ? 1.0f : 0.0f; },
                             true, false);
    registry.registerTarget ("ui_spin", "Echo Spin",
                             [this] (float v) { sirenPanel->setAction ("siren_spin", v > 0.5f); },
                             [this] { return sirenPanel->spinHeld ? 1.0f : 0.0f; },
                             false, true);

    for (int slot = 0; slot < 4; ++slot)
        registry.registerTarget ("ui_slot" + juce::String (slot + 1), "Slot S" + juce::String (slot + 1),
                                 [this, slot] (float v) { triggerPad ((PadBank::PadId) (PadBank::padS1 + slot), v > 0.5f); },
                                 [] { return 0.0f; },
                                 false, true);

    // The window's first paint shows the bindings as they are now.
    shownMappingsVersion = registry.getMappingsVersion();
    shownMappingLabels = registry.mappingLabels();

    openEditors().addIfNotAlreadyThere (this);
    midiLearnIsMappedHook = isMappedInItsEditor;
    midiLearnIsOnForHook = isLearningInItsEditor;
}

void KlaxmoorAudioProcessorEditor::removeLearnHooks()
{
    if (learnListener != nullptr && learnListenerInstalled)
        juce::Desktop::getInstance().removeGlobalMouseListener (learnListener.get());

    learnListenerInstalled = false;

    auto& registry = audioProcessor.learnRegistry;
    registry.onLearned = nullptr;
    registry.unregisterTargetsWithPrefix ("ui_");
    registry.cancelArm();
    registry.learnMode.store (false);

    openEditors().removeAllInstancesOf (this);

    // Only what this window set: another open window keeps its learn mode, arm and badges.
    clearArmedControlShownHere();
    midiLearnActive = anyEditorLearning();

    if (openEditors().isEmpty())
    {
        midiLearnIsMappedHook = nullptr;
        midiLearnIsOnForHook = nullptr;
    }
}

void KlaxmoorAudioProcessorEditor::clearArmedControlShownHere()
{
    if (auto* armed = midiLearnArmedComponent.getComponent())
        if (armed == this || isParentOf (armed))
            midiLearnArmedComponent = nullptr;
}

//==============================================================================
juce::String KlaxmoorAudioProcessorEditor::learnTargetForComponentId (const juce::String& componentId)
{
    if (componentId.isEmpty())
        return {};

    for (const auto& row : learnTable)
        if (componentId == row.componentId)
            return row.targetKey;

    return {};
}

juce::String KlaxmoorAudioProcessorEditor::findLearnTarget (const juce::Component* c)
{
    for (auto* q = c; q != nullptr; q = q->getParentComponent())
        if (auto key = learnTargetForComponentId (q->getComponentID()); key.isNotEmpty())
            return key;

    return {};
}

bool KlaxmoorAudioProcessorEditor::isMapped (const juce::Component* c) const
{
    // Asked for every pulsing control on every paint in learn mode: nothing to look up while
    // nothing is bound.
    if (! audioProcessor.learnRegistry.hasMappings())
        return false;

    const auto target = findLearnTarget (c);
    return target.isNotEmpty() && audioProcessor.learnRegistry.mappingLabel (target).isNotEmpty();
}

void KlaxmoorAudioProcessorEditor::toggleMidiLearn()
{
    const bool on = learnButton->getToggleState();
    auto& registry = audioProcessor.learnRegistry;

    // Another window's armed control keeps its pulse: its registry is still waiting.
    clearArmedControlShownHere();

    if (on)
    {
        registry.learnMode.store (true);

        if (learnListener == nullptr)
            learnListener = std::make_unique<LearnMouseListener> (this);

        if (! learnListenerInstalled)
            juce::Desktop::getInstance().addGlobalMouseListener (learnListener.get());

        learnListenerInstalled = true;
        learnButton->setColour (juce::TextButton::buttonColourId, juce::Colour (learnButtonColour));
    }
    else
    {
        registry.cancelArm();
        registry.learnMode.store (false);

        if (learnListener != nullptr && learnListenerInstalled)
            juce::Desktop::getInstance().removeGlobalMouseListener (learnListener.get());

        learnListenerInstalled = false;
        learnButton->removeColour (juce::TextButton::buttonColourId);
    }

    midiLearnActive = anyEditorLearning();
    repaint();
}

void KlaxmoorAudioProcessorEditor::handleLearnClick (juce::Component* clicked, bool rightButton)
{
    auto& registry = audioProcessor.learnRegistry;

    // The listener hears every click of the process: another window's controls are not ours.
    if (clicked == nullptr || clicked == learnButton.get() || ! registry.learnMode.load()
        || ! (clicked == this || isParentOf (clicked)))
        return;

    const auto target = findLearnTarget (clicked);

    if (target.isEmpty())
        return;

    if (rightButton)
    {
        for (const auto& [key, mapping] : registry.getMappings())
        {
            if (mapping.targetKey == target)
            {
                registry.removeMapping (key);
                break;
            }
        }

        registry.cancelArm();
        clearArmedControlShownHere();
        repaint();
        return;
    }

    // One armed control in the process, shown by the one red pulse: arming here disarms every
    // other window, whose next controller would otherwise complete a learn nobody sees.
    for (auto* other : openEditors())
    {
        if (other != this && other->audioProcessor.learnRegistry.isArmed())
        {
            other->audioProcessor.learnRegistry.cancelArm();
            other->clearArmedControlShownHere();
            other->repaint();
        }
    }

    if (registry.hasTarget (target))
        registry.arm (target);

    juce::Component* armed = clicked;

    for (auto* q = clicked; q != nullptr && q != this; q = q->getParentComponent())
    {
        if (q->getComponentID().isNotEmpty() && findLearnTarget (q) == target)
        {
            armed = q;
            break;
        }
    }

    midiLearnArmedComponent = armed;
    repaint();
}

juce::String KlaxmoorAudioProcessorEditor::learnToastFor (const juce::String& targetKey, int number, int channel) const
{
    const auto targets = audioProcessor.learnRegistry.getTargets();
    const auto found = targets.find (targetKey);
    const auto label = found != targets.end() ? found->second.displayName : targetKey;
    const auto binding = number < 128 ? "CC " + juce::String (number) : "NOTE " + juce::String (number - 128);
    return label + "  ->  " + binding + "  ch " + juce::String (channel + 1);
}

void KlaxmoorAudioProcessorEditor::onMappingLearned (const juce::String& targetKey, int number, int channel)
{
    // The registry ends learn mode with each learn; here it stays on until switched off.
    audioProcessor.learnRegistry.learnMode.store (true);

    const auto now = learnClock();
    learnFlashTarget = midiLearnArmedComponent.getComponent();
    learnFlashUntilMs = now + flashMs;
    learnToastText = learnToastFor (targetKey, number, channel);
    learnToastUntilMs = now + toastMs;

    midiLearnArmedComponent = nullptr;
    repaint();
}

//==============================================================================
void KlaxmoorAudioProcessorEditor::paintOverChildren (juce::Graphics& g)
{
    const auto now = learnClock();

    if (auto* flashed = learnFlashTarget.getComponent())
    {
        if (isBefore (now, learnFlashUntilMs))
        {
            if (const auto seen = seenBounds (*flashed, *this))
            {
                const auto b = seen->toFloat();
                const juce::Rectangle<float> r (b.getX() + 0.5f, b.getY() + 0.5f,
                                                juce::jmax (0.0f, b.getWidth() - 1.0f), juce::jmax (0.0f, b.getHeight() - 1.0f));
                const float fade = juce::jlimit (0.0f, 1.0f, (float) (learnFlashUntilMs - now) / (float) flashMs);
                const float a = ((std::sin ((float) now * 0.03f) * 0.5f + 0.5f) * 0.55f + 0.45f) * fade;
                g.setColour (juce::Colour (0xff22dd66).withAlpha (a * 0.2f));
                g.fillRoundedRectangle (r, 5.0f);
                g.setColour (juce::Colour (0xff22dd66).withAlpha (a));
                g.drawRoundedRectangle (r, 5.0f, 3.0f);
            }
        }
        else
        {
            learnFlashTarget = nullptr;
        }
    }

    if (learnToastText.isNotEmpty())
    {
        if (isBefore (now, learnToastUntilMs))
            drawLearnToast (g, now);
        else
            learnToastText.clear();
    }

    if (! audioProcessor.learnRegistry.learnMode.load())
        return;

    g.setFont (badgeFont());

    if (audioProcessor.learnRegistry.hasMappings())
        drawMappingMarkers (g, *this);

    if (auto* armed = midiLearnArmedComponent.getComponent())
    {
        if (const auto seen = seenBounds (*armed, *this))
        {
            const auto b = seen->toFloat();
            const auto p = (float) (std::sin (learnPulseMilliseconds() * 0.006) * 0.35 + 0.5);
            g.setColour (juce::Colour (0xffff3344).withAlpha (p * 0.85f));
            g.drawRoundedRectangle (b.getX() + 0.5f, b.getY() + 0.5f, juce::jmax (0.0f, b.getWidth() - 1.0f),
                                    juce::jmax (0.0f, b.getHeight() - 1.0f), 5.0f, 2.5f);
            g.setColour (juce::Colour (0xffff3344).withAlpha (p * 0.25f));
            g.drawRoundedRectangle (b.getX() - 3.0f, b.getY() - 3.0f, juce::jmax (0.0f, b.getWidth() + 6.0f),
                                    juce::jmax (0.0f, b.getHeight() + 6.0f), 7.5f, 1.5f);
        }
    }
}

void KlaxmoorAudioProcessorEditor::drawMappingMarkers (juce::Graphics& g, juce::Component& parent)
{
    for (auto* c : parent.getChildren())
    {
        // A control's badge goes on its outermost component: the one whose own ID names the
        // target (its children inherit it). The cheap tests come first, as this runs on every
        // paint in learn mode.
        if (c->isVisible() && c->getWidth() > 0)
        {
            const auto target = learnTargetForComponentId (c->getComponentID());

            if (target.isNotEmpty() && target != findLearnTarget (&parent) && visibleWithin (parent, *this))
            {
                const auto label = audioProcessor.learnRegistry.mappingLabel (target);

                if (const auto bounds = label.isNotEmpty() ? seenBounds (*c, *this) : std::nullopt)
                {
                    const auto badge = badgeArea (*bounds, label, g.getCurrentFont());
                    g.setColour (juce::Colour (0xe0103050));
                    g.fillRoundedRectangle (badge, 3.0f);
                    g.setColour (juce::Colour (0xff66bbff));
                    g.drawRoundedRectangle (badge, 3.0f, 1.0f);
                    g.setColour (juce::Colours::white);
                    g.drawText (label, badge, juce::Justification::centred, false);
                }
            }
        }

        drawMappingMarkers (g, *c);
    }
}

juce::Rectangle<float> KlaxmoorAudioProcessorEditor::learnToastBox() const
{
    const auto font = defaultSansFont (14.0f, juce::Font::bold);
    const int tw = (int) std::ceil (font.getStringWidthFloat (learnToastText));
    const int bw = juce::jmax (200, tw + 44);
    return { (float) ((getWidth() - bw) / 2), (float) (getHeight() - 72), (float) bw, 34.0f };
}

void KlaxmoorAudioProcessorEditor::repaintLearnFeedback()
{
    const auto now = learnClock();

    // The flash pulses while it lasts and the toast changes only while it fades; where either
    // was is repainted once when it ends, also when a paint of another area ended it first.
    juce::Rectangle<int> flash, toast;
    bool toastFading = false;

    if (auto* flashed = learnFlashTarget.getComponent())
    {
        if (! isBefore (now, learnFlashUntilMs))
            learnFlashTarget = nullptr;
        else if (const auto seen = seenBounds (*flashed, *this))
            flash = seen->expanded (2);
    }

    if (learnToastText.isNotEmpty())
    {
        if (! isBefore (now, learnToastUntilMs))
        {
            learnToastText.clear();
        }
        else
        {
            toast = learnToastBox().getSmallestIntegerContainer().expanded (2);
            toastFading = ! isBefore (now + toastFadeMs, learnToastUntilMs);
        }
    }

    if (! flash.isEmpty())
        repaint (flash);

    if (shownFlashArea != flash)
        repaint (shownFlashArea);

    if (toastFading || shownToastArea != toast)
    {
        repaint (toast);
        repaint (shownToastArea);
    }

    shownFlashArea = flash;
    shownToastArea = toast;

    repaintChangedMappings();

    if (! audioProcessor.learnRegistry.learnMode.load())
        return;

    repaintLearnPulses (*this);

    if (auto* armed = midiLearnArmedComponent.getComponent())
        if (const auto seen = seenBounds (*armed, *this))
            repaint (seen->expanded (5));
}

void KlaxmoorAudioProcessorEditor::repaintChangedMappings()
{
    auto& registry = audioProcessor.learnRegistry;
    const auto version = registry.getMappingsVersion();

    if (version == shownMappingsVersion)
        return;

    // The version is read before the labels: a change landing in between moves it again, and the
    // next tick looks once more.
    shownMappingsVersion = version;
    auto labels = registry.mappingLabels();

    // Each target whose badge comes, goes or changes its text, with the labels before and after.
    std::map<juce::String, std::pair<juce::String, juce::String>> changed;

    for (const auto& [target, before] : shownMappingLabels)
    {
        const auto now = labels.find (target);
        const auto after = now != labels.end() ? now->second : juce::String();

        if (after != before)
            changed[target] = { before, after };
    }

    for (const auto& [target, after] : labels)
        if (shownMappingLabels.count (target) == 0)
            changed[target] = { juce::String(), after };

    shownMappingLabels = std::move (labels);

    // Out of learn mode nothing of the bindings is drawn; switching it on repaints the window.
    if (changed.empty() || ! registry.learnMode.load())
        return;

    // A control's ring lies within the component that carries its target's ID, and its badge at
    // that component's top right, past its right edge when the control is narrower than the label.
    const auto font = badgeFont();

    std::function<void (juce::Component&)> repaintControls = [&] (juce::Component& parent)
    {
        for (auto* c : parent.getChildren())
        {
            if (c->isVisible() && c->getWidth() > 0)
            {
                const auto target = learnTargetForComponentId (c->getComponentID());
                const auto found = changed.find (target);

                if (found != changed.end() && target != findLearnTarget (&parent))
                {
                    if (const auto bounds = seenBounds (*c, *this))
                    {
                        c->repaint();

                        for (const auto& label : { found->second.first, found->second.second })
                            if (label.isNotEmpty())
                                repaint (badgeArea (*bounds, label, font).getSmallestIntegerContainer().expanded (1));
                    }
                    else
                    {
                        // Under the open guide the control still shows, faintly, and its pulse
                        // stops or starts with the binding: only where the pulse lies is repainted,
                        // as a tick repaints it. A hidden control's repaints are clipped away by
                        // its ancestors.
                        repaintPulseOf (*c);
                        repaintLearnPulses (*c, false);
                    }
                }
            }

            repaintControls (*c);
        }
    };

    repaintControls (*this);
}

void KlaxmoorAudioProcessorEditor::drawLearnToast (juce::Graphics& g, juce::uint32 now)
{
    const float fade = juce::jlimit (0.0f, 1.0f, (float) (learnToastUntilMs - now) / (float) toastFadeMs);
    const auto font = defaultSansFont (14.0f, juce::Font::bold);
    const auto box = learnToastBox();

    g.setColour (juce::Colour (0xff0e1a0e).withAlpha (fade * 0.92f));
    g.fillRoundedRectangle (box, 8.0f);
    g.setColour (juce::Colour (0xff22dd66).withAlpha (fade * 0.9f));
    g.drawRoundedRectangle (box, 8.0f, 1.5f);
    g.setColour (juce::Colours::white.withAlpha (fade));
    g.setFont (font);
    g.drawText (learnToastText, box, juce::Justification::centred, false);
}
