/*
 * Tests how presets of the three formats are listed, shown in the context menu, decoded, read,
 * written and confirmed. PresetMenu::listFiles takes a snapshot of the presets folder. build turns
 * that snapshot into menu items, and decode maps a chosen id back to an action and a file from the
 * same snapshot. PresetFiles reads with size, encoding and document-type checks, and writes so
 * that a failed write leaves any existing file as it was. PresetPrompts puts a confirmation in
 * front of replacing and deleting. The fixture tests at the end need a display and record alerts
 * so they can be answered by button name.
 */
#include "support/ImageProbe.h"
#include "ui/PresetFiles.h"
#include "ui/PresetMenu.h"
#include "ui/PresetPrompts.h"
#include "ui/PresetTestSupport.h"
#include "ui/PresetsFolder.h"

#include <gtest/gtest.h>
#include <set>

using namespace PresetTestSupport;

namespace
{
    // A minimal complete delay preset with a declaration and CR LF line ends, the shape the writer
    // is checked to produce; its delayMs of 250 is checked after reading.
    const char* const delayText = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<DelayPreset delayMs=\"250\"/>\r\n";

    // Puts an XML declaration with a bare LF before the body, so a document-type body sits where a
    // real file would have it.
    juce::String presetsWith (const juce::String& body)
    {
        return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n" + body;
    }
}

//==============================================================================
TEST (PresetFormats, ExtensionsRootsAndRoomForFiles)
{
    // Each row gives a format's extension, its root element tag, and how many saved files get ids
    // inside the format's own load and delete ranges.
    const struct { const PresetFormat& format; const char* extension; const char* root; int own; } cases[] {
        { PresetFormat::siren, "vxsiren", "SirenPreset", 300 },
        { PresetFormat::delay, "vxdelay", "DelayPreset", 200 },
        { PresetFormat::reverb, "vxverb", "ReverbPreset", 500 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.extension);
        EXPECT_STREQ (c.format.extension, c.extension);
        EXPECT_STREQ (c.format.rootTag, c.root);
        EXPECT_EQ (c.format.filesWithOwnIds(), c.own);

        // The last file that fits keeps the ids the menu has always used; the next one moves out.
        EXPECT_EQ (c.format.loadId (c.own - 1), c.format.loadIdBase + c.own - 1);
        // With delay's own count of 200, file 199 keeps deleteIdBase + 199 and file 200 is the
        // first to leave the format's range.
        EXPECT_EQ (c.format.deleteId (c.own - 1), c.format.deleteIdBase + c.own - 1);
        // The overflow bases are static members of PresetFormat, so every format moves its extra
        // files to the same pair of starting ids.
        EXPECT_EQ (c.format.loadId (c.own), PresetFormat::overflowLoadIdBase);
        EXPECT_EQ (c.format.deleteId (c.own), PresetFormat::overflowDeleteIdBase);
    }

    // presetDialogText maps a dialog value to its title and wildcard; formats carry their own
    // loadDialog and saveDialog values, so both routes reach the same text.
    EXPECT_EQ (presetDialogText (PresetFileDialog::reverbLoad).title, "Load Reverb Preset");
    EXPECT_EQ (presetDialogText (PresetFileDialog::reverbSave).title, "Save Reverb Preset");
    EXPECT_EQ (presetDialogText (PresetFormat::reverb.saveDialog).pattern, "*.vxverb");
    EXPECT_EQ (presetDialogText (PresetFormat::siren.loadDialog).title, "Load Siren Preset");
    EXPECT_EQ (presetDialogText (PresetFormat::delay.saveDialog).title, "Save Delay Preset");
}

TEST (PresetMenus, WithoutFilesNothingFollowsTheFactoryPresets)
{
    ScopedTemporaryHome home;
    // With a fresh temporary home the presets folder holds nothing, so the snapshot is empty.
    const auto files = PresetMenu::listFiles (PresetFormat::delay);
    ASSERT_TRUE (files.isEmpty());

    // describe flattens the menu: each item as id and text, "---" for a separator, "#" for a
    // section header, and ">" for a submenu whose items are indented two spaces. A current row of
    // -1 leaves every factory item unticked.
    const auto lines = describe (PresetMenu::build (PresetFormat::delay, { "ONE", "TWO" }, -1, files));
    // Ids 1, 2 and 3 are save, load and reset for every format; delay's factory rows start at 800.
    const std::vector<std::string> expected { "1 Save Preset...", "2 Load Preset...", "---", "3 Reset to Default (INIT)",
                                              "---", "> Factory Presets", "  800 ONE", "  801 TWO" };
    EXPECT_EQ (lines, expected);
}

