/*
 * Helpers for preset UI tests: they flatten pop-up menus to text, write preset files, and redirect
 * HOME for a scope. They also place a named pipe whose watchdog thread keeps releasing readers,
 * lower the file size limit, run the message loop, and find or answer modal alerts, dialogs and
 * open menus. Several helpers change process-wide state (HOME, the default look-and-feel, the file
 * size limit, leak checking) and put it back only in a matching destructor or call. So ScopedHome
 * and AlertRecorder lifetimes must nest, and each beginScreenTest needs its endScreenTest.
 */
#include "ui/PresetTestSupport.h"
#include "ui/PresetsFolder.h"
#include "ui/SharedLookAndFeelTest.h"
#include "support/SignalMeasure.h"

#include <gtest/gtest.h>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#if defined (__SANITIZE_ADDRESS__)
 #include <sanitizer/lsan_interface.h>
#endif

namespace PresetTestSupport
{
    namespace
    {
        // Recurses into sub-menus with two more spaces of indent, so a ticked item 3 "Init" inside
        // one sub-menu becomes "  3 Init *".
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

        // The true flag makes the iterator descend into sub-menus; entries whose id is 0 are left
        // out.
        for (juce::PopupMenu::MenuItemIterator it (menu, true); it.next();)
            if (it.getItem().itemID != 0)
                ids.push_back (it.getItem().itemID);

        return ids;
    }

    juce::File presetFile (const juce::String& fileName, const juce::String& text)
    {
        // The folder is created first so the write cannot fail for want of it; replaceWithText
        // overwrites any existing file of that name.
        presetsFolder().createDirectory();
        auto file = presetsFolder().getChildFile (fileName);
        file.replaceWithText (text);
        return file;
    }

    ScopedHome::ScopedHome (const juce::File& folder)
    {
        // Whether HOME was set is remembered, so the destructor can unset it rather than leave it
        // set to an empty value.
        if (const char* current = std::getenv ("HOME"))
        {
            hadHome = true;
            previous = juce::CharPointer_UTF8 (current);
        }

        setenv ("HOME", folder.getFullPathName().toRawUTF8(), 1);
    }

    ScopedHome::~ScopedHome()
    {
        if (hadHome)
            setenv ("HOME", previous.toRawUTF8(), 1);
        else
            unsetenv ("HOME");
    }

    juce::File presetFile (const PresetFormat& format, const juce::String& name, const juce::String& attributes)
    {
        // For example, rootTag "Preset" and attributes `gain="1"` give the text `<Preset
        // gain="1"/>` in the file name plus "." plus the extension.
        return presetFile (name + "." + format.extension, "<" + juce::String (format.rootTag) + " " + attributes + "/>");
    }

    FifoGuard::FifoGuard (const juce::File& fifo) : path (fifo.getFullPathName())
    {
        // Without the pipe every check on it would pass without testing anything.
        if (::mkfifo (path.toRawUTF8(), 0600) != 0)
        {
            // errno is copied at once, because streaming the failure message may overwrite it; the
            // guard still starts its thread after a failure.
            const int error = errno;
            ADD_FAILURE() << "mkfifo " << path << ": " << std::strerror (error);
        }

        // The thread works on its own copy of the path and polls every 5 ms until the destructor
        // sets finished.
        watchdog = std::thread ([this, rawPath = path.toStdString()]
        {
            // The write end, opened without blocking, opens only while a reader has the pipe open or
            // waits in its open; closing it at once hands that reader the end of the data. Replacing
            // the pipe by a file would not release it: that never opens the pipe.
            while (! finished)
            {
                // Under POSIX, a non-blocking open of the write end fails with ENXIO while no
                // reader is present, so success means some reader was there.
                const int writer = ::open (rawPath.c_str(), O_WRONLY | O_NONBLOCK);

                if (writer >= 0)
                {
                    hadToUnblock = true;
                    ::close (writer);
                }

                std::this_thread::sleep_for (std::chrono::milliseconds (5));
            }
        });
    }

    FifoGuard::~FifoGuard()
    {
        // finished is set before join, so the thread leaves its loop within one sleep of about 5
        // ms.
        finished = true;
        watchdog.join();
    }

    bool makeLink (const juce::File& link, const juce::String& target)
    {
        // Returns false without touching anything if something already exists at the link path.
        return ! link.exists() && juce::File::createSymbolicLink (link, target, false);
    }

