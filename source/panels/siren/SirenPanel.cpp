#include "panels/siren/SirenPanel.h"

#include "dsp/SirenEngine.h"
#include "processor/MixState.h"

SirenPanel::SirenPanel (SirenEngine* sirenEngine, MixState* mixState, bool)
    : engine (sirenEngine), mix (mixState)
{
    setComponentID ("siren");
    holdButton.setClickingTogglesState (true);
    miniDelay = std::make_unique<MiniDelayControls> (mix != nullptr ? mix->delay : nullptr, "DELAY");
    addChildComponent (*miniDelay);
}

SirenPanel::~SirenPanel() = default;

void SirenPanel::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff15120d));
}

void SirenPanel::refreshFromEngine() {}
void SirenPanel::updatePresetLabel() {}
void SirenPanel::initDefaultSlots() {}
void SirenPanel::assignSlot (int) {}
void SirenPanel::recallSlot (int) {}
void SirenPanel::setAction (const juce::String&, bool) {}