TEST (PresetMenus, SavedFilesAndTheirDeletionsInEveryFormat)
{
    ScopedTemporaryHome home;

    // factory is the expected first factory line with its id and tick mark; load and erase are the
    // first ids for saved files and for their deletions. Siren and delay share 100 and 600, while
    // reverb uses 200 and 700 and numbers its factory rows from 10.
    const struct { const PresetFormat& format; const char* factory; int load, erase; } cases[] {
        { PresetFormat::siren, "  900 CLASSIC *", 100, 600 },
        { PresetFormat::delay, "  800 CLASSIC *", 100, 600 },
        { PresetFormat::reverb, "  10 CLASSIC *", 200, 700 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.format.extension);
        const juce::String ext (c.format.extension);
        // Created out of order and in mixed case, so the case-insensitive sort shows: alpha is
        // listed before Beta.
        presetFile ("Beta." + ext, "<x/>");
        presetFile ("alpha." + ext, "<x/>");

        const auto files = PresetMenu::listFiles (c.format);
        // Current row 0 ticks the one factory preset, shown by the trailing star.
        const auto lines = describe (PresetMenu::build (c.format, { "CLASSIC" }, 0, files));
        const auto id = [] (int n) { return std::to_string (n); };
        const std::vector<std::string> expected {
            "1 Save Preset...", "2 Load Preset...", "---", "3 Reset to Default (INIT)", "---",
            "> Factory Presets", c.factory, "---", "# Saved Presets",
            id (c.load) + " alpha", id (c.load + 1) + " Beta", "---",
            "> Delete Preset", "  " + id (c.erase) + " alpha", "  " + id (c.erase + 1) + " Beta" };
        EXPECT_EQ (lines, expected);

        using Action = PresetMenu::Choice::Action;
        // decode resolves ids against the array passed in, so load + 1 is the second listed file,
        // Beta.
        const auto load = PresetMenu::decode (c.format, c.load + 1, files);
        EXPECT_EQ (load.action, Action::loadFile);
        EXPECT_EQ (load.file.getFileName(), "Beta." + ext);

        // The first delete id maps to the first listed file, alpha.
        const auto erase = PresetMenu::decode (c.format, c.erase, files);
        EXPECT_EQ (erase.action, Action::deleteFile);
        EXPECT_EQ (erase.file.getFileName(), "alpha." + ext);

        // decode takes no names, so factoryIdBase + 1 decodes as row 1 even though build was given
        // a single name; it is bounded by numFactory instead.
        const auto factory = PresetMenu::decode (c.format, c.format.factoryIdBase + 1, files);
        EXPECT_EQ (factory.action, Action::factory);
        EXPECT_EQ (factory.factoryRow, 1);

        // Each id lies just outside a range: 0, which is what a dismissed menu answers; a third
        // file and its deletion when only two are listed; one past the last factory row; and a
        // negative id.
        for (const int nothing : { 0, c.load + 2, c.erase + 2, c.format.factoryIdBase + c.format.numFactory, -1 })
            EXPECT_EQ (PresetMenu::decode (c.format, nothing, files).action, Action::none) << nothing;

        EXPECT_EQ (PresetMenu::decode (c.format, 1, files).action, Action::save);
        EXPECT_EQ (PresetMenu::decode (c.format, 2, files).action, Action::load);
        EXPECT_EQ (PresetMenu::decode (c.format, 3, files).action, Action::init);
    }
}

// The menu keeps the list it was built with: an id means the file listed then, whatever happened
// in the folder since.
TEST (PresetMenus, IdsReferToTheListTheMenuWasBuiltWith)
{
    ScopedTemporaryHome home;
    // Only b exists when the snapshot is taken.
    presetFile ("b.vxverb", "<x/>");
    const auto files = PresetMenu::listFiles (PresetFormat::reverb);
    // Added after the listing, so the snapshot lacks it, although a new listing would put it
    // first.
    presetFile ("a.vxverb", "<x/>");

    // Reverb's first load id still names b, the file listed when the menu was built, not the newer
    // a.
    EXPECT_EQ (PresetMenu::decode (PresetFormat::reverb, 200, files).file.getFileName(), "b.vxverb");
    // The next id falls past the one-entry snapshot.
    EXPECT_EQ (PresetMenu::decode (PresetFormat::reverb, 201, files).action, PresetMenu::Choice::Action::none);
}

