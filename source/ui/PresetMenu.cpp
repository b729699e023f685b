/*
 * Builds a preset menu from a file list, turns a chosen item id back into an action against that
 * same list, and dispatches it; show keeps the list with the callback, so an id is decoded against
 * the files the menu showed even if the folder changes while it is open.
 */
#include "ui/PresetMenu.h"
#include "ui/PresetFiles.h"
#include "ui/PresetPrompts.h"

juce::Array<juce::File> PresetMenu::listFiles (const PresetFormat& format)
{
    auto files = listPresetFiles (format.extension);

    // Files past the last id the format can give are cut, so each listed file has its own load and
    // delete id.
    if (files.size() > format.maxListedFiles())
        files.removeRange (format.maxListedFiles(), files.size());

    return files;
}

juce::PopupMenu PresetMenu::build (const PresetFormat& format, const juce::StringArray& factoryNames, int tickedRow,
                                   const juce::Array<juce::File>& files)
{
    juce::PopupMenu menu;
    menu.addItem (saveItemId, "Save Preset...");
    menu.addItem (loadItemId, "Load Preset...");
    menu.addSeparator();
    menu.addItem (initItemId, "Reset to Default (INIT)");
    menu.addSeparator();

    juce::PopupMenu factory;

    // Only rows that have both an id and a name are added.
    for (int row = 0; row < juce::jmin (format.numFactory, factoryNames.size()); ++row)
        factory.addItem (format.factoryIdBase + row, factoryNames[row], true, row == tickedRow);

    menu.addSubMenu ("Factory Presets", factory);

    if (files.isEmpty())
        return menu;

    menu.addSeparator();
    menu.addSectionHeader ("Saved Presets");

    juce::PopupMenu deletions;

    for (int i = 0; i < files.size(); ++i)
    {
        const auto name = PresetFiles::nameOf (files.getReference (i));
        // Index i gets the same load and delete ids that decode later maps back to i.
        menu.addItem (format.loadId (i), name);
        deletions.addItem (format.deleteId (i), name);
    }

    menu.addSeparator();
    menu.addSubMenu ("Delete Preset", deletions);
    return menu;
}

PresetMenu::Choice PresetMenu::decode (const PresetFormat& format, int itemId, const juce::Array<juce::File>& files)
{
    using Action = Choice::Action;
    Choice choice;

    // The fixed ids are tested first; 0 from a dismissed menu falls through every test and stays
    // none.
    switch (itemId)
    {
        case saveItemId: choice.action = Action::save; return choice;
        case loadItemId: choice.action = Action::load; return choice;
        case initItemId: choice.action = Action::init; return choice;
        default: break;
    }

    if (const int row = format.factoryRow (itemId); row >= 0)
    {
        choice.action = Action::factory;
        choice.factoryRow = row;
    }
    else if (const int load = format.fileToLoad (itemId, files.size()); load >= 0)
    {
        choice.action = Action::loadFile;
        choice.file = files[load];
    }
    else if (const int erase = format.fileToDelete (itemId, files.size()); erase >= 0)
    {
        choice.action = Action::deleteFile;
        choice.file = files[erase];
    }

    return choice;
}

void PresetMenu::handle (const PresetFormat& format, int itemId, const juce::Array<juce::File>& files,
                         const Handlers& handlers)
{
    using Action = Choice::Action;
    const auto choice = decode (format, itemId, files);

    // Handlers a strip leaves empty are skipped, so an action it does not handle does nothing.
    const auto run = [] (const auto& handler, const auto&... arguments)
    {
        if (handler)
            handler (arguments...);
    };

    switch (choice.action)
    {
        case Action::save:       run (handlers.save); break;
        case Action::load:       run (handlers.load); break;
        case Action::init:       run (handlers.init); break;
        case Action::factory:    run (handlers.factory, choice.factoryRow); break;
        case Action::loadFile:   run (handlers.loadFile, choice.file); break;
        // Deletion goes through the shared confirmation instead of a strip handler.
        case Action::deleteFile: PresetPrompts::confirmDelete (choice.file); break;
        case Action::none:       break;
    }
}

void PresetMenu::show (const PresetFormat& format, juce::Component& owner, juce::Component& target,
                       const MenuBuilder& buildMenu, ResultHandler onResult)
{
    auto files = listFiles (format);
    auto menu = buildMenu (files);

    // The list moves into the callback, so it outlives this call; the owner is held by a
    // SafePointer, so a menu that closes after its strip is deleted runs nothing.
    menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&target),
                        [safeOwner = juce::Component::SafePointer<juce::Component> (&owner), list = std::move (files),
                         handler = std::move (onResult)] (int itemId)
                        {
                            if (safeOwner != nullptr && handler)
                                handler (itemId, list);
                        });
}
