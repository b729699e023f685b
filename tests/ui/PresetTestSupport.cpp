#include "ui/PresetTestSupport.h"
#include "ui/PresetsFolder.h"
#include "ui/SharedLookAndFeelTest.h"

namespace PresetTestSupport
{
    namespace
    {
        void describeInto (const juce::PopupMenu& menu, const std::string& indent, std::vector<std::string>& lines)
        {
            for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
            {
                const auto& item = it.getItem();

                if (item.isSeparator)
                {
                    lines.push_back (indent + "---");
                }
                else if (item.isSectionHeader)
                {
                    lines.push_back (indent + "# " + item.text.toStdString());
                }
                else if (item.subMenu != nullptr)
                {
                    lines.push_back (indent + "> " + item.text.toStdString());
                    describeInto (*item.subMenu, indent + "  ", lines);
                }
                else
                {
                    lines.push_back (indent + std::to_string (item.itemID) + " " + item.text.toStdString()
                                     + (item.isTicked ? " *" : "") + (item.isEnabled ? "" : " (disabled)"));
                }
            }
        }
    }

    std::vector<std::string> describe (const juce::PopupMenu& menu)
    {
        std::vector<std::string> lines;
        describeInto (menu, "", lines);
        return lines;
    }

    std::vector<int> allItemIds (const juce::PopupMenu& menu)
    {
        std::vector<int> ids;

        for (juce::PopupMenu::MenuItemIterator it (menu, true); it.next();)
            if (it.getItem().itemID != 0)
                ids.push_back (it.getItem().itemID);

        return ids;
    }

    juce::File presetFile (const juce::String& fileName, const juce::String& text)
    {
        presetsFolder().createDirectory();
        auto file = presetsFolder().getChildFile (fileName);
        file.replaceWithText (text);
        return file;
    }

    bool pumpUntil (const std::function<bool()>& done)
    {
        for (int i = 0; i < 100 && ! done(); ++i)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (20);

        return done();
    }

    void pump()
    {
        juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    }

    juce::AlertWindow* openAlert()
    {
        auto& modal = *juce::ModalComponentManager::getInstance();

        for (int i = 0; i < modal.getNumModalComponents(); ++i)
            if (auto* alert = dynamic_cast<juce::AlertWindow*> (modal.getModalComponent (i)))
                return alert;

        return nullptr;
    }

    AlertRecorder::AlertRecorder()
        : previousDefault (&juce::LookAndFeel::getDefaultLookAndFeel())
    {
        juce::LookAndFeel::setDefaultLookAndFeel (this);
    }

    AlertRecorder::~AlertRecorder()
    {
        juce::LookAndFeel::setDefaultLookAndFeel (previousDefault);
    }

    juce::AlertWindow* AlertRecorder::createAlertWindow (const juce::String& title, const juce::String& message,
                                                         const juce::String& button1, const juce::String& button2,
                                                         const juce::String& button3, juce::MessageBoxIconType iconType,
                                                         int numButtons, juce::Component* associatedComponent)
    {
        alerts.push_back ({ title, message, button1, button2, iconType });
        return LookAndFeel_V4::createAlertWindow (title, message, button1, button2, button3, iconType, numButtons,
                                                  associatedComponent);
    }

    bool screenAvailable()
    {
        return displayAvailable();
    }
}