TEST (PresetMenus, AThousandFilesAllHaveIdsOfTheirOwn)
{
    ScopedTemporaryHome home;

    // Names are padded to four digits so that the sorted listing puts file i at index i in every
    // format.
    for (int i = 0; i < 1000; ++i)
        for (const auto* format : { &PresetFormat::siren, &PresetFormat::delay, &PresetFormat::reverb })
            presetFile ("p" + juce::String (i).paddedLeft ('0', 4) + "." + format->extension, "<x/>");

    for (const auto* format : { &PresetFormat::siren, &PresetFormat::delay, &PresetFormat::reverb })
    {
        SCOPED_TRACE (format->extension);
        const auto files = PresetMenu::listFiles (*format);
        ASSERT_EQ (files.size(), 1000);

        juce::StringArray names;
        // One name per factory row, so build emits every factory id.
        for (int i = 0; i < format->numFactory; ++i)
            names.add ("ROW " + juce::String (i));

        // allItemIds collects the ids of all items, including those inside submenus.
        const auto ids = allItemIds (PresetMenu::build (*format, names, -1, files));
        // Three fixed commands, every factory row, and one load id plus one delete id for each of
        // the 1000 files.
        EXPECT_EQ (ids.size(), (size_t) (3 + format->numFactory + 2000));
        // The set is as large as the list only when no id repeats, including between the own and
        // overflow ranges.
        EXPECT_EQ (std::set<int> (ids.begin(), ids.end()).size(), ids.size()) << "no id twice";

        using Action = PresetMenu::Choice::Action;

        // The first file, the last file with its own ids, the first file with overflow ids, and
        // the last file of all.
        for (const int i : { 0, format->filesWithOwnIds() - 1, format->filesWithOwnIds(), 999 })
        {
            const auto load = PresetMenu::decode (*format, format->loadId (i), files);
            EXPECT_EQ (load.action, Action::loadFile) << i;
            EXPECT_EQ (load.file, files[i]) << i;

            const auto erase = PresetMenu::decode (*format, format->deleteId (i), files);
            EXPECT_EQ (erase.action, Action::deleteFile) << i;
            EXPECT_EQ (erase.file, files[i]) << i;
        }

        for (int row = 0; row < format->numFactory; ++row)
            EXPECT_EQ (PresetMenu::decode (*format, format->factoryIdBase + row, files).factoryRow, row);
    }
}

//==============================================================================
TEST (PresetFileNames, NameAndScreenText)
{
    // nameOf drops only the last extension and keeps spaces; a name without an extension is
    // returned whole.
    EXPECT_EQ (PresetFiles::nameOf (juce::File ("/p/a.b.vxdelay")), "a.b");
    EXPECT_EQ (PresetFiles::nameOf (juce::File ("/p/my echo.vxdelay")), "my echo");
    EXPECT_EQ (PresetFiles::nameOf (juce::File ("/p/plain")), "plain");

    // screenText keeps 16 characters. A 17-character name becomes its first 14 characters plus two
    // dots, still 16 in all, and an empty name shows PRESET.
    EXPECT_EQ (PresetFiles::screenText ("exactly sixteen!"), "exactly sixteen!");
    EXPECT_EQ (PresetFiles::screenText ("seventeen letters"), "seventeen lett..");
    EXPECT_EQ (PresetFiles::screenText (""), "PRESET") << "no name";

    // saveTarget swaps a foreign extension for the format's own, appends one when there is none,
    // and leaves a correct one alone.
    EXPECT_EQ (PresetFiles::saveTarget (juce::File ("/p/my.txt"), PresetFormat::siren), juce::File ("/p/my.vxsiren"));
    EXPECT_EQ (PresetFiles::saveTarget (juce::File ("/p/my echo"), PresetFormat::delay), juce::File ("/p/my echo.vxdelay"));
    EXPECT_EQ (PresetFiles::saveTarget (juce::File ("/p/v.vxverb"), PresetFormat::reverb), juce::File ("/p/v.vxverb"));
}

//==============================================================================
TEST (PresetFileReading, AcceptsOnlyAPresetOfItsOwnKind)
{
    ScopedTemporaryHome home;
    const auto file = presetFile ("a.vxdelay", delayText);

    // read returns the parsed root only when its tag is the format's rootTag.
    auto element = PresetFiles::read (file, PresetFormat::delay);
    ASSERT_NE (element, nullptr);
    EXPECT_EQ (element->getDoubleAttribute ("delayMs"), 250.0);

    // The same file asked for as reverb is refused, because reverb expects ReverbPreset.
    EXPECT_EQ (PresetFiles::read (file, PresetFormat::reverb), nullptr) << "another kind";

    // Each snippet stops inside an attribute, before a closing tag, or after only a declaration.
    // None is a whole document, so every one gives null; b.vxdelay is rewritten for each.
    for (const auto* cut : { "<DelayPreset delayMs=", "<DelayPreset delayMs=\"5\"", "<DelayPreset delayMs=\"5\">",
                             "<DelayPreset delayMs=\"5", "<?xml version=\"1.0\"?>" })
        EXPECT_EQ (PresetFiles::read (presetFile ("b.vxdelay", cut), PresetFormat::delay), nullptr) << "cut short: " << cut;

    // Empty, missing, default-constructed and directory targets all come back as null.
    EXPECT_EQ (PresetFiles::read (presetFile ("c.vxdelay", ""), PresetFormat::delay), nullptr);
    EXPECT_EQ (PresetFiles::read (presetsFolder().getChildFile ("missing.vxdelay"), PresetFormat::delay), nullptr);
    EXPECT_EQ (PresetFiles::read (juce::File(), PresetFormat::delay), nullptr);
    EXPECT_EQ (PresetFiles::read (presetsFolder(), PresetFormat::delay), nullptr) << "a folder";

    // Written by another editor: a byte-order mark is fine, text that is not UTF-8 is not.
    const char withMark[] = "\xef\xbb\xbf<DelayPreset delayMs=\"5\"/>";
    const auto marked = presetsFolder().getChildFile ("bom.vxdelay");
    // Written as raw bytes so the mark on disk is exactly these three bytes.
    marked.replaceWithData (withMark, sizeof (withMark) - 1);
    EXPECT_NE (PresetFiles::read (marked, PresetFormat::delay), nullptr);
    const char latin1[] = "<DelayPreset delayMs=\"5\" note=\"caf\xe9\"/>";
    // parse is the in-memory step that read relies on; the byte count excludes the array's
    // terminating zero.
    EXPECT_EQ (PresetFiles::parse (latin1, sizeof (latin1) - 1, PresetFormat::delay), nullptr);
}

