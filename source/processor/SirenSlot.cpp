/*
 * Converts a SirenSlot to and from XML attributes and compares two slots, each by walking
 * `forEachField`. The attribute names, their order and the list of fields therefore come from one
 * place. The field's type picks, at compile time, how each value is written, read or compared, so
 * a new field only has to be added to the slot and to `forEachField`.
 */
#include "processor/SirenSlot.h"
#include "processor/StateAttributes.h"

#include <cmath>
#include <vector>

void SirenSlot::writeAttributes (juce::XmlElement& element) const
{
    forEachField (*this, [&element] (const char* name, const auto& field)
    {
        using Field = std::decay_t<decltype (field)>;

        // The branch is chosen per field type at compile time; bools and ints take the else
        // branch.
        if constexpr (std::is_same_v<Field, float>)
        {
            // A non-finite value is left out, so a reader takes the default instead.
            if (std::isfinite (field))
                element.setAttribute (name, (double) field);
        }
        else
        {
            // A bool is written as 0 or 1, which `readBool` reads back by the framework's bool
            // rules.
            element.setAttribute (name, (int) field);
        }
    });
}

SirenSlot SirenSlot::fromAttributes (const juce::XmlElement& element)
{
    // The read starts from a default slot, so each field's own default becomes its fallback.
    SirenSlot slot;

    forEachField (slot, [&element] (const char* name, auto& field)
    {
        using Field = std::decay_t<decltype (field)>;

        // The field's current value, its default, is passed as the fallback for a missing or
        // unusable attribute.
        if constexpr (std::is_same_v<Field, float>)
            field = StateAttributes::readFloat (element, name, field);
        else if constexpr (std::is_same_v<Field, bool>)
            field = StateAttributes::readBool (element, name, field);
        else
            field = StateAttributes::readInt (element, name, field);
    });

    return slot;
}

bool SirenSlot::operator== (const SirenSlot& other) const
{
    // Every field fits a double exactly, so the two slots compare as lists of numbers.
    const auto valuesOf = [] (const SirenSlot& slot)
    {
        std::vector<double> values;
        // Bools become 0.0 or 1.0 and ints convert exactly, so every field type shares one list.
        forEachField (slot, [&values] (const char*, const auto& field) { values.push_back ((double) field); });
        return values;
    };

    // The vectors compare element by element in `forEachField` order, and they always have equal
    // length.
    return valuesOf (*this) == valuesOf (other);
}