    void withFileSizeLimit (long maxBytes, const std::function<void()>& write)
    {
        // SIGXFSZ is ignored while the limit is lowered, so a write past it fails with EFBIG
        // instead of killing the test process; only the soft limit is changed.
        rlimit saved {};
        ::getrlimit (RLIMIT_FSIZE, &saved);
        auto* previousHandler = std::signal (SIGXFSZ, SIG_IGN);
        rlimit small = saved;
        small.rlim_cur = (rlim_t) maxBytes;
        ::setrlimit (RLIMIT_FSIZE, &small);

        write();

        ::setrlimit (RLIMIT_FSIZE, &saved);
        // The limit and then the signal handler are restored, in reverse order of setting them.
        std::signal (SIGXFSZ, previousHandler);
    }

    bool pumpUntil (const std::function<bool()>& done)
    {
        // Runs at most 100 rounds of 20 ms, about two seconds, and checks done once more
        // afterwards so a condition met in the last round still yields true.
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

        // Returns the first modal component that is an AlertWindow, or nullptr when there is none.
        for (int i = 0; i < modal.getNumModalComponents(); ++i)
            if (auto* alert = dynamic_cast<juce::AlertWindow*> (modal.getModalComponent (i)))
                return alert;

        return nullptr;
    }

    bool pickInOpenMenu (int downPresses)
    {
        auto& desktop = juce::Desktop::getInstance();

        // Walks the desktop from the last component backwards and drives only the first visible
        // window named "menu"; the result is whatever its handling of the return key reports.
        for (int i = desktop.getNumComponents(); --i >= 0;)
        {
            auto* window = desktop.getComponent (i);

            if (window == nullptr || window->getName() != "menu" || ! window->isVisible())
                continue;

            for (int k = 0; k < downPresses; ++k)
                window->keyPressed (juce::KeyPress (juce::KeyPress::downKey));

            return window->keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
        }

        return false;
    }

    juce::FileChooserDialogBox* openFileDialog()
    {
        auto& modal = *juce::ModalComponentManager::getInstance();

        for (int i = 0; i < modal.getNumModalComponents(); ++i)
            if (auto* box = dynamic_cast<juce::FileChooserDialogBox*> (modal.getModalComponent (i)))
                return box;

        return nullptr;
    }

    // The previous default is captured before this object installs itself, and the destructor
    // reinstates it.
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
        // Only the title, message, first two buttons and icon are recorded; the base class still
        // builds the real window, so the alert still opens.
        alerts.push_back ({ title, message, button1, button2, iconType });
        return LookAndFeel_V4::createAlertWindow (title, message, button1, button2, button3, iconType, numButtons,
                                                  associatedComponent);
    }

    bool beginScreenTest()
    {
       #if defined (__SANITIZE_ADDRESS__)
        // Leak checking is paused even when no display is found, so endScreenTest must still be
        // called to re-enable it.
        __lsan_disable();
       #endif

        return displayAvailable();
    }

    void endScreenTest()
    {
        closeAlerts();

       #if defined (__SANITIZE_ADDRESS__)
        __lsan_enable();
       #endif
    }

    void answerAlert (const char* button)
    {
        auto* alert = openAlert();
        // ASSERT_NE returns from this function on failure, so no click is attempted on a missing
        // box.
        ASSERT_NE (alert, nullptr) << "no alert box to answer";
        alert->triggerButtonClick (button);
        // After the box closes, one more pump lets its answer callback run.
        EXPECT_TRUE (pumpUntil ([] { return openAlert() == nullptr; }));
        pump();
    }

    void closeAlerts()
    {
        // Closes at most eight alerts, each with result 0, then runs messages so they are
        // dismissed.
        for (int i = 0; i < 8; ++i)
            if (auto* alert = openAlert())
                alert->exitModalState (0);

        pump();
    }

    bool rendersFiniteFromNoise (const std::function<void (const juce::AudioBuffer<float>& noise,
                                                           juce::AudioBuffer<float>& out)>& process)
    {
        // The fixed seed 7 makes every run feed the same noise: 40 stereo blocks of 512 samples in
        // [-1, 1).
        juce::AudioBuffer<float> noise (2, 512), out (2, 512);
        juce::Random random (7);

        for (int n = 0; n < 40; ++n)
        {
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < noise.getNumSamples(); ++i)
                    noise.setSample (ch, i, random.nextFloat() * 2.0f - 1.0f);

            // out is cleared before each call, so samples from an earlier block cannot be counted
            // again; the first non-finite block ends the check with false.
            out.clear();
            process (noise, out);

            if (! SignalMeasure::allFinite (out))
                return false;
        }

        return true;
    }
}