TEST (PresetFileReading, SizeLimitIs64KiB)
{
    ScopedTemporaryHome home;
    const juce::String head ("<DelayPreset delayMs=\"5\"/>");

    // Exactly the limit, one byte over, and ten MiB.
    for (const int size : { 64 * 1024, 64 * 1024 + 1, 10 * 1024 * 1024 })
    {
        SCOPED_TRACE (size);
        // Spaces after the root keep the document valid, so only the size decides. head is ASCII,
        // so its length equals its byte count.
        const auto text = head + juce::String::repeatedString (" ", size - head.length());
        const auto file = presetFile ("big.vxdelay", text);
        // Confirms that writing did not add a mark or convert line ends, which would change the
        // size.
        ASSERT_EQ (file.getSize(), size);
        EXPECT_EQ (PresetFiles::read (file, PresetFormat::delay) != nullptr, size <= 64 * 1024);
        // listFiles applies the same limit, so the menu never offers a file that read would
        // refuse.
        EXPECT_EQ (PresetMenu::listFiles (PresetFormat::delay).size(), size <= 64 * 1024 ? 1 : 0)
            << "a file that cannot be loaded is not offered";
    }

    // Overwrites the big file with nothing, leaving a zero-byte preset.
    const auto empty = presetFile ("big.vxdelay", "");
    ASSERT_EQ (empty.getSize(), 0);
    EXPECT_EQ (PresetFiles::read (empty, PresetFormat::delay), nullptr);
    EXPECT_TRUE (PresetMenu::listFiles (PresetFormat::delay).isEmpty()) << "an empty file is not offered";
}

// Nothing a file names is followed: no document type, no other file, no device, no pipe.
TEST (PresetFileReading, HostileFilesAreRefusedWithoutReadingAnythingElse)
{
    ScopedTemporaryHome home;
    // Created up front because the guards and links below are placed in the folder directly.
    presetsFolder().createDirectory();
    const auto folder = presetsFolder();

    // A sibling that would turn the file into a valid preset if it were read, and a pipe that
    // would hang a reader that opened it.
    folder.getChildFile ("secret.txt").replaceWithText ("2000");
    // This guard's hadToUnblock flag, checked at the end, tells whether anything opened the pipe.
    FifoGuard pipe (folder.getChildFile ("pipe.txt"));

    // Cases in order: an external entity pointing at the sibling, an external DTD, an entity on
    // the pipe, one on /dev/zero, and nested internal entities that multiply eightfold per level.
    // Each file must be refused outright.
    const juce::String doctypes[] {
        "<!DOCTYPE DelayPreset [<!ENTITY t SYSTEM \"secret.txt\">]><DelayPreset delayMs=\"&t;\"/>",
        "<!DOCTYPE DelayPreset SYSTEM \"secret.txt\"><DelayPreset/>",
        "<!DOCTYPE DelayPreset [<!ENTITY t SYSTEM \"pipe.txt\">]><DelayPreset delayMs=\"&t;\"/>",
        "<!DOCTYPE DelayPreset [<!ENTITY z SYSTEM \"/dev/zero\">]><DelayPreset delayMs=\"&z;\"/>",
        "<!DOCTYPE DelayPreset [<!ENTITY a \"aaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;\">]><DelayPreset x=\"&b;\"/>",
    };

    // presetsWith puts the declaration first, so each document type sits where a real file would
    // carry it.
    for (const auto& text : doctypes)
        EXPECT_EQ (PresetFiles::read (presetFile ("doctype.vxdelay", presetsWith (text)), PresetFormat::delay), nullptr)
            << text;

    // A hundred nested elements inside the root make a file that read refuses as a whole.
    juce::String deep;
    for (int i = 0; i < 100; ++i)
        deep << "<a>";
    EXPECT_EQ (PresetFiles::read (presetFile ("deep.vxdelay", "<DelayPreset>" + deep + "</DelayPreset>"),
                                  PresetFormat::delay), nullptr);

    // A pipe and a device under a preset's name, directly and through links; a link to a real
    // preset is followed.
    FifoGuard presetPipe (folder.getChildFile ("pipe.vxdelay"));
    // The pipe has the preset extension, yet read returns null without opening it.
    EXPECT_EQ (PresetFiles::read (folder.getChildFile ("pipe.vxdelay"), PresetFormat::delay), nullptr);

    // makeLink makes a symbolic link; here it points a preset name at a device.
    ASSERT_TRUE (makeLink (folder.getChildFile ("zero.vxdelay"), "/dev/zero"));
    EXPECT_EQ (PresetFiles::read (folder.getChildFile ("zero.vxdelay"), PresetFormat::delay), nullptr);

    ASSERT_TRUE (makeLink (folder.getChildFile ("piped.vxdelay"), folder.getChildFile ("pipe.vxdelay").getFullPathName()));
    EXPECT_EQ (PresetFiles::read (folder.getChildFile ("piped.vxdelay"), PresetFormat::delay), nullptr);

    // The real file lives outside the presets folder, so only the link to it can appear in the
    // listing.
    const auto real = home.folder().getChildFile ("elsewhere.vxdelay");
    real.replaceWithText (delayText);
    ASSERT_TRUE (makeLink (folder.getChildFile ("linked.vxdelay"), real.getFullPathName()));
    EXPECT_NE (PresetFiles::read (folder.getChildFile ("linked.vxdelay"), PresetFormat::delay), nullptr);

    // The menu offers the regular files and the link to one, never the pipe or the device.
    juce::StringArray listed;
    for (const auto& file : PresetMenu::listFiles (PresetFormat::delay))
        listed.add (file.getFileName());
    // The pipe, the device link and the link to the pipe are left out. deep and doctype stay,
    // because they are regular files within the size limit, even though read refuses their
    // content.
    EXPECT_EQ (listed.joinIntoString (" "), "deep.vxdelay doctype.vxdelay linked.vxdelay");

    // Lets both guards stop waiting before their flags are checked.
    pipe.finished = presetPipe.finished = true;
    EXPECT_FALSE (pipe.hadToUnblock) << "a document type was followed to the pipe";
    EXPECT_FALSE (presetPipe.hadToUnblock) << "the pipe was opened";
}

// Letters beyond ASCII in the folder and in the preset's name: listed, named and read.
TEST (PresetFileReading, NonAsciiNamesListAndLoad)
{
    ScopedTemporaryHome outer;
    // A subfolder of the temporary home whose name is given as UTF-8 bytes outside ASCII;
    // ScopedHome then makes it the home.
    const auto home = outer.folder().getChildFile (juce::CharPointer_UTF8 ("Zo\xc3\xab"));
    ASSERT_TRUE (home.createDirectory());
    const ScopedHome inZoe (home);
    const juce::String name (juce::CharPointer_UTF8 ("Sir\xc3\xa8ne"));
    // Confirms that presetsFolder resolves under the non-ASCII folder and not under the outer
    // home.
    ASSERT_TRUE (presetsFolder().getFullPathName().contains (juce::CharPointer_UTF8 ("/Zo\xc3\xab/")));

    for (const auto* format : { &PresetFormat::siren, &PresetFormat::delay, &PresetFormat::reverb })
    {
        SCOPED_TRACE (format->extension);
        // This overload writes a preset of the given format under name with the given attribute
        // text.
        const auto file = presetFile (*format, name, "pitch=\"321\"");

        const auto files = PresetMenu::listFiles (*format);
        ASSERT_EQ (files.size(), 1);
        EXPECT_EQ (files[0], file);
        EXPECT_EQ (PresetFiles::nameOf (files[0]), name);
        // The name is short, so screenText returns it unchanged.
        EXPECT_EQ (PresetFiles::screenText (PresetFiles::nameOf (files[0])), name);

        const auto element = PresetFiles::read (files[0], *format);
        ASSERT_NE (element, nullptr);
        EXPECT_EQ (element->getIntAttribute ("pitch"), 321);
    }
}

//==============================================================================
TEST (PresetFileWriting, TextHasADeclarationCrLfAndNoByteOrderMark)
{
    ScopedTemporaryHome home;
    juce::XmlElement e ("DelayPreset");
    e.setAttribute ("delayMs", 250.5);
    e.setAttribute ("division", 12);

    // Eight more attributes push the element past the writer's line width, so its attributes wrap
    // onto new lines.
    for (int i = 0; i < 8; ++i)
        e.setAttribute ("long" + juce::String (i), 1234.5678);   // long enough to wrap

    const auto target = presetsFolder().getChildFile ("t.vxdelay");
    presetsFolder().createDirectory();
    // toText produces the declaration and body; writeText puts them on disk.
    ASSERT_TRUE (PresetFiles::writeText (target, PresetFiles::toText (e)));

    juce::MemoryBlock bytes;
    ASSERT_TRUE (target.loadFileAsData (bytes));
    const auto text = bytes.toString();
    EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n")) << text;
    // 0xef is the first byte of a UTF-8 byte-order mark.
    EXPECT_NE ((unsigned char) bytes[0], 0xef) << "no byte-order mark";
    EXPECT_TRUE (text.contains ("division=\"12\"")) << "integers without a point";
    // More than three lines shows that wrapping happened.
    EXPECT_GT (juce::StringArray::fromLines (text).size(), 3) << "wrapped";
    // Once every CR LF pair is removed, no lone CR or LF may remain.
    EXPECT_EQ (text.replace ("\r\n", "").indexOfAnyOf ("\r\n"), -1) << "only CR LF line ends";

    // Counting once without hidden files and once with them shows that no hidden temporary file
    // sits beside the target.
    EXPECT_EQ (presetsFolder().getNumberOfChildFiles (juce::File::findFilesAndDirectories
                                                      | juce::File::ignoreHiddenFiles, "*"), 1);
    EXPECT_EQ (presetsFolder().getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"), 1)
        << "no temporary file left";
}

TEST (PresetFileWriting, AFailedWriteLeavesTheOldFileAsItWas)
{
    ScopedTemporaryHome home;
    const auto target = presetFile ("keep.vxdelay", delayText);
    juce::MemoryBlock before;
    target.loadFileAsData (before);
    // 2000 copies of a 14-byte tag make 28000 bytes, far past the 4096-byte limit set below.
    const auto bigText = juce::String::repeatedString ("<DelayPreset/>", 2000);

    // The disk fills up half-way through the new text.
    withFileSizeLimit (4096, [&] { EXPECT_FALSE (PresetFiles::writeText (target, bigText)); });

    juce::MemoryBlock after;
    target.loadFileAsData (after);
    // Compared byte for byte: the old file is neither truncated nor partly overwritten.
    EXPECT_EQ (after, before) << "byte-identical";
    EXPECT_EQ (presetsFolder().getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"), 1)
        << "no temporary file left";

    // Nowhere to write at all.
    EXPECT_FALSE (PresetFiles::writeText (home.folder().getChildFile ("missing/x.vxdelay"), bigText));
    // The target is a directory; writeText refuses, and the folder is still there afterwards.
    EXPECT_FALSE (PresetFiles::writeText (presetsFolder(), bigText)) << "a folder is not replaced";
    EXPECT_TRUE (presetsFolder().isDirectory());

    // And the same text writes once there is room.
    EXPECT_TRUE (PresetFiles::writeText (target, bigText));
    // The same text succeeds once the limit is lifted, so the earlier failure came from the limit
    // and not from the text.
    EXPECT_EQ (target.loadFileAsString(), bigText);
}

TEST (PresetFileWriting, SaveAsksWheneverTheFileItWritesExists)
{
    ScopedTemporaryHome home;
    presetFile ("taken.vxdelay", delayText);
    const auto folder = presetsFolder();
    // A directory named with the preset extension, for the shelf case.
    folder.getChildFile ("shelf.vxdelay").createDirectory();

    const struct { const char* chosen; bool asks; } cases[] {
        { "taken.vxdelay", true },   // chosen as it is, or typed bare where the dialog adds the extension
        { "taken", true },           // typed bare where the dialog adds nothing
        { "taken.txt", true },       // another extension, replaced by the preset's
        { "free.txt", false },
        { "free.vxdelay", false },
        { "shelf", false },          // a folder is never replaced, so there is nothing to ask
    };

    // As the cases show, the check resolves the chosen name as saveTarget does: taken and
    // taken.txt both end up as taken.vxdelay, while shelf ends up as a directory, which is never
    // replaced.
    for (const auto& c : cases)
        EXPECT_EQ (PresetFiles::saveNeedsConfirmation (folder.getChildFile (c.chosen), PresetFormat::delay), c.asks)
            << c.chosen;

    // The plain functions behind the two confirmations.
    const auto other = folder.getChildFile ("taken.vxdelay");
    // The first argument is the alert's result: 0 leaves the file as it was, 1 writes the text.
    PresetPrompts::replaceConfirmed (0, other, "<DelayPreset/>");
    EXPECT_EQ (other.loadFileAsString(), delayText) << "Cancel";
    PresetPrompts::replaceConfirmed (1, other, "<DelayPreset/>");
    EXPECT_EQ (other.loadFileAsString(), "<DelayPreset/>") << "Replace";

    // Result 0 keeps the file; result 1 removes it.
    PresetPrompts::deleteConfirmed (0, other);
    EXPECT_TRUE (other.existsAsFile()) << "Cancel";
    PresetPrompts::deleteConfirmed (1, other);
    EXPECT_FALSE (other.existsAsFile()) << "Delete";

    // Without a collision the save does not ask.
    juce::XmlElement e ("DelayPreset");
    // save writes to the resolved fresh.vxdelay and never to the chosen fresh.txt.
    PresetPrompts::save (folder.getChildFile ("fresh.txt"), PresetFormat::delay, e);
    EXPECT_NE (PresetFiles::read (folder.getChildFile ("fresh.vxdelay"), PresetFormat::delay), nullptr);
    EXPECT_FALSE (folder.getChildFile ("fresh.txt").exists());
}

//==============================================================================
namespace
{
    // Fixture for tests that drive real windows. SetUp skips when no display can be started, and
    // AlertRecorder captures alert windows so a test can inspect them and answer them.
    struct PresetPromptsOnScreen : ::testing::Test
    {
        void SetUp() override
        {
            if (! beginScreenTest())
                GTEST_SKIP() << "needs a display (the test command runs one)";

            // Made only once the screen test has begun; TearDown ends the screen test and then
            // releases the recorder.
            recorder = std::make_unique<AlertRecorder>();
        }

        void TearDown() override
        {
            endScreenTest();
            recorder.reset();
        }

        // Constructed before SetUp, so every preset the tests create goes into the temporary home.
        ScopedTemporaryHome home;
        std::unique_ptr<AlertRecorder> recorder;
    };
}

TEST_F (PresetPromptsOnScreen, DeleteAsksFirst)
{
    const auto file = presetFile ("alpha.vxverb", "<ReverbPreset/>");

    // confirmDelete only asks; the file goes only when the Delete button is answered.
    PresetPrompts::confirmDelete (file);
    ASSERT_EQ (recorder->alerts.size(), 1u);
    const auto& alert = recorder->alerts[0];
    EXPECT_EQ (alert.title, "Delete Preset");
    EXPECT_EQ (alert.message, "Delete \"alpha\"?");
    EXPECT_EQ (alert.button1, "Delete");
    EXPECT_EQ (alert.button2, "Cancel");
    EXPECT_EQ (alert.icon, juce::MessageBoxIconType::WarningIcon);

    // answerAlert presses the named button on the recorded alert.
    answerAlert ("Cancel");
    EXPECT_TRUE (file.existsAsFile());

    PresetPrompts::confirmDelete (file);
    answerAlert ("Delete");
    EXPECT_FALSE (file.existsAsFile());
    EXPECT_TRUE (PresetMenu::listFiles (PresetFormat::reverb).isEmpty()) << "the next menu lists it no more";
}

// Whatever way the name reached an existing preset, the save asks once; Cancel leaves the file
// byte for byte, Replace replaces it.
TEST_F (PresetPromptsOnScreen, SavingOverAnExistingPresetAsksOnceInEveryFormat)
{
    for (const auto* format : { &PresetFormat::siren, &PresetFormat::delay, &PresetFormat::reverb })
    {
        const juce::String ext (format->extension);

        // Three ways a chosen name reaches my.<ext>: with the extension, bare, and with a foreign
        // extension.
        for (const juce::String chosen : { "my." + ext, juce::String ("my"), juce::String ("my.txt") })
        {
            SCOPED_TRACE (chosen);
            recorder->alerts.clear();
            // One attribute string covers every format. The file is recreated each round, because
            // Replace rewrites it and the round ends by deleting it.
            const auto existing = presetFile (*format, "my", "pitch=\"99\" delayMs=\"99\" room=\"0.25\"");
            juce::MemoryBlock before;
            existing.loadFileAsData (before);

            juce::XmlElement e (format->rootTag);
            e.setAttribute ("pitch", 440);

            PresetPrompts::save (presetsFolder().getChildFile (chosen), *format, e);
            // The alert has been raised but not answered, so save has returned without writing.
            ASSERT_EQ (recorder->alerts.size(), 1u);
            EXPECT_EQ (recorder->alerts[0].title, "Replace Preset");
            EXPECT_EQ (recorder->alerts[0].message, "Replace \"my\"?");
            EXPECT_EQ (recorder->alerts[0].button1, "Replace");
            EXPECT_EQ (recorder->alerts[0].button2, "Cancel");

            juce::MemoryBlock asking;
            existing.loadFileAsData (asking);
            EXPECT_EQ (asking, before) << "nothing written while it asks";

            answerAlert ("Cancel");
            juce::MemoryBlock cancelled;
            existing.loadFileAsData (cancelled);
            EXPECT_EQ (cancelled, before) << "byte-identical";

            // A second save on the same name asks again; this time it is answered Replace.
            PresetPrompts::save (presetsFolder().getChildFile (chosen), *format, e);
            answerAlert ("Replace");
            // The count is two because alerts was cleared only at the start of the round.
            EXPECT_EQ (recorder->alerts.size(), 2u) << "one question per save";
            const auto replaced = PresetFiles::read (existing, *format);
            ASSERT_NE (replaced, nullptr);
            EXPECT_EQ (replaced->getIntAttribute ("pitch"), 440);
            // A single attribute shows that the file was replaced whole, not merged with the old
            // attributes.
            EXPECT_EQ (replaced->getNumAttributes(), 1);
            EXPECT_EQ (presetsFolder().getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"), 1)
                << "no other file, no temporary file";
            existing.deleteFile();
        }
    }

    // A name nothing has yet is written at once.
    juce::XmlElement e ("SirenPreset");
    // A folder outside the presets folder with no my.vxsiren in it, so save writes at once.
    const auto elsewhere = home.folder().getChildFile ("tmp");
    elsewhere.createDirectory();
    recorder->alerts.clear();
    PresetPrompts::save (elsewhere.getChildFile ("my.txt"), PresetFormat::siren, e);
    EXPECT_TRUE (recorder->alerts.empty()) << "no my.vxsiren there yet: no question";
    EXPECT_TRUE (elsewhere.getChildFile ("my.vxsiren").existsAsFile());
}

// Through the real save dialog, as a user types the name: the dialog itself never warns, so the
// strip's question is the only one.
TEST_F (PresetPromptsOnScreen, TheSaveDialogLeavesTheOneQuestionToThePreset)
{
    const auto existing = presetFile (PresetFormat::delay, "my", "delayMs=\"99\"");
    juce::MemoryBlock before;
    existing.loadFileAsData (before);

    // Parent component the dialog is launched for.
    juce::Component owner;
    // launchDialog stores the chooser here; it has to outlive the asynchronous dialog, and it is
    // reset only at the end.
    std::unique_ptr<juce::FileChooser> chooser;
    juce::XmlElement e ("DelayPreset");
    e.setAttribute ("delayMs", 640);

    // A name typed with the extension and without it, as a user might type it.
    for (const char* typed : { "my.vxdelay", "my" })
    {
        SCOPED_TRACE (typed);
        recorder->alerts.clear();
        // Opens the save dialog; its callback hands the chosen file to save, which raises the
        // replace question.
        PresetPrompts::launchDialog (chooser, PresetFormat::delay, true, owner,
                                     [&e] (const juce::File& file) { PresetPrompts::save (file, PresetFormat::delay, e); });

        auto* dialog = openFileDialog();
        ASSERT_NE (dialog, nullptr) << "the framework's own dialog opens in this process";
        auto* browser = findChild<juce::FileBrowserComponent> (*dialog);
        ASSERT_NE (browser, nullptr);
        // Fills the name box as typing would; pump lets the browser react.
        browser->setFileName (typed);
        pump();

        // The confirm button is found by matching the browser's action verb, so no label is
        // written into the test.
        auto* saveButton = findChild<juce::TextButton> (*dialog, [browser] (juce::TextButton& b)
                                                        { return b.getButtonText() == browser->getActionVerb(); });
        ASSERT_NE (saveButton, nullptr);
        ASSERT_TRUE (saveButton->isEnabled());
        saveButton->triggerClick();

        // Runs the message loop until the replace alert appears.
        EXPECT_TRUE (pumpUntil ([this] { return ! recorder->alerts.empty(); }));
        pump();
        ASSERT_EQ (recorder->alerts.size(), 1u);
        EXPECT_EQ (recorder->alerts[0].title, "Replace Preset");
        // The file dialog is already gone when the question is asked.
        EXPECT_EQ (openFileDialog(), nullptr) << "the dialog closed before asking";

        answerAlert ("Cancel");
        juce::MemoryBlock after;
        existing.loadFileAsData (after);
        EXPECT_EQ (after, before) << "byte-identical";
    }

    chooser.reset();
}

// A menu's answer reaches its strip only while the strip exists, with the list it was built with.
TEST_F (PresetPromptsOnScreen, AMenuAnswersOnlyALiveOwner)
{
    presetFile ("alpha.vxdelay", delayText);

    // A visible desktop component that the menu is shown against.
    juce::Component target;
    target.setBounds (100, 100, 120, 24);
    target.addToDesktop (0);
    target.setVisible (true);

    int answers = 0, lastId = -1;
    juce::Array<juce::File> listed;
    // Builds the menu from whatever list show passes in.
    const auto build = [] (const juce::Array<juce::File>& files)
    {
        return PresetMenu::build (PresetFormat::delay, { "ONE" }, -1, files);
    };
    // Records each answer: the chosen id and the file list the menu was built with.
    const auto handler = [&] (int id, const juce::Array<juce::File>& list)
    {
        ++answers;
        lastId = id;
        listed = list;
    };

    {
        // The owner lives for this block only, and stays alive until the answer arrives.
        juce::Component owner;
        PresetMenu::show (PresetFormat::delay, owner, target, build, handler);
        // Dismissing without a choice answers with id 0 and the list from build time.
        juce::PopupMenu::dismissAllActiveMenus();
        EXPECT_TRUE (pumpUntil ([&] { return answers == 1; }));
        EXPECT_EQ (lastId, 0);
        ASSERT_EQ (listed.size(), 1);
        EXPECT_EQ (listed[0].getFileName(), "alpha.vxdelay");
    }

    // A menu on a screen nobody has focused may close by itself: the owner goes before any message runs.
    auto owner = std::make_unique<juce::Component>();
    PresetMenu::show (PresetFormat::delay, *owner, target, build, handler);
    // The owner is destroyed while its menu is still open, before the dismissal can be delivered.
    owner.reset();
    juce::PopupMenu::dismissAllActiveMenus();
    // Pumped twice so that any answer still queued would have run.
    pump();
    pump();
    EXPECT_EQ (answers, 1) << "no answer for a deleted owner, got " << lastId;
}
